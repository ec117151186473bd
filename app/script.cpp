/*
 * Reads a script of JSON lines in full, then carries it out one line at a time against the running
 * world. ParseScript loads the file, and ParseScriptText turns each line into a ScriptLine once
 * its command, keys and argument shapes have passed CheckArgs. RunScriptLine relies on those
 * checks and adds the ones that need a world, such as whether an object, component or method
 * exists. Input goes out through the Automation hooks or Input, while probe and world write
 * records to the trace. A failure comes back as false with a message in `error`.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "platform/core/automation.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/input/input.h"

namespace bf {

namespace {

// A new command needs an entry here and in CommandKeys, a branch in both CheckArgs and
// RunScriptLine, and a place in the list that the unknown-command message spells out.
const char* const kCommands[] = {"axes", "press", "pointer", "key", "call", "move", "probe", "activate", "world"};

// A number that a 32-bit float holds (1e39 would turn into infinity).
bool IsFloat(const Json& j) {
    return j.is_number() && std::abs(j.get<double>()) <= std::numeric_limits<float>::max();
}

// The length must match exactly, and one element that is not a number, or is too large for a
// float, fails the whole array.
bool IsNumberArray(const Json& j, size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    for (auto& e : j)
        if (!IsFloat(e)) return false;
    return true;
}

// The keys each command takes besides "t" and "do".
const std::map<std::string, std::vector<std::string>, std::less<>>& CommandKeys() {
    // Built on the first call and kept. CheckKeys reads it with at(), which throws for a missing
    // name, so even a command without arguments, such as "world", needs its empty entry.
    static const std::map<std::string, std::vector<std::string>, std::less<>> keys = {
        {"axes", {"horizontal", "vertical"}},
        {"press", {"path"}},
        {"pointer", {"phase", "x", "y"}},
        {"key", {"key", "gamepad", "phase"}},
        {"call", {"path", "component", "method", "arg"}},
        {"move", {"path", "position", "rotation"}},
        {"probe", {"path", "component"}},
        {"activate", {"path", "active"}},
        {"world", {}},
    };
    return keys;
}

// Returns an empty text when all keys are known, otherwise a message about the first one that is
// not. Without this a misspelt optional key would pass unnoticed: "phse" on a key line would turn
// a held key into a tap. Here it gives: unknown key "phse" (key takes key, gamepad, phase).
std::string CheckKeys(const std::string& cmd, const Json& a) {
    const std::vector<std::string>& allowed = CommandKeys().at(cmd);
    for (auto& [key, value] : a.items()) {
        (void)value;
        if (key == "t" || key == "do" || std::find(allowed.begin(), allowed.end(), key) != allowed.end())
            continue;
        std::string list;
        for (const std::string& k : allowed)
            list += (list.empty() ? "" : ", ") + k;
        return "unknown key \"" + Clip(key) + "\" (" + cmd + " takes " + list + ")";
    }
    return "";
}

// Checks the shape of a command's arguments; the names in it are checked when it runs.
std::string CheckArgs(const std::string& cmd, const Json& a) {
    if (std::string why = CheckKeys(cmd, a); !why.empty()) return why;
    // Gives an empty text when the key holds a usable text, else the complaint. The contains()
    // test has to come first because `a` is const, and reading a missing key of a const object is
    // not allowed.
    auto needText = [&](const char* key) -> std::string {
        if (!a.contains(key) || !a[key].is_string() || a[key].get<std::string>().empty())
            return std::string("\"") + key + "\" must be a non-empty text";
        return "";
    };
    if (cmd == "axes") {
        // The range is closed, so -1 and 1 themselves pass, and anything that passes also fits the
        // float that RunScriptLine reads.
        for (const char* k : {"horizontal", "vertical"})
            if (!a.contains(k) || !a[k].is_number() || a[k].get<double>() < -1 || a[k].get<double>() > 1)
                return std::string("\"") + k + "\" must be a number from -1 to 1";
        return "";
    }
    if (cmd == "press") return needText("path");
    if (cmd == "pointer") {
        if (!a.contains("phase") || !a["phase"].is_string() || (a["phase"] != "down" && a["phase"] != "up"))
            return "\"phase\" must be \"down\" or \"up\"";
        if (!a.contains("x") || !IsFloat(a["x"]) || !a.contains("y") || !IsFloat(a["y"]))
            return "\"x\" and \"y\" must be numbers (reference-canvas pixels)";
        return "";
    }
    if (cmd == "key") {
        // The two tests are equal when both keys are present and when neither is, so one
        // comparison turns down both cases.
        if (a.contains("key") == a.contains("gamepad")) return "give either \"key\" or \"gamepad\"";
        if (auto e = needText(a.contains("key") ? "key" : "gamepad"); !e.empty()) return e;
        if (a.contains("phase") && (!a["phase"].is_string() || (a["phase"] != "down" && a["phase"] != "up")))
            return "\"phase\" must be \"down\" or \"up\" (without it the key is pressed and released)";
        return "";
    }
    if (cmd == "call") {
        for (const char* k : {"path", "component", "method"})
            if (auto e = needText(k); !e.empty()) return e;
        if (a.contains("arg") &&
            !(a["arg"].is_null() || a["arg"].is_number() || a["arg"].is_boolean() || a["arg"].is_string()))
            return "\"arg\" must be a number, true/false, a text or null";
        // Signed and unsigned numbers are each compared in their own type. Read as int64_t,
        // 18446744073709551615 would turn into -1 and pass; read as uint64_t it is seen to be out
        // of range. 3000000000 is turned down as well, being above 2147483647.
        if (a.contains("arg") && a["arg"].is_number_integer() &&
            !(a["arg"].is_number_unsigned() ? std::in_range<int>(a["arg"].get<uint64_t>())
                                            : std::in_range<int>(a["arg"].get<int64_t>())))
            return "\"arg\" " + a["arg"].dump() + " does not fit a 32-bit whole number";
        if (a.contains("arg") && a["arg"].is_number_float() && !IsFloat(a["arg"]))
            return "\"arg\" " + Clip(a["arg"].dump()) + " is too large for a 32-bit number";
        return "";
    }
    if (cmd == "move") {
        if (auto e = needText("path"); !e.empty()) return e;
        if (!a.contains("position") && !a.contains("rotation"))
            return "give \"position\" and/or \"rotation\"";
        if (a.contains("position") && !IsNumberArray(a["position"], 3))
            return "\"position\" must be [x, y, z]";
        if (a.contains("rotation") && !IsNumberArray(a["rotation"], 3))
            return "\"rotation\" must be Euler angles [x, y, z]";
        return "";
    }
    if (cmd == "probe") {
        if (a.contains("component") && !a["component"].is_string()) return "\"component\" must be a text";
        // With a path the component may be left out or empty, and the probe then reports all
        // components of the object.
        if (a.contains("path")) return needText("path");
        // Without a path the component says what to look for.
        if (auto e = needText("component"); !e.empty()) return "give \"path\", or " + e;
        return "";
    }
    if (cmd == "activate") {
        if (auto e = needText("path"); !e.empty()) return e;
        if (!a.contains("active") || !a["active"].is_boolean()) return "\"active\" must be true or false";
        return "";
    }
    if (cmd == "world") return "";
    return "unknown command";
}

// Which object each singleton `Instance` is now, by type name; null where none is set.
Json Instances() {
    Json out = Json::object();
    std::vector<const TypeInfo*> types = Registry::All();
    // Sorting by name makes the walk independent of the order in which the types were registered.
    std::sort(types.begin(), types.end(), [](const TypeInfo* a, const TypeInfo* b) { return a->name < b->name; });
    for (const TypeInfo* t : types) {
        // Types that offer no instance function are left out altogether, unlike those whose
        // instance is merely unset, which appear as null.
        if (!t->instance) continue;
        const Component* c = t->instance();
        out[t->name] = c && c->gameObject() ? Json(c->gameObject()->Path()) : Json(nullptr);
    }
    return out;
}

// The running world as a script sees it: the scene, the clocks and the singletons.
Json DescribeWorld(const World& world) {
    // Rounding to whole microseconds removes the residue of adding up frame times:
    // 0.30000000000000004 is reported as 0.3.
    return {{"scene", world.sceneName()},
            {"timeScale", Time::timeScale},
            {"time", std::round(Time::timeAsDouble * 1e6) / 1e6},  // as the lines' own "t"
            {"instances", Instances()}};
}


// The active objects of the running scene that carry a component of `type` (or of a type derived
// from it), in hierarchy order: depth first from the roots, parents before their children,
// siblings in child order. Copies that a pool makes later are the last children of their group,
// so they come after the scene's own copies.
void CollectCarriers(GameObject& go, const TypeInfo& type, std::vector<GameObject*>& out) {
    // An inactive object ends the descent, since nothing below it can be active in the hierarchy
    // either.
    if (!go.activeInHierarchy()) return;
    for (auto& c : go.components())
        if (!c->destroyed() && c->type() && c->type()->IsA(type)) {
            out.push_back(&go);
            // One match is enough. Going on would list an object once for each matching component
            // and so probe it several times.
            break;
        }
    for (Transform* child : go.transform()->children())
        CollectCarriers(*child->gameObject(), type, out);
}

Json Placement(const GameObject& go) {
    WriteContext ctx;
    return {{"position", Serializer<Vector3>::Write(go.transform()->position(), ctx)},
            {"rotation", Serializer<Vector3>::Write(go.transform()->eulerAngles(), ctx)}};
}

// The registered fields of the named component (the object must carry one), or of all its
// components by type name when `type` is empty.
Json ProbeFields(GameObject& go, const std::string& type) {
    if (!type.empty()) return DumpComponent(go.GetComponentByTypeName(type));
    Json fields = Json::object();
    // The transform is skipped because EmitProbe reports the placement on its own. Entries are
    // keyed by type name, so of several components of one type the last one stays.
    for (auto& c : go.components())
        if (const TypeInfo* t = c->type(); t && c.get() != go.transform()) fields[t->name] = DumpComponent(c.get());
    return fields;
}

// The record holds both activity flags because they can differ: an object switched on under an
// inactive parent has activeSelf true and activeInHierarchy false. An empty `type` stands for all
// components.
void EmitProbe(GameObject& go, const std::string& type) {
    Trace::Emit("probe", {{"path", go.Path()},
                          {"component", type},
                          {"active", go.activeSelf()},
                          {"activeInHierarchy", go.activeInHierarchy()},
                          {"transform", Placement(go)},
                          {"fields", ProbeFields(go, type)}});
}

// The JSON spelling picks the type: 3 becomes an int and 3.0 a float. The integer test has to
// precede is_number(), which is true for integers too. Null gives an empty Value, the same as a
// call without "arg".
Value ToValue(const Json& j) {
    if (j.is_boolean()) return Value(j.get<bool>());
    // CheckArgs has made sure that numbers fit.
    if (j.is_number_integer()) return Value(j.get<int>());
    if (j.is_number()) return Value(static_cast<float>(j.get<double>()));
    if (j.is_string()) return Value(j.get<std::string>());
    return {};
}

}  // namespace

// Stops at the first bad line and names it as name:line in `error`; `out` then still holds the
// lines before it, so it is of use only after true. Blank and comment lines are counted, which
// keeps the numbers equal to those in an editor. A text without commands is valid and gives an
// empty script.
bool ParseScriptText(const std::string& text, const std::string& name, std::vector<ScriptLine>& out,
                     std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    double lastT = 0;
    out.clear();
    while (std::getline(in, raw)) {
        ++n;
        auto where = [&] { return name + ":" + std::to_string(n) + ": "; };
        size_t first = raw.find_first_not_of(" \t\r");
        // With \r in the set, the empty lines of a file with CRLF endings count as blank, as
        // getline leaves that character in place. A comment may be indented.
        if (first == std::string::npos || raw[first] == '#') continue;  // blank lines and comments
        // The comma form used from here on stores the message first and then returns false.
        if (raw.find('\0') != std::string::npos) return error = where() + "a NUL byte (a script is text)", false;
        Json j;
        if (std::string why; !ParseJson(raw, j, &why)) {
            // One line: its column is all the place there is to name.
            if (why.rfind("line 1, ", 0) == 0) why.erase(0, 8);
            error = where() + "not valid JSON (" + why + ")";
            return false;
        }
        if (!j.is_object()) return error = where() + "expected a JSON object", false;
        if (!j.contains("t") || !j["t"].is_number() || j["t"].get<double>() < 0)
            return error = where() + "\"t\" must be a number of seconds, 0 or more", false;
        if (!j.contains("do") || !j["do"].is_string())
            return error = where() + "\"do\" must name a command", false;
        std::string cmd = j["do"].get<std::string>();
        bool known = false;
        for (const char* c : kCommands)
            known |= cmd == c;
        if (!known)
            return error =
                       where() + "unknown command \"" + Clip(cmd) +
                           "\" (axes, press, pointer, key, call, move, probe, activate, world)",
                   false;
        if (std::string why = CheckArgs(cmd, j); !why.empty())
            return error = where() + cmd + ": " + why, false;
        double t = j["t"].get<double>();
        // Equal times are fine, and such lines run in file order within one frame. ScriptSystem
        // only ever looks at the next line, so a line for 1 s placed after one for 2 s would not
        // run until 2 s.
        if (t < lastT) return error = where() + "times must not go backwards", false;
        lastT = t;
        // The whole object is kept as the arguments, "t" and "do" included. The line number goes
        // along so that a failure during the run can still name its place.
        out.push_back({n, t, cmd, std::move(j)});
    }
    return true;
}

// The path doubles as the script's name, so messages from the parser begin with it.
bool ParseScript(const std::string& path, std::vector<ScriptLine>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) return error = path + ": cannot be opened", false;
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScriptText(ss.str(), path, out, error);
}

// Expects a line that came through ParseScriptText, as it reads arguments without testing their
// types again. Commands that work without a path are dealt with first; from the lookup of `path`
// onwards the rest share one object search. When this returns false, ScriptSystem logs the error
// and the run ends with status 1.
bool RunScriptLine(World& world, const ScriptLine& line, std::string& error) {
    const Json& a = line.args;
    if (line.command == "axes") {
        // An unset hook means that no facility has taken on this input, so it is tested before the
        // call and reported as an error of the line.
        if (!Automation::Axes()) return error = "this build has no input facility for axes", false;
        Automation::Axes()(a["horizontal"].get<float>(), a["vertical"].get<float>());
        return true;
    }
    if (line.command == "pointer") {
        if (!Automation::Pointer()) return error = "this build has no input facility for pointers", false;
        Automation::Pointer()(a["phase"] == "down", {a["x"].get<float>(), a["y"].get<float>()});
        return true;
    }
    if (line.command == "key") {
        const std::string phase = a.contains("phase") ? a["phase"].get<std::string>() : "";
        // A tap goes down and up in one frame, which reads as a press of that frame.
        if (a.contains("gamepad")) {
            const std::string button = a["gamepad"].get<std::string>();
            // Without a phase both conditions hold, giving the tap. "down" skips the release, so
            // the button stays held until a later line with "up", which in turn skips the press.
            if (phase != "up") Input::SetGamepadButton(button, true);
            if (phase != "down") Input::SetGamepadButton(button, false);
            return true;
        }
        // Tested after the gamepad branch, which goes straight to Input and therefore works
        // without a key hook.
        if (!Automation::Key()) return error = "this build has no input facility for keys", false;
        const std::string key = a["key"].get<std::string>();
        if (phase != "up") Automation::Key()(key, true);
        if (phase != "down") Automation::Key()(key, false);
        return true;
    }
    if (line.command == "world") {
        Trace::Emit("world", DescribeWorld(world));
        return true;
    }
    if (line.command == "probe" && !a.contains("path")) {
        const std::string type = a["component"].get<std::string>();
        const TypeInfo* info = Registry::Find(type);
        // An unregistered type is an error, but a known type that no active object carries is not:
        // the line then succeeds without writing a record.
        if (!info) return error = "no component type " + type, false;
        std::vector<GameObject*> carriers;
        for (GameObject* root : world.Roots())
            CollectCarriers(*root, *info, carriers);
        for (GameObject* go : carriers)
            EmitProbe(*go, type);
        return true;
    }
    const std::string path = a["path"].get<std::string>();
    // Probes and switches reach inactive objects too, by their path from the root; the other
    // commands act on what a player could reach.
    const bool anyObject = line.command == "probe" || line.command == "activate";
    GameObject* go = world.Find(path);
    // Without this second search, a script could not switch an object back on after switching it
    // off, nor probe it meanwhile.
    if (!go && anyObject) go = world.FindByPath(path, true);
    if (!go) return error = (anyObject ? "no object \"" : "no active object \"") + path + "\"", false;
    if (line.command == "press") {
        if (!Automation::Press()) return error = "this build has no UI facility to press buttons", false;
        std::string why;
        if (!Automation::Press()(*go, why)) return error = path + ": " + why, false;
        return true;
    }
    if (line.command == "call") {
        std::string type = a["component"].get<std::string>();
        Component* c = go->GetComponentByTypeName(type);
        if (!c) return error = path + " has no component " + type, false;
        // The search runs on the component's own type, and it finds methods that were registered
        // by name, as Greeter does with Greet in its Bind.
        const TypeInfo::Method* m = c->type()->FindMethod(a["method"].get<std::string>());
        if (!m) return error = type + " has no method " + a["method"].get<std::string>(), false;
        Value arg = a.contains("arg") ? ToValue(a["arg"]) : Value{};
        // A false result means the value did not suit the method, so the message describes the
        // value that was passed.
        if (!CallMethod(c, m->name, arg))
            return error = type + "." + m->name + " did not accept " + arg.Describe(), false;
        return true;
    }
    if (line.command == "move") {
        // Position and rotation are applied separately, so a line that gives one of them does not
        // set the other.
        if (a.contains("position")) {
            auto& p = a["position"];
            go->transform()->SetPosition({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
        }
        if (a.contains("rotation")) {
            auto& r = a["rotation"];
            go->transform()->SetEulerAngles({r[0].get<float>(), r[1].get<float>(), r[2].get<float>()});
        }
        return true;
    }
    if (line.command == "activate") {
        go->SetActive(a["active"].get<bool>());
        return true;
    }
    if (line.command == "probe") {
        const std::string type = a.contains("component") ? a["component"].get<std::string>() : "";
        // ProbeFields needs the named component to be present, so a missing one has to be caught
        // before EmitProbe is called.
        if (!type.empty() && !go->GetComponentByTypeName(type))
            return error = go->Path() + " has no component " + type, false;
        EmitProbe(*go, type);
        return true;
    }
    // A command that is listed in kCommands but has no branch above ends up here, provided that
    // its path names an object.
    return error = "unknown command " + line.command, false;
}

}  // namespace bf
