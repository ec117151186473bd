// How registered fields are read from data files and written back (dumps, probes, Instantiate).
// Facilities add Serializer specialisations for their own asset types (clips, sprites, curves).
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace bf {

class GameObject;
class Component;
class Transform;

// A data file that does not fit; the message names the file, the object path and the field.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a reference in a data file points at.
struct RefTarget {
    GameObject* object = nullptr;
    int componentIndex = -1;  // a particular component of the object, or -1 for "first that fits"
};

class ReadContext {
public:
    std::string file;
    std::string objectPath;
    std::string field;

    [[noreturn]] void Fail(const std::string& what) const;
    std::string Where() const;

    // Turns a reference value into its target; returns false with a reason when it dangles.
    std::function<bool(const Json& ref, RefTarget& out, std::string& error)> resolve;

    // References are bound once every object they may name exists: at the end of the file, and
    // for a placed prefab (whose references name only its own objects) before the placement's
    // overrides read over the fields they would be bound into.
    void Defer(std::function<void()> fixup) { fixups_.push_back(std::move(fixup)); }
    size_t DeferredCount() const { return fixups_.size(); }
    // Binds those deferred from the `first`-th on.
    void RunFixups(size_t first = 0);

private:
    std::vector<std::function<void()>> fixups_;
};

class WriteContext {
public:
    // How a reference is written; by default as the target's scene path.
    std::function<Json(const GameObject* obj, const Component* comp)> writeRef;
};

template <class T, class Enable = void>
struct Serializer;  // the primary template handles registered records (see below)

// Registered enumerations are written by name.
struct EnumTable {
    std::string name;
    std::vector<std::pair<std::string, int>> entries;
};
namespace serialize_detail {
void AddEnum(std::type_index t, EnumTable table);
const EnumTable* FindEnum(std::type_index t);
void ReadRecord(std::type_index t, const Json& j, void* obj, ReadContext& ctx);
Json WriteRecord(std::type_index t, const void* obj, WriteContext& ctx);
std::string TypeOfJson(const Json& j);
Json WriteObjectRef(const GameObject* obj, const Component* comp, WriteContext& ctx);
// `assign` returns false when the component is not of the type the field takes.
void ResolveRef(const Json& j, ReadContext& ctx, const std::type_info& want,
                std::function<bool(GameObject*, Component*)> assign, bool wantsObject, bool wantsTransform,
                std::function<Component*(GameObject*)> pick);
// A number that fits a 32-bit float; anything larger is refused rather than read as infinity.
float ReadFloat(const Json& j, ReadContext& ctx);
[[noreturn]] void FailWhole(const Json& j, ReadContext& ctx, const std::string& lo, const std::string& hi);

// A whole number that fits T exactly. 1e300, 2.5 and 99999999999999999999999 (read by the JSON
// parser as a float) are refused, as is anything outside T's range: nothing is truncated or wrapped.
template <class T>
T ReadWhole(const Json& j, ReadContext& ctx) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using Limits = std::numeric_limits<T>;
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (std::in_range<T>(u)) return static_cast<T>(u);
    } else if (j.is_number_integer()) {
        const int64_t i = j.get<int64_t>();
        if (std::in_range<T>(i)) return static_cast<T>(i);
    } else if (j.is_number_float()) {
        // Both bounds are powers of two (or 0), so they and the comparisons are exact.
        const double d = j.get<double>();
        const double below = static_cast<double>(Limits::min());
        const double above = std::ldexp(1.0, Limits::digits);
        if (std::isfinite(d) && d == std::trunc(d) && d >= below && d < above) return static_cast<T>(d);
    }
    FailWhole(j, ctx, std::to_string(Limits::min()), std::to_string(Limits::max()));
}
}  // namespace serialize_detail

template <class E>
void RegisterEnum(std::string name, std::vector<std::pair<std::string, E>> entries) {
    EnumTable t{std::move(name), {}};
    for (auto& [n, v] : entries)
        t.entries.emplace_back(n, static_cast<int>(v));
    serialize_detail::AddEnum(typeid(E), std::move(t));
}

template <>
struct Serializer<bool> {
    static void Read(const Json& j, bool& out, ReadContext& ctx) {
        if (!j.is_boolean()) ctx.Fail("expected true or false, got " + serialize_detail::TypeOfJson(j));
        out = j.get<bool>();
    }
    static Json Write(const bool& v, WriteContext&) { return v; }
};

