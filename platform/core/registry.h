// The type registry: every component and designer-edited record registers its name, base type,
// fields and callable methods once. One registry serves scene and prefab loading, Instantiate,
// UI click bindings, messages by name, animation property tracks, script probes and dumps.
//
//   struct Rock : Behaviour {
//       float weight = 1;
//       void Crack() {...}
//       static void Bind(TypeBuilder<Rock>& t) {
//           t.base<Behaviour>().field("weight", &Rock::weight).method("Crack", &Rock::Crack);
//       }
//   };
//   Registry::Register<Rock>("Rock");
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/copy.h"
#include "platform/core/json.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/serialize.h"
#include "platform/core/value.h"

namespace bf {

class TypeInfo {
public:
    struct Field {
        std::string name;
        std::function<void(void* obj, const Json& j, ReadContext& ctx)> read;
        std::function<Json(const void* obj, WriteContext& ctx)> write;
        // Copies the field of `from` into `to` directly (Instantiate).
        std::function<void(const void* from, void* to, CopyContext& ctx)> copy;
        // The address of a float inside the field ("a" of a colour, "x" of a vector, "" for a
        // float field), for animation tracks; nullptr when the field has no such float.
        std::function<float*(void* obj, std::string_view sub)> floatAddress;
    };
    enum class ArgKind { None, Int, Float, Bool, String };
    struct Method {
        std::string name;
        ArgKind arg = ArgKind::None;
        // Returns false when the argument cannot be converted to what the method takes.
        std::function<bool(void* obj, const Value& v)> call;
    };
    struct RoutineEntry {
        std::string name;
        std::function<Routine(void* obj)> start;
    };
    struct Getter {
        std::string name;
        std::function<Json(const void* obj)> get;
    };

    std::string name;
    std::type_index cppType = typeid(void);
    std::type_index baseType = typeid(void);
    std::function<std::unique_ptr<Component>()> createComponent;  // components only
    std::function<std::shared_ptr<void>()> createRecord;          // records only
    std::vector<Field> fields;
    std::vector<Method> methods;
    std::vector<RoutineEntry> routines;
    std::vector<Getter> getters;
    // Adjusts a Component* to the registered class's address (multiple inheritance safe).
    std::function<void*(Component*)> fromComponent;
    // Types reached through a static `Instance`: the component it holds now, or null.
    std::function<const Component*()> instance;

    const TypeInfo* base() const;
    bool IsA(const TypeInfo& other) const;
    // These search the base types too.
    const Field* FindField(std::string_view n) const;
    const Method* FindMethod(std::string_view n) const;
    const RoutineEntry* FindRoutine(std::string_view n) const;
    // Every field of the type and its bases, bases first.
    std::vector<const Field*> AllFields() const;
    std::vector<const Getter*> AllGetters() const;
};

namespace detail {
template <class T>
TypeInfo::ArgKind ArgKindOf() {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return TypeInfo::ArgKind::Bool;
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
        return TypeInfo::ArgKind::Int;
    else if constexpr (std::is_floating_point_v<U>)
        return TypeInfo::ArgKind::Float;
    else
        return TypeInfo::ArgKind::String;
}
template <class T>
bool ConvertArg(const Value& v, T& out) {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        if (auto* b = std::get_if<bool>(&v.v)) return out = *b, true;
        if (auto* i = std::get_if<int>(&v.v)) return out = *i != 0, true;
        return false;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        // A whole number the parameter holds as it is: nothing is truncated or wrapped.
        int whole = 0;
        if (auto* i = std::get_if<int>(&v.v)) {
            whole = *i;
        } else if (auto* f = std::get_if<float>(&v.v);
                   f && std::trunc(*f) == *f && *f >= -2147483648.0f && *f < 2147483648.0f) {
            whole = static_cast<int>(*f);
        } else {
            return false;
        }
        if constexpr (std::is_enum_v<U>) {
            // A registered enumeration takes only its own values.
            if (const EnumTable* t = serialize_detail::FindEnum(typeid(U))) {
                bool known = false;
                for (auto& [name, value] : t->entries)
                    known = known || value == whole;
                if (!known) return false;
            }
            return out = static_cast<U>(whole), true;
        } else {
            if (!std::in_range<U>(whole)) return false;
            return out = static_cast<U>(whole), true;
        }
    } else if constexpr (std::is_floating_point_v<U>) {
        if (auto* f = std::get_if<float>(&v.v)) {
            if (!std::isfinite(*f)) return false;
            return out = static_cast<U>(*f), true;
        }
        if (auto* i = std::get_if<int>(&v.v)) return out = static_cast<U>(*i), true;
        return false;
    } else {
        if (auto* s = std::get_if<std::string>(&v.v)) return out = *s, true;
        return false;
    }
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class Base>
    TypeBuilder& base() {
        static_assert(std::is_base_of_v<Base, T>);
        info_.baseType = typeid(Base);
        return *this;
    }

