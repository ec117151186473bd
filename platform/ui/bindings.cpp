// The calls that data attaches to UI events: read and checked when a file loads, run in order.
#include <limits>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/ui/bindings.h"

namespace bf {

namespace {
constexpr const char* kObjectPseudoType = "GameObject";

Value ReadValue(const Json& j, ReadContext& ctx) {
    if (j.is_null()) return {};
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number_integer()) {
        auto v = j.get<int64_t>();
        // 3000000000 fits the int64_t but exceeds 2147483647, so it is refused here before the
        // cast below could change its value.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            ctx.Fail("the argument " + j.dump() + " does not fit a 32-bit whole number");
        return Value(static_cast<int>(v));
    }
    // is_number() is true for integers too, so they must be taken first: 3 stays an int, while 3.0
    // comes here.
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    ctx.Fail("an argument is a whole number, a number, true/false, a text or null, got " +
             serialize_detail::TypeOfJson(j));
}

Json WriteValue(const Value& v) {
    struct V {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(int i) const { return i; }
        Json operator()(float f) const { return f; }
        Json operator()(bool b) const { return b; }
        Json operator()(const std::string& s) const { return s; }
    };
    return std::visit(V{}, v.v);
}

// Whether a method taking `kind` accepts `arg` the way CallMethod converts it.
bool ArgFits(TypeInfo::ArgKind kind, const Value& arg) {
    // Each case runs the real conversion into a local that is thrown away; only its success
    // counts. Checking at load and converting at call time therefore follow the same rules.
    switch (kind) {
        case TypeInfo::ArgKind::None:
            return arg.empty();
        case TypeInfo::ArgKind::Int: {
            int i;
            return detail::ConvertArg(arg, i);
        }
        case TypeInfo::ArgKind::Float: {
            float f;
            return detail::ConvertArg(arg, f);
        }
        case TypeInfo::ArgKind::Bool: {
            bool b;
            return detail::ConvertArg(arg, b);
        }
        case TypeInfo::ArgKind::String: {
            std::string s;
            return detail::ConvertArg(arg, s);
        }
    }
    return false;
}

const char* ArgKindName(TypeInfo::ArgKind kind) {
    switch (kind) {
        case TypeInfo::ArgKind::None:
            return "no argument";
        case TypeInfo::ArgKind::Int:
            return "a whole number";
        case TypeInfo::ArgKind::Float:
            return "a number";
        case TypeInfo::ArgKind::Bool:
            return "true or false";
        case TypeInfo::ArgKind::String:
            return "a text";
    }
    return "?";
}

void CheckCall(const MethodBinding& b, ReadContext& ctx) {
    // This name is handled before the registry is asked, because CallBindings runs SetActive on
    // the object itself instead of going through CallMethod.
    if (b.component == kObjectPseudoType) {
        if (b.method != "SetActive") ctx.Fail("a GameObject call can only be \"SetActive\"");
        if (!ArgFits(TypeInfo::ArgKind::Bool, b.arg)) ctx.Fail("SetActive takes true or false");
        return;
    }
    const TypeInfo* type = Registry::Find(b.component);
    // The checks from here on count on ctx.Fail not returning: the next one already dereferences
    // the pointer tested here.
    if (!type) ctx.Fail("unknown component type \"" + b.component + "\"");
    if (!type->fromComponent) ctx.Fail("\"" + b.component + "\" is not a component type");
    const TypeInfo::Method* m = type->FindMethod(b.method);
    if (!m) ctx.Fail(b.component + " has no method \"" + b.method + "\"");
    if (!ArgFits(m->arg, b.arg))
        ctx.Fail(b.component + "." + b.method + " takes " + ArgKindName(m->arg) + ", not " +
                 b.arg.Describe());
}
}  // namespace

