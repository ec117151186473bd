// Sits on an animated object and turns the calls its animator asks for by name ("Method1" …
// "Method6") into callbacks that the owner (a creature, a companion) registered with Init.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class AnimationEventRef : public Behaviour {
public:
    // One registered callback: a method of a component, and that method's name. A callback
    // whose component is gone does nothing. Plain data, so that re-registering at every reuse of
    // a pooled creature takes no heap memory.
    struct Callback {
        Ref<Component> target;
        void (*call)(Component*) = nullptr;
        std::string method;

        // Callback::Of<&Shark::Attack>(shark, "Attack").
        template <auto Fn, class T>
        static Callback Of(T* object, std::string name) {
            return Callback{Ref<Component>(object), [](Component* c) { (static_cast<T*>(c)->*Fn)(); },
                            std::move(name)};
        }
        void operator()() const {
            if (Component* c = target.get(); c && call) call(c);
        }
    };

    // The registered callbacks, in order.
    std::vector<Callback> MethodsToCall;
    // The method name of each registered callback, in the same order, for inspection.
    std::vector<std::string> _methods;

    // Replaces the registered callbacks with `methods`, in order.
    void Init(std::span<const Callback> methods);
    void Init(std::initializer_list<Callback> methods) { Init(std::span(methods.begin(), methods.size())); }

    // MethodN calls the N-th callback, and does nothing when fewer are registered.
    void Method1() { CallNth(1); }
    void Method2() { CallNth(2); }
    void Method3() { CallNth(3); }
    void Method4() { CallNth(4); }
    void Method5() { CallNth(5); }
    void Method6() { CallNth(6); }

    static void Bind(TypeBuilder<AnimationEventRef>& t);

private:
    void CallNth(size_t n) const;
};

}  // namespace bf
