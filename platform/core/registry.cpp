/*
 * Stores the descriptions of registered types and uses them to find members, call methods by name
 * and turn components and records into JSON and back. Registration fills one process-wide store;
 * lookups return pointers into it, and a walk over a type's bases goes back through the store at
 * each link, so a base must be registered for its members to be found. Bad data is reported by
 * throwing DataError with the place taken from ReadContext. References take two steps: ResolveRef
 * queues a fixup, and RunFixups runs it later.
 */
#include "platform/core/registry.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/core/engine_access.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace bf {

namespace {
// The vector owns the descriptions and the name and type maps hold plain pointers to them. Each
// description has its own heap block, so growth of the vector leaves those pointers, and the ones
// given to callers, valid.
struct RegistryData {
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::unordered_map<std::string, TypeInfo*> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::unordered_map<std::type_index, EnumTable> enums;
};
// Built on the first call, so registration during static initialisation of another source file
// finds it ready.
RegistryData& Data() {
    static RegistryData d;
    return d;
}
}  // namespace

// Keeps the address of an existing description, so TypeInfo pointers taken earlier stay good, but
// pointers to its old fields and methods do not survive the clearing. The name passed for a type
// that is already known is ignored.
TypeInfo& Registry::Emplace(std::type_index t, std::string name) {
    auto& d = Data();
    if (auto it = d.byType.find(t); it != d.byType.end()) {
        // Registering twice (several suites, several runs) replaces the description.
        TypeInfo& info = *it->second;
        info.fields.clear();
        info.methods.clear();
        info.routines.clear();
        info.getters.clear();
        return info;
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->cppType = t;
    TypeInfo* raw = info.get();
    d.types.push_back(std::move(info));
    d.byName[name] = raw;
    d.byType[t] = raw;
    return *raw;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& d = Data();
    auto it = d.byName.find(std::string(name));
    return it == d.byName.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Of(std::type_index t) {
    auto& d = Data();
    auto it = d.byType.find(t);
    return it == d.byType.end() ? nullptr : it->second;
}

// A type that GivenType returns wins over the C++ class. Otherwise typeid on the dereferenced
// pointer gives the object's dynamic class, and just that class is looked up, without trying its
// bases.
const TypeInfo* Registry::OfComponent(const Component* c) {
    if (!c) return nullptr;
    if (const TypeInfo* given = EngineAccess::GivenType(*c)) return given;
    return Of(typeid(*c));
}

std::vector<const TypeInfo*> Registry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& t : Data().types)
        out.push_back(t.get());
    return out;
}

// A base of typeid(void) means the type has none. A base that is named but not registered also
// gives null, which ends a walk up the chain at that point.
const TypeInfo* TypeInfo::base() const {
    return baseType == typeid(void) ? nullptr : Registry::Of(baseType);
}

// Comparing addresses is enough because the store keeps one description per C++ type. A type
// counts as being itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t == &other) return true;
    return false;
}

namespace {
// Looks through a type and its bases for the first entry of a member list with this name.
template <class E>
const E* FindInChain(const TypeInfo* t, std::vector<E> TypeInfo::*list, std::string_view n) {
    // The walk starts at the type itself, so a member of a derived type hides one of the same name
    // in a base.
    for (; t; t = t->base())
        for (auto& e : t->*list)
            if (e.name == n) return &e;
    return nullptr;
}
// Every entry of a member list of a type and its bases, bases first.
template <class E>
std::vector<const E*> CollectChain(const TypeInfo* t, std::vector<E> TypeInfo::*list) {
    // For C derived from B derived from A the chain is C, B, A, and the reversed loop lists A's
    // entries, then B's, then C's. A name used at two levels appears twice; when the entries are
    // written into a JSON object, the derived one comes later and wins.
    std::vector<const TypeInfo*> chain;
    for (; t; t = t->base()) chain.push_back(t);
    std::vector<const E*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& e : (*it)->*list) out.push_back(&e);
    return out;
}
}  // namespace

const TypeInfo::Field* TypeInfo::FindField(std::string_view n) const { return FindInChain(this, &TypeInfo::fields, n); }
const TypeInfo::Method* TypeInfo::FindMethod(std::string_view n) const { return FindInChain(this, &TypeInfo::methods, n); }
const TypeInfo::RoutineEntry* TypeInfo::FindRoutine(std::string_view n) const {
    return FindInChain(this, &TypeInfo::routines, n);
}
std::vector<const TypeInfo::Field*> TypeInfo::AllFields() const { return CollectChain(this, &TypeInfo::fields); }
std::vector<const TypeInfo::Getter*> TypeInfo::AllGetters() const { return CollectChain(this, &TypeInfo::getters); }