template <class T>
struct Serializer<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const Json& j, T& out, ReadContext& ctx) { out = serialize_detail::ReadWhole<T>(j, ctx); }
    static Json Write(const T& v, WriteContext&) { return v; }
};

template <class T>
struct Serializer<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Read(const Json& j, T& out, ReadContext& ctx) {
        out = static_cast<T>(serialize_detail::ReadFloat(j, ctx));
    }
    static Json Write(const T& v, WriteContext&) { return v; }
};

template <>
struct Serializer<std::string> {
    static void Read(const Json& j, std::string& out, ReadContext& ctx) {
        if (!j.is_string()) ctx.Fail("expected a text, got " + serialize_detail::TypeOfJson(j));
        out = j.get<std::string>();
    }
    static Json Write(const std::string& v, WriteContext&) { return v; }
};

template <class E>
struct Serializer<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(const Json& j, E& out, ReadContext& ctx) {
        const EnumTable* t = serialize_detail::FindEnum(typeid(E));
        if (!t) ctx.Fail("enumeration is not registered");
        if (!j.is_string())
            ctx.Fail("expected a name of " + t->name + ", got " + serialize_detail::TypeOfJson(j));
        auto name = j.get<std::string>();
        for (auto& [n, v] : t->entries)
            if (n == name) {
                out = static_cast<E>(v);
                return;
            }
        ctx.Fail("\"" + name + "\" is not a value of " + t->name);
    }
    static Json Write(const E& v, WriteContext&) {
        const EnumTable* t = serialize_detail::FindEnum(typeid(E));
        if (t)
            for (auto& [n, val] : t->entries)
                if (val == static_cast<int>(v)) return n;
        return static_cast<int>(v);
    }
};

template <int N, class V>
struct VectorSerializer {
    static void Read(const Json& j, V& out, ReadContext& ctx) {
        if (!j.is_array() || j.size() != N)
            ctx.Fail("expected an array of " + std::to_string(N) + " numbers, got " +
                     serialize_detail::TypeOfJson(j));
        for (int i = 0; i < N; ++i)
            out[i] = serialize_detail::ReadFloat(j[i], ctx);
    }
    static Json Write(const V& v, WriteContext&) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i)
            a.push_back(v[i]);
        return a;
    }
};
template <>
struct Serializer<Vector2> : VectorSerializer<2, Vector2> {};
template <>
struct Serializer<Vector3> : VectorSerializer<3, Vector3> {};
template <>
struct Serializer<Vector4> : VectorSerializer<4, Vector4> {};

// Rotations are written as Euler angles in degrees.
template <>
struct Serializer<Quaternion> {
    static void Read(const Json& j, Quaternion& out, ReadContext& ctx) {
        Vector3 e;
        Serializer<Vector3>::Read(j, e, ctx);
        out = Quat::Euler(e);
    }
    static Json Write(const Quaternion& q, WriteContext& ctx) {
        return Serializer<Vector3>::Write(Quat::ToEuler(q), ctx);
    }
};

// A field that keeps free-form data as it was written (a mesh generator's parameters, say); the
// component that reads it checks its keys. Copying recurses, so the depth is checked first.
template <>
struct Serializer<Json> {
    static void Read(const Json& j, Json& out, ReadContext& ctx) {
        if (JsonDeeperThan(j, kMaxJsonDepth))
            ctx.Fail("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        out = j;
    }
    static Json Write(const Json& v, WriteContext&) { return v; }
};

// Colours: [r, g, b] or [r, g, b, a] floats 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct Serializer<Color> {
    static void Read(const Json& j, Color& out, ReadContext& ctx);
    static Json Write(const Color& c, WriteContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <class T>
struct Serializer<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& out, ReadContext& ctx) {
        if (!j.is_array()) ctx.Fail("expected an array, got " + serialize_detail::TypeOfJson(j));
        out.clear();
        out.resize(j.size());  // sized once: deferred references keep pointing at the elements
        std::string field = ctx.field;
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.field = field + "[" + std::to_string(i) + "]";
            Serializer<T>::Read(j[i], out[i], ctx);
        }
        ctx.field = field;
    }
    static Json Write(const std::vector<T>& v, WriteContext& ctx) {
        Json a = Json::array();
        for (auto& e : v)
            a.push_back(Serializer<T>::Write(e, ctx));
        return a;
    }
};

