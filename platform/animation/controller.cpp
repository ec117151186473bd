// Reading controller files: strict, so that a misspelt key or name is caught when the file loads
// rather than showing up as an animation that silently never plays.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/animation/animation_internal.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace bf {

// Turns controller JSON into the immutable data that animators share. Load looks in the cache,
// checks the name, finds and parses the asset, then hands the JSON to FromJson, where a Parser
// walks the document and fills the controller's Data. Names become indexes into the parameter and
// state lists, so parameters are read first, then state names, then state bodies, the default
// state and the any-state transitions. The Parser reports a bad value by throwing with the file
// and key path, and FromJson turns that into nullptr and a message. Behaviour types must be
// registered before a controller that names them is loaded.
const char* ParamKindName(ParamKind k) {
    switch (k) {
        case ParamKind::Bool:
            return "bool";
        case ParamKind::Float:
            return "float";
        case ParamKind::Int:
            return "int";
        case ParamKind::Trigger:
            return "trigger";
    }
    return "bool";
}

// Gives the index that conditions and speedParameter store, or -1, so the list must keep its order
// once anything has been resolved against it. While the file is being read it sees just the
// entries added so far, which is what the duplicate check relies on.
int AnimatorController::Data::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

// The same kind of lookup for states. Transition targets and the default state hold this index, so
// reordering or erasing states afterwards would redirect them.
int AnimatorController::Data::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

namespace animation_detail {
namespace {
std::unordered_map<std::type_index, BehaviourFactory>& Factories() {
    // Built on the first call, so a registration that runs during static initialisation in another
    // source file finds the map ready whatever the initialisation order.
    static std::unordered_map<std::type_index, BehaviourFactory> f;
    return f;
}
}  // namespace
void AddBehaviourFactory(std::type_index type, BehaviourFactory factory) {
    // Registering a type again replaces its factory for later loads. Controllers already parsed
    // keep the copy that their BehaviourDef took.
    Factories()[type] = std::move(factory);
}
// The pointer stays good while further types are added, because an unordered_map does not move its
// elements when it rehashes. nullptr means the type was never registered as a state behaviour.
const BehaviourFactory* FindBehaviourFactory(std::type_index type) {
    auto it = Factories().find(type);
    return it == Factories().end() ? nullptr : &it->second;
}
}  // namespace animation_detail

// Makes a new instance, then reads the fields from the controller file into it. The fields must be
// written through factory.object, which casts back to the registered class: its address can differ
// from that of the StateMachineBehaviour base under multiple inheritance. `where` is the key path
// handed to the reader for its messages.
std::unique_ptr<StateMachineBehaviour> CreateBehaviour(const BehaviourDef& def, const std::string& file,
                                                       const std::string& where) {
    auto b = def.factory.create();
    if (!def.fields.empty()) {
        ReadContext ctx;
        ctx.file = file;
        ctx.field = where;
        serialize_detail::ReadRecord(def.cppType, def.fields, def.factory.object(b.get()), ctx);
    }
    return b;
}

