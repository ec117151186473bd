// The one table of the keys and gamepad buttons that act: every keyboard shortcut of the game and
// of the runner, and which action each gamepad button stands for. Components name an action
// ("Pause", "Attack"); the table says which key does it now, so a key the player changes takes
// effect at the next key press. The actions and their default keys are data
// (assets/key_bindings.json); the player's own keys come from the preferences.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"

namespace bf {

struct KeyBinding {
    std::string action;   // what components name: "Jump"
    std::string label;    // what the player reads: "Jump"
    std::string key;      // key name as the keyboard labels it ("Space", "Left Shift"); may be empty
    std::string gamepad;  // gamepad button ("a", "start", "dpup"); may be empty
    std::string defaultKey;
    std::string defaultGamepad;
};

class KeyBindings {
public:
    // The actions from data: [{"action": "Jump", "label": "Jump", "key": "Space", "gamepad": "a"}].
    // Each action and each non-empty key and gamepad button once at most. False with the reason
    // (the table is then left as it was).
    static bool Load(const Json& table, std::string* error);
    // Loads assets/key_bindings.json from the asset folders (done by itself at the first question).
    static bool LoadDefault(std::string* error);

    static const std::vector<KeyBinding>& All();
    static const KeyBinding* Find(std::string_view action);
    // The key of an action, empty when the action is unknown or has none.
    static const std::string& KeyOf(std::string_view action);
    // Whether `key` (any case) is the key of `action` now.
    static bool Is(std::string_view action, std::string_view key);
    // The action a gamepad button stands for, or null.
    static const KeyBinding* ForGamepad(std::string_view button);

    // Gives `action` a new key (or gamepad button). Refused, with a message for the player in
    // `why`, when another action has it already, when the key is kept for moving between controls
    // or when the action is unknown. Giving an action the key it has is accepted.
    static bool SetKey(std::string_view action, std::string_view key, std::string* why);
    static bool SetGamepad(std::string_view action, std::string_view button, std::string* why);
    static void ResetToDefaults();
    // The defaults, then the keys and buttons of the players' preferences (objects of action →
    // name). Actions not in the table are passed over; a name refused (already taken, kept for
    // moving between controls, not a text) leaves that action its default when that is free,
    // else none, and gives one line naming it ("keys.Jump: J is already used for Attack").
    static std::vector<std::string> Apply(const Json& keys, const Json& gamepad);

    // Counts every change (keys set, defaults back, table loaded), so views know when to refresh.
    static unsigned Revision();
    // Forgets the table; the next question reads the default one again (tests).
    static void Reset();
};

namespace Keys {
// Arrows and Enter move between the controls of a panel; they cannot be given to an action.
bool IsNavigationKey(std::string_view key);
bool Equal(std::string_view a, std::string_view b);
}  // namespace Keys

}  // namespace bf
