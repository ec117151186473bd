/*
 * Keeps one process-wide table that pairs each action with a key and a gamepad button, and answers
 * lookups in both directions. The first question asked through S() reads the default table from
 * the assets; Load checks a table in full before it replaces the current one. Single changes go
 * through Assign, which refuses clashes, while Apply lays a player's whole set of choices over the
 * defaults. Changes raise a revision counter that views can compare with the number they last saw.
 */
#include "platform/input/key_bindings.h"

#include <cctype>

#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace bf {

namespace {

struct State {
    std::vector<KeyBinding> table;
    unsigned revision = 0;
    bool loaded = false;
};

// Gives the state without triggering a load. Load, Reset and Revision use it, so that supplying a
// table, forgetting it or reading the counter doesn't first read the default file.
State& Raw() {
    static State s;
    return s;
}

// The table from the asset folders, read when first asked for, so every run and every scene test
// answers the default keys without setting anything up.
State& S() {
    State& s = Raw();
    if (!s.loaded) {
        // Set before the attempt, so a failed load is logged once and not retried at every
        // question; the table then stays empty until Load succeeds or Reset clears the flag.
        s.loaded = true;
        std::string error;
        if (!KeyBindings::LoadDefault(&error))
            Log::Errorf("Key bindings: {}; no shortcut answers a key", error);
    }
    return s;
}

// A static string, because KeyOf returns a reference that must outlive the call.
const std::string& Empty() {
    static const std::string empty;
    return empty;
}

// The pointer leads into the table's vector, so it must not be kept across Load or Reset, which
// replace or clear the entries.
KeyBinding* FindMutable(std::string_view action) {
    for (KeyBinding& b : S().table)
        if (b.action == action) return &b;
    return nullptr;
}

// The action other than `except` that already has `value` in the column `member`.
const KeyBinding* Holder(std::string KeyBinding::*member, std::string_view value, std::string_view except) {
    for (const KeyBinding& b : S().table)
        if (b.action != except && Keys::Equal(b.*member, value)) return &b;
    return nullptr;
}

// `member` picks the column, key or gamepad, so both share one set of checks. All checks come
// before the write: a refusal leaves the binding and the revision as they were.
bool Assign(std::string KeyBinding::*member, std::string_view action, std::string_view value,
            const char* what, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    KeyBinding* b = FindMutable(action);
    if (!b) return fail("There is no action \"" + std::string(action) + "\"");
    if (value.empty()) return fail(std::string("No ") + what + " was pressed");
    if (member == &KeyBinding::key && Keys::IsNavigationKey(value))
        return fail(std::string(value) + " is kept for moving between controls");
    // Holder skips `action` itself, so giving an action the key it already has passes, and still
    // raises the revision.
    if (const KeyBinding* other = Holder(member, value, action))
        return fail(std::string(value) + " is already used for " + other->label);
    b->*member = std::string(value);
    ++S().revision;
    return true;
}

std::string Text(const Json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

namespace Keys {

bool Equal(std::string_view a, std::string_view b) {
    // Two empty names count as different. Actions without a key therefore never clash with each
    // other, and an empty key matches no action.
    if (a.size() != b.size() || a.empty()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsNavigationKey(std::string_view key) {
    for (std::string_view k : {"Up", "Down", "Left", "Right", "Return"})
        if (Equal(key, k)) return true;
    return false;
}

}  // namespace Keys

bool KeyBindings::Load(const Json& table, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    if (!table.is_array()) return fail("the key bindings are not a list");
    // Entries collect here and reach the shared state only after the last check, so a failure
    // midway leaves the old table in force.
    std::vector<KeyBinding> loaded;
    for (size_t i = 0; i < table.size(); ++i) {
        const Json& e = table[i];
        const std::string where = "key binding " + std::to_string(i + 1);
        if (!e.is_object()) return fail(where + " is not an object");
        for (const auto& [k, v] : e.items()) {
            if (k != "action" && k != "label" && k != "key" && k != "gamepad")
                return fail(where + " has the unknown key \"" + k + "\"");
            if (!v.is_string()) return fail(where + ": \"" + k + "\" is not a text");
        }
        KeyBinding b;
        b.action = Text(e, "action");
        b.label = Text(e, "label");
        b.key = b.defaultKey = Text(e, "key");
        b.gamepad = b.defaultGamepad = Text(e, "gamepad");
        if (b.action.empty()) return fail(where + " has no action");
        if (b.label.empty()) b.label = b.action;
        // Comparing with the earlier entries alone covers each pair once. Action names must match
        // exactly to count as duplicates, whereas keys and buttons clash regardless of case.
        for (const KeyBinding& o : loaded) {
            if (o.action == b.action) return fail("the action \"" + b.action + "\" is listed twice");
            if (Keys::Equal(o.key, b.key))
                return fail("the key " + b.key + " is given to " + o.action + " and " + b.action);
            if (Keys::Equal(o.gamepad, b.gamepad))
                return fail("the gamepad button " + b.gamepad + " is given to " + o.action + " and " +
                            b.action);
        }
        loaded.push_back(std::move(b));
    }
    State& s = Raw();
    // Marks the table as present, so a later question doesn't load the default over one supplied
    // directly.
    s.loaded = true;
    s.table = std::move(loaded);
    ++s.revision;
    return true;
}

bool KeyBindings::LoadDefault(std::string* error) {
    auto file = Assets::Find("key_bindings.json");
    if (!file) {
        if (error) *error = "key_bindings.json not found in the asset folders";
        return false;
    }
    auto text = Assets::ReadText(*file, error);
    if (!text) return false;
    Json j;
    std::string why;
    if (!ParseJson(*text, j, &why) || !Load(j, &why)) {
        if (error) *error = file->filename().string() + ": " + why;
        return false;
    }
    return true;
}

const std::vector<KeyBinding>& KeyBindings::All() {
    return S().table;
}

const KeyBinding* KeyBindings::Find(std::string_view action) {
    return FindMutable(action);
}

const std::string& KeyBindings::KeyOf(std::string_view action) {
    const KeyBinding* b = Find(action);
    return b ? b->key : Empty();
}

bool KeyBindings::Is(std::string_view action, std::string_view key) {
    return Keys::Equal(KeyOf(action), key);
}

const KeyBinding* KeyBindings::ForGamepad(std::string_view button) {
    for (const KeyBinding& b : S().table)
        if (Keys::Equal(b.gamepad, button)) return &b;
    return nullptr;
}

bool KeyBindings::SetKey(std::string_view action, std::string_view key, std::string* why) {
    return Assign(&KeyBinding::key, action, key, "key", why);
}

bool KeyBindings::SetGamepad(std::string_view action, std::string_view button, std::string* why) {
    return Assign(&KeyBinding::gamepad, action, button, "gamepad button", why);
}

// Copies back the defaults remembered at load, without reading the file again. No clash check is
// needed, as Load has already refused duplicate defaults.
void KeyBindings::ResetToDefaults() {
    for (KeyBinding& b : S().table) {
        b.key = b.defaultKey;
        b.gamepad = b.defaultGamepad;
    }
    ++S().revision;
}

// Works in three passes: defaults back, named actions cleared, then names assigned one by one.
// With Jump on Space and Attack on J, choices of J for Jump and Space for Attack both succeed,
// because both keys are free by the time Assign looks; without the clearing, Jump would be refused
// J while Attack still held it.
std::vector<std::string> KeyBindings::Apply(const Json& keys, const Json& gamepad) {
    std::vector<std::string> refused;
    ResetToDefaults();
    const std::pair<const Json*, std::string KeyBinding::*> columns[] = {{&keys, &KeyBinding::key},
                                                                         {&gamepad, &KeyBinding::gamepad}};
    // The named ones are freed first, so that two actions may trade keys.
    for (const auto& [names, member] : columns) {
        // A column that isn't an object is passed over, which leaves its defaults in place.
        if (!names->is_object()) continue;
        for (const auto& [action, name] : names->items())
            if (KeyBinding* b = FindMutable(action)) (b->*member).clear();
    }
    for (const auto& [names, member] : columns) {
        if (!names->is_object()) continue;
        const char* column = member == &KeyBinding::key ? "keys." : "gamepad.";
        for (const auto& [action, name] : names->items()) {
            KeyBinding* b = FindMutable(action);
            if (!b) continue;
            // This text stands only when the name isn't a string; otherwise a refusing Assign
            // overwrites it with its own reason.
            std::string why = "not a text";
            if (name.is_string() && Assign(member, action, name.get<std::string>(),
                                           column[0] == 'k' ? "key" : "gamepad button", &why))
                continue;
            const std::string& fallback = member == &KeyBinding::key ? b->defaultKey : b->defaultGamepad;
            // The default may have gone to another action by now. If Attack has taken Space and
            // Jump, whose default is Space, is refused its choice, Jump stays empty so that no two
            // actions share a key.
            if (!Holder(member, fallback, action)) b->*member = fallback;
            refused.push_back(column + action + ": " + why);
        }
    }
    // The clearing and the fallbacks write to the table directly, past Assign, so the change is
    // counted here.
    ++S().revision;
    return refused;
}

unsigned KeyBindings::Revision() {
    return Raw().revision;
}

void KeyBindings::Reset() {
    State& s = Raw();
    s.table.clear();
    s.loaded = false;
    // The counter goes on rising instead of returning to zero, so a view holding an earlier number
    // still notices the change.
    ++s.revision;
}

}  // namespace bf