namespace {

// What a controller may say. Outside these, playback would hang on numbers too small or too large
// to step through (a state of 1e-300 seconds loops 1e298 times a frame) or lose all precision.
constexpr double kMinLength = 0.001;  // seconds
constexpr double kMaxLength = 3600;
// Bounds the state's own speed. With the shortest length it allows 100 / 0.001 = 100,000 passes a
// second, before a speed parameter or the animator's multiplier is applied.
constexpr double kMaxSpeed = 100;
constexpr double kMaxExitTime = 1000;  // passes
constexpr double kMaxDuration = 3600;

// An empty path stands for the root of the file, so "states" gets no leading dot, while
// "states[0]" and "length" give "states[0].length".
std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}
std::string At(const std::string& path, size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// Reads one file: the checking helpers come first, then one method per kind of object. Those that
// resolve names need data_, so they work only once Controller has set it; Fail and the plain value
// checks do not depend on it.
class Parser {
public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    // Does not return, which is why callers use a value straight after the check with no else
    // branch. A message reads "file: path: what", or "file: what" when the path is empty.
    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        throw DataError(file_ + ": " + (path.empty() ? "" : path + ": ") + what);
    }

    // Refuses the first key outside the list and names it in the path. A new key must therefore be
    // added to the list as well as to the code that reads it. Required keys are not checked here;
    // Req does that.
    void Object(const Json& o, const std::string& path,
                std::initializer_list<std::string_view> allowed) const {
        if (!o.is_object()) Fail(path, "expected an object, got " + serialize_detail::TypeOfJson(o));
        for (auto& [k, v] : o.items()) {
            (void)v;
            if (std::find(allowed.begin(), allowed.end(), k) != allowed.end()) continue;
            std::string list;
            for (std::string_view a : allowed)
                list += (list.empty() ? "" : ", ") + std::string(a);
            Fail(Join(path, k), "unknown key (expected one of: " + list + ")");
        }
    }
    // nullptr means the key is absent. A key that is present with the value null still gives a
    // pointer, so "speed": null is refused as a wrong type instead of being taken as the default.
    const Json* Opt(const Json& o, std::string_view key) const {
        auto it = o.find(key);
        return it == o.end() ? nullptr : &*it;
    }
    const Json& Req(const Json& o, const std::string& path, std::string_view key) const {
        const Json* v = Opt(o, key);
        if (!v) Fail(path, "missing key \"" + std::string(key) + "\"");
        return *v;
    }
    std::string Text(const Json& v, const std::string& path) const {
        if (!v.is_string()) Fail(path, "expected a text, got " + serialize_detail::TypeOfJson(v));
        return v.get<std::string>();
    }
    std::string Name(const Json& v, const std::string& path) const {
        std::string s = Text(v, path);
        if (s.empty()) Fail(path, "must not be empty");
        return s;
    }
    double Number(const Json& v, const std::string& path) const {
        if (!v.is_number()) Fail(path, "expected a number, got " + serialize_detail::TypeOfJson(v));
        double d = v.get<double>();
        if (!std::isfinite(d)) Fail(path, "must be a finite number");
        return d;
    }
    double Number(const Json& v, const std::string& path, double lo, double hi, const char* unit = "") const {
        const double d = Number(v, path);
        // Both ends are allowed. A length of 0.001 passes, while 0.0005 fails with "must lie in
        // 0.001..3600 seconds, not 0.0005".
        if (!(d >= lo && d <= hi))
            Fail(path, fmt::format("must lie in {}..{}{}, not {}", lo, hi, unit, Clip(v.dump())));
        return d;
    }
    // A value for a float: anything a 32-bit float holds.
    float Float(const Json& v, const std::string& path) const {
        // The range is checked while the number is still a double, since converting one outside a
        // float's range is undefined. 1e39 is refused here instead of reaching the cast.
        constexpr double most = std::numeric_limits<float>::max();
        return static_cast<float>(Number(v, path, -most, most));
    }
    int Integer(const Json& v, const std::string& path) const {
        ReadContext ctx;
        ctx.file = file_;
        ctx.field = path;
        return serialize_detail::ReadWhole<int>(v, ctx);
    }
    bool Bool(const Json& v, const std::string& path) const {
        if (!v.is_boolean()) Fail(path, "expected true or false, got " + serialize_detail::TypeOfJson(v));
        return v.get<bool>();
    }
    // A value for a bool, float or int parameter, into the member of its kind.
    void KindValue(ParamKind kind, const Json& v, const std::string& path, float& f, int& i, bool& b) const {
        if (kind == ParamKind::Bool) b = Bool(v, path);
        if (kind == ParamKind::Float) f = Float(v, path);
        if (kind == ParamKind::Int) i = Integer(v, path);
    }
    const Json& Array(const Json& v, const std::string& path) const {
        if (!v.is_array()) Fail(path, "expected an array, got " + serialize_detail::TypeOfJson(v));
        return v;
    }

    std::unique_ptr<AnimatorController::Data> Controller(const Json& root) {
        auto d = std::make_unique<AnimatorController::Data>();
        // The lookups in the helpers go through this borrowed pointer, so it is set before the
        // first parameter is read. d keeps ownership: a throw frees the half-filled data, and
        // success hands it to the caller.
        data_ = d.get();
        Object(root, "", {"parameters", "defaultState", "states", "anyState"});
        if (const Json* ps = Opt(root, "parameters")) {
            Array(*ps, "parameters");
            for (size_t i = 0; i < ps->size(); ++i)
                d->parameters.push_back(Parameter((*ps)[i], At("parameters", i)));
        }
        const Json& states = Array(Req(root, "", "states"), "states");
        if (states.empty()) Fail("states", "a controller needs at least one state");
        // Names first, so that transitions may point at later states.
        for (size_t i = 0; i < states.size(); ++i) {
            const std::string path = At("states", i);
            // Req needs an object to search, so the type is checked already in this pass. Unknown
            // keys are left to State, which goes over the same entry again.
            if (!states[i].is_object())
                Fail(path, "expected an object, got " + serialize_detail::TypeOfJson(states[i]));
            StateDef s;
            s.name = Name(Req(states[i], path, "name"), Join(path, "name"));
            // Searched before the push, so it compares with earlier states only. Each pass either
            // adds exactly one state or throws, which keeps states[i] in the JSON and d->states[i]
            // in step for the next loop.
            if (d->FindState(s.name) >= 0)
                Fail(Join(path, "name"), "a second state named \"" + s.name + "\"");
            d->states.push_back(std::move(s));
        }
        // State receives a reference into the vector, so nothing called from this loop may add
        // states: a reallocation would leave that reference dangling.
        for (size_t i = 0; i < states.size(); ++i)
            State(states[i], At("states", i), d->states[i]);
        if (const Json* ds = Opt(root, "defaultState")) d->defaultState = StateRef(*ds, "defaultState");
        if (const Json* any = Opt(root, "anyState")) {
            Array(*any, "anyState");
            for (size_t i = 0; i < any->size(); ++i)
                d->anyState.push_back(Transition((*any)[i], At("anyState", i), true));
        }
        return d;
    }

private:
    ParameterDef Parameter(const Json& j, const std::string& path) {
        Object(j, path, {"name", "type", "default"});
        ParameterDef p;
        p.name = Name(Req(j, path, "name"), Join(path, "name"));
        // The new parameter is appended only after this method returns, so it cannot match itself.
        // For names A, B, A the third finds index 0 and fails at "parameters[2].name".
        if (data_->FindParameter(p.name) >= 0)
            Fail(Join(path, "name"), "a second parameter named \"" + p.name + "\"");
        const std::string type = Text(Req(j, path, "type"), Join(path, "type"));
        if (type == "bool") {
            p.kind = ParamKind::Bool;
        } else if (type == "float") {
            p.kind = ParamKind::Float;
        } else if (type == "int") {
            p.kind = ParamKind::Int;
        } else if (type == "trigger") {
            p.kind = ParamKind::Trigger;
        } else {
            Fail(Join(path, "type"), "\"" + type + "\" is not one of bool, float, int, trigger");
        }
        // Read after the type, because the type decides which JSON value is accepted. Without the
        // key the parameter keeps the initial value from ParameterDef.
        if (const Json* def = Opt(j, "default")) {
            const std::string dp = Join(path, "default");
            if (p.kind == ParamKind::Trigger) Fail(dp, "a trigger has no default; it starts unset");
            KindValue(p.kind, *def, dp, p.f, p.i, p.b);
        }
        return p;
    }

    int StateRef(const Json& v, const std::string& path) const {
        const std::string name = Name(v, path);
        int s = data_->FindState(name);
        if (s < 0) Fail(path, "no state named \"" + name + "\"");
        return s;
    }

    // Fills in a state whose name the first pass has already stored. Apart from "length", each key
    // is optional and leaves the StateDef's initial value when absent.
    void State(const Json& j, const std::string& path, StateDef& s) {
        Object(j, path,
               {"name", "length", "loop", "speed", "speedParameter", "events", "behaviours", "tracks",
                "transitions"});
        s.length = Number(Req(j, path, "length"), Join(path, "length"), kMinLength, kMaxLength, " seconds");
        if (const Json* v = Opt(j, "loop")) s.loop = Bool(*v, Join(path, "loop"));
        if (const Json* v = Opt(j, "speed")) {
            // Read twice so that a negative speed gets its own explanation: -1 fails at the sign
            // check, 150 at the second call with the 0..100 range. Zero is accepted. Transition
            // treats exitTime and duration the same way.
            s.speed = Number(*v, Join(path, "speed"));
            if (s.speed < 0)
                Fail(Join(path, "speed"), "must not be negative (playing backwards is not supported)");
            s.speed = Number(*v, Join(path, "speed"), 0, kMaxSpeed);
        }
        if (const Json* v = Opt(j, "speedParameter")) {
            const std::string sp = Join(path, "speedParameter");
            const std::string name = Name(*v, sp);
            s.speedParameter = data_->FindParameter(name);
            if (s.speedParameter < 0) Fail(sp, "no parameter named \"" + name + "\"");
            if (data_->parameters[s.speedParameter].kind != ParamKind::Float)
                Fail(sp, "parameter \"" + name + "\" is a " +
                             ParamKindName(data_->parameters[s.speedParameter].kind) + ", not a float");
        }
        if (const Json* evs = Opt(j, "events")) {
            const std::string ep = Join(path, "events");
            Array(*evs, ep);
            for (size_t i = 0; i < evs->size(); ++i)
                s.events.push_back(Event((*evs)[i], At(ep, i)));
            // Puts events in time order whatever their order in the file. The sort is stable so
            // that events at the same time keep file order: A at 0.5, B at 0.2 and C at 0.5 become
            // B, A, C.
            std::stable_sort(s.events.begin(), s.events.end(),
                             [](const EventDef& a, const EventDef& b) { return a.time < b.time; });
        }
        if (const Json* bs = Opt(j, "behaviours")) {
            const std::string bp = Join(path, "behaviours");
            Array(*bs, bp);
            for (size_t i = 0; i < bs->size(); ++i)
                s.behaviours.push_back(Behaviour((*bs)[i], At(bp, i)));
        }
        if (const Json* ts = Opt(j, "tracks")) {
            const std::string tp = Join(path, "tracks");
            Array(*ts, tp);
            for (size_t i = 0; i < ts->size(); ++i)
                s.tracks.push_back(Track((*ts)[i], At(tp, i)));
        }
        if (const Json* ts = Opt(j, "transitions")) {
            const std::string tp = Join(path, "transitions");
            Array(*ts, tp);
            for (size_t i = 0; i < ts->size(); ++i)
                s.transitions.push_back(Transition((*ts)[i], At(tp, i), false));
        }
    }

    EventDef Event(const Json& j, const std::string& path) const {
        Object(j, path, {"time", "message", "int", "float", "string"});
        EventDef e;
        e.time = Number(Req(j, path, "time"), Join(path, "time"));
        if (e.time < 0 || e.time > 1) Fail(Join(path, "time"), "a normalised time lies in 0..1");
        e.message = Name(Req(j, path, "message"), Join(path, "message"));
        // Counts the argument keys, because each one found overwrites e.arg. The count is tested
        // only after all three are read, so a value of the wrong type is reported before a surplus
        // one. With none of them the event keeps its initial argument.
        int args = 0;
        if (const Json* v = Opt(j, "int")) {
            e.arg = Value(Integer(*v, Join(path, "int")));
            ++args;
        }
        if (const Json* v = Opt(j, "float")) {
            e.arg = Value(Float(*v, Join(path, "float")));
            ++args;
        }
        if (const Json* v = Opt(j, "string")) {
            e.arg = Value(Text(*v, Join(path, "string")));
            ++args;
        }
        if (args > 1) Fail(path, "an event takes at most one of int, float, string");
        return e;
    }

    // A plain text is short for an object with just "type". The other keys are kept as raw JSON
    // and no fixed key list is applied, since the fields that fit depend on the class named.
    BehaviourDef Behaviour(const Json& j, const std::string& path) const {
        BehaviourDef b;
        if (j.is_string()) {
            b.type = Name(j, path);
        } else if (j.is_object()) {
            b.type = Name(Req(j, path, "type"), Join(path, "type"));
            for (auto& [k, v] : j.items())
                if (k != "type") b.fields[k] = v;
        } else {
            Fail(path, "expected a type name or {\"type\": ...}, got " + serialize_detail::TypeOfJson(j));
        }
        const TypeInfo* t = Registry::Find(b.type);
        // Two lookups: the name gives the registered type, and its C++ type gives the factory. A
        // type that is in the registry but was not registered as a state behaviour has no factory
        // and is refused like an unknown name.
        const animation_detail::BehaviourFactory* f =
            t ? animation_detail::FindBehaviourFactory(t->cppType) : nullptr;
        if (!f)
            Fail(path, "\"" + b.type +
                           "\" is not a registered state machine behaviour (RegisterStateMachineBehaviour)");
        b.cppType = t->cppType;
        b.factory = *f;
        // Builds one instance and drops it, so that a bad field or a throwing constructor refuses
        // the file at load and not when an animator first needs the behaviour. Constructors
        // therefore also run at load time, with no animator at hand. cppType and factory must be
        // set before this.
        try {
            (void)CreateBehaviour(b, file_, path);
        } catch (const DataError&) {
            // Passed on unchanged, because CreateBehaviour was already given the file and path for
            // its messages; Fail would put them in front again.
            throw;
        } catch (const std::exception& e) {
            Fail(path, std::string("creating \"") + b.type + "\" failed: " + e.what());
        }
        return b;
    }

    // Component and field only have to be non-empty here. Whether they name something on the
    // object cannot be known until the track binds, so a misspelt one still loads.
    TrackDef Track(const Json& j, const std::string& path) const {
        Object(j, path, {"path", "component", "field", "sub", "curve"});
        TrackDef t;
        if (const Json* v = Opt(j, "path")) t.path = Text(*v, Join(path, "path"));
        t.component = Name(Req(j, path, "component"), Join(path, "component"));
        t.field = Name(Req(j, path, "field"), Join(path, "field"));
        if (const Json* v = Opt(j, "sub")) t.sub = Text(*v, Join(path, "sub"));
        ReadContext ctx;
        ctx.file = file_;
        ctx.field = Join(path, "curve");
        Serializer<AnimationCurve>::Read(Req(j, path, "curve"), t.curve, ctx);
        if (t.curve.empty()) Fail(Join(path, "curve"), "a track needs at least one key");
        // Names the track in full for later messages, for instance "states[0].tracks[1] (Overlay:
        // Image.color.a)", or "states[0].tracks[1] (Image.color)" when path and sub are empty.
        t.label = path + " (" + (t.path.empty() ? "" : t.path + ": ") + t.component + "." + t.field +
                  (t.sub.empty() ? "" : "." + t.sub) + ")";
        return t;
    }

    // Serves both lists. The flag decides whether "canTransitionToSelf" is an accepted key, so
    // writing it on a state's own transition is an unknown-key error.
    TransitionDef Transition(const Json& j, const std::string& path, bool anyState) const {
        if (anyState) {
            Object(j, path,
                   {"to", "conditions", "hasExitTime", "exitTime", "duration", "canTransitionToSelf"});
        } else {
            Object(j, path, {"to", "conditions", "hasExitTime", "exitTime", "duration"});
        }
        TransitionDef t;
        t.to = StateRef(Req(j, path, "to"), Join(path, "to"));
        if (const Json* v = Opt(j, "hasExitTime")) t.hasExitTime = Bool(*v, Join(path, "hasExitTime"));
        // Checked and stored even when hasExitTime is not set, but it does not turn hasExitTime
        // on; the file has to say both.
        if (const Json* v = Opt(j, "exitTime")) {
            t.exitTime = Number(*v, Join(path, "exitTime"));
            if (t.exitTime < 0) Fail(Join(path, "exitTime"), "must not be negative");
            t.exitTime = Number(*v, Join(path, "exitTime"), 0, kMaxExitTime, " passes");
        }
        if (const Json* v = Opt(j, "duration")) {
            // Switches are instant; the value is still checked so that the file stays sound.
            if (Number(*v, Join(path, "duration")) < 0) Fail(Join(path, "duration"), "must not be negative");
            (void)Number(*v, Join(path, "duration"), 0, kMaxDuration, " seconds");
        }
        if (anyState) {
            // Set outright so that any-state transitions start from false whatever TransitionDef
            // starts with. A state's own transitions keep that initial value.
            t.canTransitionToSelf = false;
            if (const Json* v = Opt(j, "canTransitionToSelf"))
                t.canTransitionToSelf = Bool(*v, Join(path, "canTransitionToSelf"));
        }
        if (const Json* cs = Opt(j, "conditions")) {
            const std::string cp = Join(path, "conditions");
            Array(*cs, cp);
            for (size_t i = 0; i < cs->size(); ++i)
                t.conditions.push_back(Condition((*cs)[i], At(cp, i)));
        }
        // Tested after the conditions are read, so an empty "conditions" array counts the same as
        // a missing one. Such a transition would have nothing to hold it back.
        if (!t.hasExitTime && t.conditions.empty())
            Fail(path, "a transition without an exit time needs at least one condition");
        return t;
    }

    // The parameter is resolved first because its kind decides everything after it: the modes that
    // apply, whether "mode" may be left out, and the type that "value" must have.
    ConditionDef Condition(const Json& j, const std::string& path) const {
        Object(j, path, {"parameter", "mode", "value"});
        ConditionDef c;
        const std::string pp = Join(path, "parameter");
        const std::string name = Name(Req(j, path, "parameter"), pp);
        c.parameter = data_->FindParameter(name);
        if (c.parameter < 0) Fail(pp, "no parameter named \"" + name + "\"");
        const ParamKind kind = data_->parameters[c.parameter].kind;
        const std::string mp = Join(path, "mode");
        const Json* modeJson = Opt(j, "mode");
        // Only a trigger has a default mode. For the other kinds the empty text marks a missing
        // mode, so "mode": "" gets the missing-key message below too.
        std::string mode = modeJson ? Text(*modeJson, mp) : (kind == ParamKind::Trigger ? "set" : "");
        static const std::map<std::string, ConditionMode, std::less<>> modes = {
            {"set", ConditionMode::Set},
            {"equals", ConditionMode::Equals},
            {"notEqual", ConditionMode::NotEqual},
            {"greater", ConditionMode::Greater},
            {"less", ConditionMode::Less}};
        // The text shown in messages must agree with the kind check further down. A new mode needs
        // an entry in the map, in these texts and in that check.
        const char* allowed = "";
        switch (kind) {
            case ParamKind::Trigger:
                allowed = "set";
                break;
            case ParamKind::Bool:
                allowed = "equals, notEqual";
                break;
            case ParamKind::Int:
                allowed = "equals, notEqual, greater, less";
                break;
            case ParamKind::Float:
                allowed = "greater, less";
                break;
        }
        if (mode.empty()) Fail(path, std::string("missing key \"mode\" (") + allowed + ")");
        auto it = modes.find(mode);
        // The lambda runs only when the mode was found, so it->second is never read from the end
        // iterator. "equals" on a float is found but does not fit, "above" is not found; both give
        // the same message with the modes allowed.
        const bool fits = it != modes.end() && [&] {
            switch (kind) {
                case ParamKind::Trigger:
                    return it->second == ConditionMode::Set;
                case ParamKind::Bool:
                    return it->second == ConditionMode::Equals || it->second == ConditionMode::NotEqual;
                case ParamKind::Int:
                    return it->second != ConditionMode::Set;
                case ParamKind::Float:
                    return it->second == ConditionMode::Greater || it->second == ConditionMode::Less;
            }
            return false;
        }();
        if (!fits)
            Fail(mp, "\"" + mode + "\" does not apply to the " + ParamKindName(kind) + " parameter \"" +
                         name + "\" (" + allowed + ")");
        c.mode = it->second;
        const std::string vp = Join(path, "value");
        const Json* value = Opt(j, "value");
        // A trigger condition ends here, with no value to store. The other kinds must have one,
        // and KindValue then requires the parameter's own type: true for a bool, 3 for an int.
        if (kind == ParamKind::Trigger) {
            if (value) Fail(vp, "a trigger condition takes no value");
            return c;
        }
        if (!value) Fail(path, "missing key \"value\"");
        KindValue(kind, *value, vp, c.f, c.i, c.b);
        return c;
    }

    std::string file_;
    // Not owned, and null until Controller runs. It points at the Data that Controller returns.
    AnimatorController::Data* data_ = nullptr;
};