namespace ui_detail {
void ReadBindings(const Json& j, std::vector<MethodBinding>& out, ReadContext& ctx) {
    if (!j.is_array()) ctx.Fail("expected a list of calls, got " + serialize_detail::TypeOfJson(j));
    // Old elements must go first: resize() alone would keep them, and a call without "arg" would
    // inherit the argument of an earlier read.
    out.clear();
    out.resize(j.size());  // sized once: the deferred target references point into it
    // Failures name ctx.field, so each call extends the saved name with its index. For a field
    // named onStart, the second call is reported as onStart[1] and its target as
    // onStart[1].target.
    const std::string field = ctx.field;
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& call = j[i];
        MethodBinding& b = out[i];
        ctx.field = field + "[" + std::to_string(i) + "]";
        if (!call.is_object())
            ctx.Fail("a call is {\"target\", \"component\", \"method\", \"arg\"}, got " +
                     serialize_detail::TypeOfJson(call));
        // An unknown key is an error, so a misspelt "args" cannot pass as a call that has no
        // argument.
        for (auto& [k, v] : call.items())
            if (k != "target" && k != "component" && k != "method" && k != "arg")
                ctx.Fail("unknown key \"" + k + "\" of a call");
        // contains() has to come before the lookup, since [] on a const Json object requires the
        // key to exist.
        for (const char* k : {"component", "method"})
            if (!call.contains(k) || !call[k].is_string())
                ctx.Fail(std::string("a call needs a \"") + k + "\" text");
        b.component = call["component"].get<std::string>();
        b.method = call["method"].get<std::string>();
        // A missing "arg" and a null one both leave the argument empty, which is what a method
        // without an argument requires.
        if (call.contains("arg")) b.arg = ReadValue(call["arg"], ctx);
        CheckCall(b, ctx);
        if (!call.contains("target") || call["target"].is_null())
            ctx.Fail("a call needs a \"target\" object");
        ctx.field += ".target";
        Serializer<Ref<GameObject>>::Read(call["target"], b.target, ctx);
    }
    // The caller's name is put back, so that later messages do not carry the last call's suffix.
    ctx.field = field;
}

Json WriteBindings(const std::vector<MethodBinding>& bindings, WriteContext& ctx) {
    Json list = Json::array();
    for (auto& b : bindings) {
        Json call = Json::object();
        call["target"] = Serializer<Ref<GameObject>>::Write(b.target, ctx);
        call["component"] = b.component;
        call["method"] = b.method;
        // An empty argument is left out; ReadBindings turns the missing key back into an empty
        // one.
        if (!b.arg.empty()) call["arg"] = WriteValue(b.arg);
        list.push_back(std::move(call));
    }
    return list;
}

void CallBindings(const std::vector<MethodBinding>& bindings, const Component* owner,
                  std::string_view event) {
    // Leaving early spares events without bindings the copy below.
    if (bindings.empty()) return;
    // A call may rewire the event it belongs to; run the calls as they were when it was raised.
    const std::vector<MethodBinding> calls = bindings;
    for (size_t i = 0; i < calls.size(); ++i) {
        const MethodBinding& b = calls[i];
        // Builds the place named in an error, such as Menu/Play onClick[0], only when one is
        // logged.
        auto where = [&] {
            return fmt::format("{} {}[{}]", owner && owner->gameObject() ? owner->gameObject()->Path() : "?",
                               event, i);
        };
        // Looked up at each call's own turn, since an earlier call may have destroyed the object.
        // A call that cannot run is logged and skipped, and the rest still run.
        GameObject* target = b.target.get();
        if (!target) {
            Log::Errorf("{}: the target object is gone", where());
            continue;
        }
        if (b.component == kObjectPseudoType) {
            bool on = false;
            // The bindings vector is public, so a call may come from code and never have passed
            // CheckCall; method and argument are tested again.
            if (b.method == "SetActive" && detail::ConvertArg(b.arg, on)) {
                target->SetActive(on);
            } else {
                Log::Errorf("{}: GameObject.{} cannot take {}", where(), b.method, b.arg.Describe());
            }
            continue;
        }
        // Loading proved only that the type has the method, not that this target carries such a
        // component, so that is found out here.
        Component* c = target->GetComponentByTypeName(b.component);
        if (!c) {
            Log::Errorf("{}: {} has no {}", where(), target->Path(), b.component);
            continue;
        }
        CallMethod(c, b.method, b.arg);
    }
}
}  // namespace ui_detail

}  // namespace bf