bool CallMethod(Component* c, std::string_view method, const Value& arg) {
    const TypeInfo* t = c ? c->type() : nullptr;
    const TypeInfo::Method* m = t ? t->FindMethod(method) : nullptr;
    if (!m) {
        Log::Errorf("{} has no method '{}'", t ? t->name : "component", method);
        return false;
    }
    // Set only when the call returns, so one cut short by an exception does not count as a
    // success.
    bool ok = false;
    World::Guard(c, m->name.c_str(), [&] {
        ok = m->call(t->fromComponent ? t->fromComponent(c) : c, arg);
        if (!ok) Log::Errorf("{}.{} cannot take the argument {}", t->name, m->name, arg.Describe());
    });
    return ok;
}

// A null component or one without a type gives an empty object. Getters are written after fields,
// so a getter that shares a field's name replaces its value.
Json DumpComponent(const Component* c) {
    Json out = Json::object();
    const TypeInfo* t = c ? c->type() : nullptr;
    if (!t) return out;
    WriteContext ctx;
    // The cast only fits fromComponent's signature; the result is held as const again, and the
    // writers and getters take it that way.
    const void* self = t->fromComponent ? t->fromComponent(const_cast<Component*>(c)) : c;
    for (const TypeInfo::Field* f : t->AllFields())
        out[f->name] = f->write(self, ctx);
    for (const TypeInfo::Getter* g : t->AllGetters())
        out[g->name] = g->get(self);
    return out;
}

// Text is put in quotes so that a message tells the number 5 from the text "5".
std::string Value::Describe() const {
    struct V {
        std::string operator()(std::monostate) const { return "(none)"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return fmt::format("{}", f); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    };
    return std::visit(V{}, v);
}

// ---- serialisation helpers -------------------------------------------------------------------

std::string ReadContext::Where() const {
    // Names come from the file itself; a long one is cut so that a message stays one short line.
    std::string w = Clip(file, 120);
    if (!objectPath.empty()) w += ": " + Clip(objectPath, 120);
    if (!field.empty()) w += ": " + Clip(field, 80);
    return w;
}

// Does not return, and callers rely on that: they go on to use the value they checked without a
// return of their own.
void ReadContext::Fail(const std::string& what) const {
    throw DataError(Where() + ": " + what);
}

// Runs the fixups from position first on and then drops them, leaving earlier ones queued. With 5
// queued and first at 3, it runs numbers 3 and 4 and keeps 0 to 2.
void ReadContext::RunFixups(size_t first) {
    // Fixups never add fixups; run them in order.
    for (size_t i = first; i < fixups_.size(); ++i)
        fixups_[i]();
    // The min stops resize from adding empty functions when first lies past the end.
    fixups_.resize(std::min(first, fixups_.size()));
}

namespace serialize_detail {

void AddEnum(std::type_index t, EnumTable table) {
    Data().enums[t] = std::move(table);
}

// Null means the enumeration has no table; ConvertArg then skips its check against the known
// values.
const EnumTable* FindEnum(std::type_index t) {
    auto& e = Data().enums;
    auto it = e.find(t);
    return it == e.end() ? nullptr : &it->second;
}

std::string TypeOfJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "a whole number";
        default:
            return "something else";
    }
}

float ReadFloat(const Json& j, ReadContext& ctx) {
    if (!j.is_number()) ctx.Fail("expected a number, got " + TypeOfJson(j));
    const double d = j.get<double>();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(std::abs(d) <= std::numeric_limits<float>::max()))
        ctx.Fail(Clip(j.dump()) + " is too large for a 32-bit number");
    return static_cast<float>(d);
}

void FailWhole(const Json& j, ReadContext& ctx, const std::string& lo, const std::string& hi) {
    if (!j.is_number()) ctx.Fail("expected a whole number, got " + TypeOfJson(j));
    ctx.Fail("expected a whole number from " + lo + " to " + hi + ", got " + Clip(j.dump()));
}