// The name becomes part of a path below animators/, so it may use subfolders, as in "ui/Fade", but
// no empty, "." or ".." part. Backslashes and colons fail the character test.
bool ValidName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    // The cast matters where char is signed: isalnum accepts only unsigned char values and EOF, so
    // a byte above 127 must not arrive as a negative number.
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '/' ||
              ch == '.' || ch == ' '))
            return false;
    size_t start = 0;
    // The <= gives a trailing slash one more pass. For "a/" the first part is "a" and start
    // becomes 2, equal to the size; the next part is empty and the name is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// The transparent comparison lets Load search with a string_view without building a string first.
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> cache;
    return cache;
}

}  // namespace

AnimatorController::AnimatorController(std::unique_ptr<Data> data, std::string name, std::string file)
    : data_(std::move(data)), name_(std::move(name)), file_(std::move(file)) {}
// Defined here because the header only declares Data, and unique_ptr needs the complete type to
// delete it.
AnimatorController::~AnimatorController() = default;

bool AnimatorController::HasState(std::string_view state) const {
    return data_->FindState(state) >= 0;
}
bool AnimatorController::HasParameter(std::string_view parameter) const {
    return data_->FindParameter(parameter) >= 0;
}

std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const Json& j, std::string name,
                                                                       std::string file, std::string* error) {
    try {
        // Takes a copy of `file`, since the original is moved into the controller once parsing has
        // succeeded.
        Parser p(file);
        if (JsonDeeperThan(j, kMaxJsonDepth))
            p.Fail("", "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        auto data = p.Controller(j);
        return std::make_shared<const AnimatorController>(std::move(data), std::move(name), std::move(file));
    } catch (const std::exception& e) {
        // Other standard exceptions end up here as well as the parser's own. `error` may be null,
        // and it is left untouched on success.
        if (error) *error = e.what();
        return nullptr;
    }
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name,
                                                                   std::string* error) {
    // Comes before the name check because only names that passed it are ever stored. Callers
    // asking for the same name share one controller.
    if (auto it = Cache().find(name); it != Cache().end()) return it->second;
    if (!ValidName(name)) {
        if (error) *error = "\"" + Clip(name) + "\" is not a valid controller name";
        return nullptr;
    }
    const std::string file = "animators/" + std::string(name) + ".json";
    auto path = Assets::Find(file);
    if (!path) {
        if (error) *error = file + ": not found in the asset folders";
        return nullptr;
    }
    std::string readError;
    auto text = Assets::ReadText(*path, &readError);
    if (!text) {
        if (error) *error = readError;
        return nullptr;
    }
    Json j;
    if (std::string why; !ParseJson(*text, j, &why)) {
        if (error) *error = file + ": not valid JSON (" + why + ")";
        return nullptr;
    }
    auto c = FromJson(j, std::string(name), file, error);
    // Only successes are kept. A failed load is tried from the start on the next call, so a
    // corrected file is picked up without ClearCache.
    if (c) Cache().emplace(std::string(name), c);
    return c;
}

void AnimatorController::ClearCache() {
    // Drops just the cache's own references. The next Load of a name reads its file again and
    // makes a separate object, so old and new controllers of one name can be in use together.
    Cache().clear();
}

void Serializer<std::shared_ptr<const AnimatorController>>::Read(
    const Json& j, std::shared_ptr<const AnimatorController>& out, ReadContext& ctx) {
    // null stands for no controller and clears the target, matching what Write produces for an
    // empty pointer.
    if (j.is_null()) {
        out = nullptr;
        return;
    }
    if (!j.is_string()) ctx.Fail("expected a controller name, got " + serialize_detail::TypeOfJson(j));
    std::string error;
    auto c = AnimatorController::Load(j.get<std::string>(), &error);
    if (!c) ctx.Fail(error);
    out = std::move(c);
}

Json Serializer<std::shared_ptr<const AnimatorController>>::Write(
    const std::shared_ptr<const AnimatorController>& c, WriteContext&) {
    // Stores the name alone, not the contents. Reading it back goes through Load, so a controller
    // built with FromJson comes back only if its name is cached or has an asset file.
    return c ? Json(c->name()) : Json();
}

}  // namespace bf