// Dictionaries keyed by text or by an enumeration are JSON objects.
template <class K, class V>
struct Serializer<std::map<K, V>> {
    static void Read(const Json& j, std::map<K, V>& out, ReadContext& ctx) {
        if (!j.is_object()) ctx.Fail("expected an object, got " + serialize_detail::TypeOfJson(j));
        out.clear();
        for (auto& [k, v] : j.items()) {
            K key{};
            Serializer<K>::Read(Json(k), key, ctx);
            Serializer<V>::Read(v, out[key], ctx);
        }
    }
    static Json Write(const std::map<K, V>& m, WriteContext& ctx) {
        Json o = Json::object();
        for (auto& [k, v] : m) {
            Json kj = Serializer<K>::Write(k, ctx);
            o[kj.is_string() ? kj.get<std::string>() : kj.dump()] = Serializer<V>::Write(v, ctx);
        }
        return o;
    }
};

// References to objects and components: a path from the scene root ("Player/Camera"), inside a
// prefab a path from the prefab's root ("" is the root itself), or null.
template <class T>
struct Serializer<Ref<T>> {
    static void Read(const Json& j, Ref<T>& out, ReadContext& ctx) {
        out = nullptr;
        if (j.is_null()) return;
        constexpr bool wantsObject = std::is_same_v<T, GameObject>;
        constexpr bool wantsTransform = std::is_same_v<T, Transform>;
        serialize_detail::ResolveRef(
            j, ctx, typeid(T),
            [&out](GameObject* o, Component* c) {
                if constexpr (std::is_same_v<T, GameObject>) {
                    (void)c;
                    out = o;
                } else {
                    (void)o;
                    out = dynamic_cast<T*>(c);
                }
                return out.get() != nullptr;
            },
            wantsObject, wantsTransform, [](GameObject* o) -> Component* { return PickComponent(o); });
    }
    static Json Write(const Ref<T>& r, WriteContext& ctx);
    static Component* PickComponent(GameObject* o);
};

template <class T>
Json ObjectRefToJson(const T* target, WriteContext& ctx);

// A registered record: a JSON object of its registered fields.
template <class T, class Enable>
struct Serializer {
    static_assert(std::is_class_v<T>, "no Serializer for this field type");
    using IsRecord = void;  // copies go field by field too (see copy.h)
    static void Read(const Json& j, T& out, ReadContext& ctx) {
        serialize_detail::ReadRecord(typeid(T), j, &out, ctx);
    }
    static Json Write(const T& v, WriteContext& ctx) {
        return serialize_detail::WriteRecord(typeid(T), &v, ctx);
    }
};

// Animation tracks address floats inside fields: "" for a float, x/y/z/w, r/g/b/a.
template <class F>
float* FloatAddress(F& f, std::string_view sub) {
    if constexpr (std::is_same_v<F, float>) {
        return sub.empty() ? &f : nullptr;
    } else if constexpr (std::is_same_v<F, Vector2> || std::is_same_v<F, Vector3> ||
                         std::is_same_v<F, Vector4>) {
        static constexpr const char* names[] = {"x", "y", "z", "w"};
        for (int i = 0; i < F::length(); ++i)
            if (sub == names[i]) return &f[i];
        return nullptr;
    } else if constexpr (std::is_same_v<F, Color>) {
        if (sub == "r") return &f.r;
        if (sub == "g") return &f.g;
        if (sub == "b") return &f.b;
        if (sub == "a") return &f.a;
        return nullptr;
    } else {
        (void)f;
        (void)sub;
        return nullptr;
    }
}

}  // namespace bf

// Serializer<Ref<T>> needs the full object model.
#include "platform/core/object.h"

namespace bf {
template <class T>
Component* Serializer<Ref<T>>::PickComponent(GameObject* o) {
    if constexpr (std::is_same_v<T, GameObject>) {
        (void)o;
        return nullptr;
    } else if constexpr (std::is_same_v<T, Transform>) {
        return o->transform();
    } else {
        for (auto& c : o->components())
            if (dynamic_cast<T*>(c.get())) return c.get();
        return nullptr;
    }
}
template <class T>
Json Serializer<Ref<T>>::Write(const Ref<T>& r, WriteContext& ctx) {
    T* p = r.get();
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
        return serialize_detail::WriteObjectRef(p, nullptr, ctx);
    } else {
        auto* c = dynamic_cast<const Component*>(p);
        return c ? serialize_detail::WriteObjectRef(c->gameObject(), c, ctx) : Json();
    }
}
}  // namespace bf