// Fields missing from the JSON keep the values obj already has, while an unknown key is an error.
// FindField also accepts the fields of base types.
void ReadRecord(std::type_index t, const Json& j, void* obj, ReadContext& ctx) {
    const TypeInfo* info = Registry::Of(t);
    if (!info) ctx.Fail(std::string("record type ") + t.name() + " is not registered");
    if (!j.is_object()) ctx.Fail("expected an object for " + info->name + ", got " + TypeOfJson(j));
    std::string outer = ctx.field;
    for (auto& [k, v] : j.items()) {
        const TypeInfo::Field* f = info->FindField(k);
        // Nested records build a dotted path: key "b" inside field "a" is reported as "a.b". The
        // outer name is put back after the loop so that later messages of the caller name the
        // right field.
        ctx.field = outer.empty() ? k : outer + "." + k;
        if (!f) ctx.Fail("unknown field of " + info->name);
        f->read(obj, v, ctx);
    }
    ctx.field = outer;
}

Json WriteRecord(std::type_index t, const void* obj, WriteContext& ctx) {
    const TypeInfo* info = Registry::Of(t);
    Json o = Json::object();
    if (!info) return o;
    for (const TypeInfo::Field* f : info->AllFields())
        o[f->name] = f->write(obj, ctx);
    return o;
}

// Without a writer in the context the reference becomes the object's path, and comp leaves no
// trace in the output.
Json WriteObjectRef(const GameObject* obj, const Component* comp, WriteContext& ctx) {
    if (ctx.writeRef) return ctx.writeRef(obj, comp);
    return obj->Path();
}

// Checks the form of the reference at once but leaves the lookup to a fixup, so the target need
// not exist yet while this field is being read.
void ResolveRef(const Json& j, ReadContext& ctx, const std::type_info& want,
                std::function<bool(GameObject*, Component*)> assign, bool wantsObject, bool wantsTransform,
                std::function<Component*(GameObject*)> pick) {
    if (!j.is_string() && !j.is_object())
        ctx.Fail("expected a path or null for a reference, got " + TypeOfJson(j));
    // Taken now because the context will have moved on to other fields by the time the fixup runs.
    // The lambda holds copies for the same reason.
    std::string where = ctx.Where();
    // Messages name the registered type, never the C++ one ("(anonymous namespace)::Spinner").
    const TypeInfo* wantType = Registry::Of(want);
    std::string wantName = wantType ? wantType->name : "component this field takes";
    auto resolve = ctx.resolve;
    ctx.Defer([j, where, wantName, resolve, assign = std::move(assign), wantsObject, wantsTransform,
               pick = std::move(pick)] {
        RefTarget target;
        std::string error;
        if (!resolve || !resolve(j, target, error) || !target.object)
            throw DataError(where + ": " +
                            (error.empty() ? "reference " + Clip(j.dump()) + " points at nothing" : error));
        if (wantsObject) {
            assign(target.object, nullptr);
            return;
        }
        Component* c = nullptr;
        // A negative index means that no particular component was named: a transform is taken
        // directly, and for other types pick chooses. An index past the end leaves c null and
        // fails below.
        if (wantsTransform && target.componentIndex < 0) {
            c = target.object->transform();
        } else if (target.componentIndex >= 0 &&
                   target.componentIndex < static_cast<int>(target.object->components().size())) {
            c = target.object->components()[target.componentIndex].get();
        } else if (target.componentIndex < 0) {
            c = pick(target.object);
        }
        if (!c) throw DataError(where + ": " + Clip(target.object->Path(), 120) + " has no " + wantName);
        // A false result from assign means the component exists but is of the wrong type.
        if (!assign(target.object, c)) {
            const TypeInfo* got = c->type();
            throw DataError(where + ": the component there is " + (got ? "a " + got->name : "another type") +
                            ", not a " + wantName);
        }
    });
}

}  // namespace serialize_detail

void Serializer<Color>::Read(const Json& j, Color& out, ReadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Reads two hex digits as 0 to 1: in "#FF8000", hex(1) gives 255/255 = 1, hex(3) gives
        // 128/255, about 0.502, and hex(5) gives 0.
        auto hex = [&](size_t at) {
            return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
        };
        // Has to pass before hex runs, since stoi would throw its own exception on a non-digit or
        // stop early at one.
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!ok) ctx.Fail("expected a colour like \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
        out = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
        return;
    }
    // Array components are taken as they stand, without clamping, so they may lie outside 0 to 1,
    // unlike the hex form. A missing alpha means opaque in both forms.
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        ctx.Fail("expected a colour [r, g, b] or [r, g, b, a], got " + serialize_detail::TypeOfJson(j));
    out.r = serialize_detail::ReadFloat(j[0], ctx);
    out.g = serialize_detail::ReadFloat(j[1], ctx);
    out.b = serialize_detail::ReadFloat(j[2], ctx);
    out.a = j.size() == 4 ? serialize_detail::ReadFloat(j[3], ctx) : 1.0f;
}

}  // namespace bf
