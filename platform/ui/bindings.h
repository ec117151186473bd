// Calls set up in data (a target, a component, a method, an argument) and the events that run
// them before the listeners added by code.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/copy.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/serialize.h"
#include "platform/core/value.h"

namespace bf {

// One call set up in data: a registered method of a component on a target object, with a fixed
// argument. "GameObject" as the component addresses the object itself (method "SetActive").
struct MethodBinding {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Value arg;
};

namespace ui_detail {
void CallBindings(const std::vector<MethodBinding>& bindings, const Component* owner, std::string_view event);
void ReadBindings(const Json& j, std::vector<MethodBinding>& out, ReadContext& ctx);
Json WriteBindings(const std::vector<MethodBinding>& bindings, WriteContext& ctx);
}  // namespace ui_detail

// An event whose calls come from data (`bindings`, run first, in order) and from code (the
// listeners of Event, run after them).
template <class... Args>
class BoundEvent : public Event<Args...> {
public:
    std::vector<MethodBinding> bindings;
    // `owner` and `event` name the event in error messages.
    void Invoke(const Component* owner, std::string_view event, Args... args) const {
        ui_detail::CallBindings(bindings, owner, event);
        this->Raise(args...);
    }
};

// In data: [{"target": "Path/To/Object", "component": "Type", "method": "Name", "arg": 3}, ...].
// The type, the method and the argument are checked when the file loads.
template <class... Args>
struct Serializer<BoundEvent<Args...>> {
    static void Read(const Json& j, BoundEvent<Args...>& out, ReadContext& ctx) {
        ui_detail::ReadBindings(j, out.bindings, ctx);
    }
    static Json Write(const BoundEvent<Args...>& e, WriteContext& ctx) {
        return ui_detail::WriteBindings(e.bindings, ctx);
    }
};

// A copy keeps the bindings from data, aimed at the copies of targets inside the copied
// hierarchy; listeners added by code belong to the original and stay with it.
template <class... Args>
struct Copier<BoundEvent<Args...>> {
    static void Copy(const BoundEvent<Args...>& from, BoundEvent<Args...>& to, CopyContext& ctx) {
        to.bindings = from.bindings;
        for (MethodBinding& b : to.bindings)
            Copier<Ref<GameObject>>::Copy(b.target, b.target, ctx);
    }
};

// Runs calls set up in data once its scene has been created: after every object's Awake, before
// the first frame's updates. A screen fills itself in from state that other objects load as they
// are created (the menu's mission buttons from the saved progress).
class StartEvent : public Behaviour {
public:
    BoundEvent<> onStart;

    void Start() override { onStart.Invoke(this, "onStart"); }

    static void Bind(TypeBuilder<StartEvent>& t) { t.base<Behaviour>().field("onStart", &StartEvent::onStart); }
};

}  // namespace bf