    template <class F>
    TypeBuilder& field(std::string name, F T::*member) {
        TypeInfo::Field f;
        f.name = std::move(name);
        f.read = [member](void* obj, const Json& j, ReadContext& ctx) {
            Serializer<F>::Read(j, static_cast<T*>(obj)->*member, ctx);
        };
        f.write = [member](const void* obj, WriteContext& ctx) {
            return Serializer<F>::Write(static_cast<const T*>(obj)->*member, ctx);
        };
        f.copy = [member](const void* from, void* to, CopyContext& ctx) {
            Copier<F>::Copy(static_cast<const T*>(from)->*member, static_cast<T*>(to)->*member, ctx);
        };
        f.floatAddress = [member](void* obj, std::string_view sub) -> float* {
            return FloatAddress(static_cast<T*>(obj)->*member, sub);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    TypeBuilder& method(std::string name, void (T::*fn)()) {
        info_.methods.push_back({std::move(name), TypeInfo::ArgKind::None, [fn](void* obj, const Value&) {
                                     (static_cast<T*>(obj)->*fn)();
                                     return true;
                                 }});
        return *this;
    }
    template <class A>
    TypeBuilder& method(std::string name, void (T::*fn)(A)) {
        info_.methods.push_back({std::move(name), detail::ArgKindOf<A>(), [fn](void* obj, const Value& v) {
                                     std::decay_t<A> a{};
                                     if (!detail::ConvertArg(v, a)) return false;
                                     (static_cast<T*>(obj)->*fn)(a);
                                     return true;
                                 }});
        return *this;
    }
    // Methods whose result callers by name ignore.
    template <class R>
    requires(!std::is_void_v<R> && !std::is_same_v<R, Routine>) TypeBuilder& method(std::string name,
                                                                                    R (T::*fn)()) {
        info_.methods.push_back({std::move(name), TypeInfo::ArgKind::None, [fn](void* obj, const Value&) {
                                     (void)(static_cast<T*>(obj)->*fn)();
                                     return true;
                                 }});
        return *this;
    }

    TypeBuilder& routine(std::string name, Routine (T::*fn)()) {
        info_.routines.push_back(
            {std::move(name), [fn](void* obj) { return (static_cast<T*>(obj)->*fn)(); }});
        return *this;
    }

    // A read-only value shown by probes and dumps.
    template <class R>
    TypeBuilder& getter(std::string name, R (T::*fn)() const) {
        info_.getters.push_back({std::move(name), [fn](const void* obj) {
                                     WriteContext ctx;
                                     return Serializer<std::decay_t<R>>::Write(
                                         (static_cast<const T*>(obj)->*fn)(), ctx);
                                 }});
        return *this;
    }

    // The type's static single instance, so that probes can say which object it is.
    template <class R>
    TypeBuilder& instance(const Ref<R>* slot) {
        info_.instance = [slot]() -> const Component* { return slot->get(); };
        return *this;
    }

private:
    TypeInfo& info_;
};

class Registry {
public:
    template <class T>
    static TypeInfo& Register(std::string name) {
        TypeInfo& info = Emplace(typeid(T), std::move(name));
        if constexpr (std::is_base_of_v<Component, T>) {
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
                info.createComponent = [] { return std::unique_ptr<Component>(new T()); };
            }
            info.fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
        } else if constexpr (std::is_default_constructible_v<T>) {
            info.createRecord = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
        }
        if constexpr (requires(TypeBuilder<T> & b) { T::Bind(b); }) {
            TypeBuilder<T> b(info);
            T::Bind(b);
        }
        return info;
    }
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Of(std::type_index t);
    template <class T>
    static const TypeInfo* Of() {
        return Of(typeid(T));
    }
    // The most derived registered type of a component object.
    static const TypeInfo* OfComponent(const Component* c);
    static std::vector<const TypeInfo*> All();

private:
    static TypeInfo& Emplace(std::type_index t, std::string name);
};

// Calls `method` on one component; logs and returns false when it has no such method or the
// argument does not fit.
bool CallMethod(Component* c, std::string_view method, const Value& arg);
// Dumps every registered field (and getter) of a component as JSON.
Json DumpComponent(const Component* c);

// Registers the engine core's own types (Transform and the like).
void RegisterCoreTypes();

}  // namespace bf
