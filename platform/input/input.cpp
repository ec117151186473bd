// Device state, the input step of the frame, keyboard shortcuts and the script's input.
#include "platform/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "platform/core/automation.h"
#include "platform/core/log.h"
#include "platform/input/key_bindings.h"

namespace bf {

Vector2 Input::mousePosition{0, 0};

namespace {
enum class ChangeKind { Key, GamepadButton, PointerDown, PointerMove, PointerUp };
struct Change {
    ChangeKind kind;
    std::string key;  // lower case
    bool down = false;
    Vector2 position{0, 0};
    std::string name;  // as the device named it, for a capture ("Left Shift")
};

// A handful of key names. Cleared, it keeps its storage, and names as short as keys' are kept
// inside their strings, so a frame that presses or releases keys allocates nothing.
class KeySet {
public:
    bool contains(std::string_view key) const {
        return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    }
    bool insert(const std::string& key) {
        if (contains(key)) return false;
        keys_.push_back(key);
        return true;
    }
    bool erase(std::string_view key) {
        auto it = std::find(keys_.begin(), keys_.end(), key);
        if (it == keys_.end()) return false;
        *it = std::move(keys_.back());
        keys_.pop_back();
        return true;
    }
    bool empty() const { return keys_.empty(); }
    void clear() { keys_.clear(); }

private:
    std::vector<std::string> keys_;
};

struct State {
    std::vector<Change> queue;
    KeySet held, pressed, released;
    bool pointerHeld = false, pointerPressed = false, pointerReleased = false;
    Vector2 gamepad{0, 0};
    Vector2 script{0, 0};
    std::set<std::string, std::less<>> warnedAxes;
    KeySet padPressed;
    // The key each held gamepad button holds, so its release lets go of that key even when the
    // action has been given another key meanwhile.
    std::vector<std::pair<std::string, std::string>> padKeys;
    Input::CaptureHandler capture;
};

State& S() {
    static State s;
    return s;
}

// Live components by weak handle: a world torn down in a test leaves no dangling entries.
std::vector<Ref<VirtualJoystick>>& Joysticks() {
    static std::vector<Ref<VirtualJoystick>> list;
    return list;
}
std::vector<Ref<KeyShortcut>>& Shortcuts() {
    static std::vector<Ref<KeyShortcut>> list;
    return list;
}

template <class T>
void Forget(std::vector<Ref<T>>& list, const T* which) {
    std::erase_if(list, [which](const Ref<T>& r) { return !r || r.get() == which; });
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// -1, 0 or 1 for "Horizontal", "Vertical"; -1 when the axis is not known (logged once per name).
int AxisIndex(std::string_view axis) {
    if (axis == "Horizontal") return 0;
    if (axis == "Vertical") return 1;
    if (S().warnedAxes.emplace(axis).second)
        Log::Errorf("Unknown input axis \"{}\": the axes are \"Horizontal\" and \"Vertical\"", axis);
    return -1;
}

float Sanitize(float v) {
    return std::isfinite(v) ? Mathf::Clamp(v, -1.0f, 1.0f) : 0.0f;
}

// The steering keys are the key bindings' (WASD unless the player chose others), with the arrow
// keys beside them.
float KeyboardAxis(int index) {
    auto held = [](const char* action, const char* fallback, const char* arrow) {
        const KeyBinding* b = KeyBindings::Find(action);
        const std::string_view key = b ? std::string_view(b->key) : std::string_view(fallback);
        return (!key.empty() && Input::GetKey(key)) || Input::GetKey(arrow);
    };
    if (index == 0)
        return (held("SwimRight", "d", "right") ? 1.0f : 0.0f) - (held("SwimLeft", "a", "left") ? 1.0f : 0.0f);
    return (held("SwimForward", "w", "up") ? 1.0f : 0.0f) - (held("SwimBack", "s", "down") ? 1.0f : 0.0f);
}

// The keyboard and the gamepad stand in for the on-screen joystick: in a scene that has one they
// steer only while a press on its pad could reach it, as a finger could (no overlay over it).
bool StandInsReachAJoystick() {
    bool any = false;
    for (const Ref<VirtualJoystick>& j : Joysticks()) {
        if (!j || !j->isActiveAndEnabled()) continue;
        any = true;
        if (UI::ClickReaches(*j->gameObject())) return true;
    }
    return !any;
}

void Queue(Change c) {
    S().queue.push_back(std::move(c));
}

void ApplyPointer(const Change& c) {
    State& s = S();
    Input::mousePosition = c.position;
    EventSystem* es = EventSystem::current();
    // A second press without a release, or a release without a press, only moves the pointer.
    ChangeKind kind = c.kind;
    if ((kind == ChangeKind::PointerDown && s.pointerHeld) ||
        (kind == ChangeKind::PointerUp && !s.pointerHeld))
        kind = ChangeKind::PointerMove;
    switch (kind) {
        case ChangeKind::PointerDown:
            s.pointerHeld = s.pointerPressed = true;
            if (es) es->PointerDown(c.position);
            break;
        case ChangeKind::PointerUp:
            s.pointerHeld = false;
            s.pointerReleased = true;
            if (es) es->PointerUp(c.position);
            break;
        default:
            if (es) es->PointerMove(c.position);
            break;
    }
}

// A press taken by a capture reaches nothing else; its release then finds no held key.
bool Captured(const std::string& name, bool gamepad) {
    State& s = S();
    if (!s.capture) return false;
    auto handler = std::move(s.capture);
    s.capture = nullptr;
    handler(name, gamepad);
    return true;
}

void ApplyKey(const Change& c) {
    State& s = S();
    if (c.down && !s.held.contains(c.key) && Captured(c.name.empty() ? c.key : c.name, false)) return;
    if (c.down) {
        if (s.held.insert(c.key)) s.pressed.insert(c.key);
    } else if (s.held.erase(c.key)) {
        s.released.insert(c.key);
    }
}

void ApplyGamepadButton(const Change& c) {
    State& s = S();
    auto held = std::find_if(s.padKeys.begin(), s.padKeys.end(), [&](const auto& p) { return p.first == c.key; });
    if (!c.down) {
        if (held == s.padKeys.end()) return;
        ApplyKey({ChangeKind::Key, held->second, false, {0, 0}, {}});
        s.padKeys.erase(held);
        return;
    }
    if (held != s.padKeys.end()) return;
    if (Captured(c.key, true)) return;
    s.padPressed.insert(c.key);
    const KeyBinding* b = KeyBindings::ForGamepad(c.key);
    if (!b || b->key.empty()) return;
    std::string key = Lower(b->key);
    s.padKeys.emplace_back(c.key, key);
    ApplyKey({ChangeKind::Key, std::move(key), true, {0, 0}, {}});
}

// The button a shortcut presses, or null (logged) when it has none.
Button* TargetOf(KeyShortcut& k) {
    Button* b = k.button ? k.button.get() : k.GetComponent<Button>();
    if (!b) Log::Errorf("KeyShortcut \"{}\" on {} has no Button to press", k.keyNow(), k.gameObject()->Path());
    return b;
}

void PressedNothing(const KeyShortcut& k, const std::string& why) {
    Log::Debug("Key \"" + k.keyNow() + "\" pressed nothing: " + why);
}

// A key press is one click for every button whose shortcut it is and that a click could reach
// when the key went down. All of them are chosen before any is pressed, so a button that a press
// reveals (the pause menu's resume under the pause key) does not take the same key press. The
// list keeps its storage between frames: the dispatch allocates nothing, with or without keys.
void RunShortcuts() {
    if (S().pressed.empty()) return;
    struct Chosen {
        Ref<KeyShortcut> shortcut;
        Ref<Button> button;
    };
    static std::vector<Chosen> chosen;
    chosen.clear();
    for (const Ref<KeyShortcut>& r : Shortcuts()) {
        KeyShortcut* k = r.get();
        if (!k || !k->isActiveAndEnabled()) continue;
        const std::string& key = k->keyNow();
        if (key.empty() || !Input::GetKeyDown(key)) continue;
        Button* b = TargetOf(*k);
        if (!b) continue;
        std::string why;
        if (b->IsInteractable(&why) && UI::ClickReaches(*b->gameObject(), &why))
            chosen.push_back({k, b});
        else
            PressedNothing(*k, why);
    }
    for (const Chosen& c : chosen) {
        // An earlier press of this frame may have switched the shortcut or its button off.
        KeyShortcut* k = c.shortcut.get();
        Button* b = c.button.get();
        if (!k || !b || !k->isActiveAndEnabled()) continue;
        std::string why;
        if (!b->Press(&why)) PressedNothing(*k, why);
    }
}

class InputStep final : public System {
public:
    void Input() override {
        State& s = S();
        s.pressed.clear();
        s.released.clear();
        s.pointerPressed = s.pointerReleased = false;
        s.padPressed.clear();
        // Handlers may feed more input; that waits for the next frame. The two buffers trade
        // places, so neither is allocated again once both have grown.
        changes_.clear();
        changes_.swap(s.queue);
        for (const Change& c : changes_) {
            if (c.kind == ChangeKind::Key) {
                ApplyKey(c);
            } else if (c.kind == ChangeKind::GamepadButton) {
                ApplyGamepadButton(c);
            } else {
                ApplyPointer(c);
            }
        }
        RunShortcuts();
    }

private:
    std::vector<Change> changes_;
};

InputStep g_step;
}  // namespace

// ---- Input -----------------------------------------------------------------------------------

float Input::GetAxis(std::string_view axis) {
    int i = AxisIndex(axis);
    if (i < 0) return 0;
    float best = 0;
    auto consider = [&best](float v) {
        if (std::fabs(v) > std::fabs(best)) best = v;
    };
    auto& joysticks = Joysticks();
    std::erase_if(joysticks, [](const Ref<VirtualJoystick>& r) { return !r; });
    for (auto& j : joysticks)
        if (j->isActiveAndEnabled()) consider(j->axes()[i]);
    // Whether a finger could reach the joystick takes a pass over the whole interface: asked
    // only when a key or the gamepad pushes this axis, so idle frames stay cheap.
    const float pad = S().gamepad[i], keys = KeyboardAxis(i);
    if ((pad != 0 || keys != 0) && StandInsReachAJoystick()) {
        consider(pad);
        consider(keys);
    }
    consider(S().script[i]);
    return Sanitize(best);
}

bool Input::GetKey(std::string_view key) {
    return S().held.contains(Lower(key));
}
bool Input::GetKeyDown(std::string_view key) {
    return S().pressed.contains(Lower(key));
}
bool Input::GetKeyUp(std::string_view key) {
    return S().released.contains(Lower(key));
}

bool Input::GetGamepadButtonDown(std::string_view button) {
    return S().padPressed.contains(Lower(button));
}

bool Input::GetMouseButton(int button) {
    return button == 0 && S().pointerHeld;
}
bool Input::GetMouseButtonDown(int button) {
    return button == 0 && S().pointerPressed;
}
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && S().pointerReleased;
}

void Input::SetKey(std::string_view key, bool down) {
    if (key.empty()) {
        Log::Error("A key change without a key name was ignored");
        return;
    }
    Queue({ChangeKind::Key, Lower(key), down, {0, 0}, std::string(key)});
}

void Input::SetGamepadAxis(std::string_view axis, float value) {
    int i = AxisIndex(axis);
    if (i >= 0) S().gamepad[i] = Sanitize(value);
}

void Input::SetGamepadButton(std::string_view button, bool down) {
    if (button.empty()) return;
    Queue({ChangeKind::GamepadButton, Lower(button), down, {0, 0}, {}});
}

void Input::CaptureNextPress(CaptureHandler handler) {
    S().capture = std::move(handler);
}

void Input::CancelCapture() {
    S().capture = nullptr;
}

bool Input::Capturing() {
    return static_cast<bool>(S().capture);
}

void Input::SetScriptAxes(float horizontal, float vertical) {
    S().script = {Sanitize(horizontal), Sanitize(vertical)};
}

void Input::PointerDown(Vector2 p) {
    Queue({ChangeKind::PointerDown, {}, true, p});
}
void Input::PointerMove(Vector2 p) {
    Queue({ChangeKind::PointerMove, {}, false, p});
}
void Input::PointerUp(Vector2 p) {
    Queue({ChangeKind::PointerUp, {}, false, p});
}

void Input::Attach(World& world) {
    world.AddSystem(&g_step);
}

void Input::Reset() {
    S() = State{};
    mousePosition = {0, 0};
}

// ---- KeyShortcut -----------------------------------------------------------------------------

const std::string& KeyShortcut::keyNow() const {
    return action.empty() ? key : KeyBindings::KeyOf(action);
}

void KeyShortcut::OnEnable() {
    Shortcuts().emplace_back(this);
}

void KeyShortcut::OnDisable() {
    Forget(Shortcuts(), this);
}

void KeyShortcut::Bind(TypeBuilder<KeyShortcut>& t) {
    t.base<Behaviour>()
        .field("key", &KeyShortcut::key)
        .field("action", &KeyShortcut::action)
        .field("button", &KeyShortcut::button);
}

// ---- VirtualJoystick -------------------------------------------------------------------------

void VirtualJoystick::OnEnable() {
    Joysticks().emplace_back(this);
}

void VirtualJoystick::OnDisable() {
    Forget(Joysticks(), this);
    Recenter();
}

void VirtualJoystick::OnPointerDown(const PointerEventData& e) {
    if (!dragging_ && knob) knobRest_ = knob->anchoredPosition;
    dragging_ = true;
    MoveTo(e.position);
}

void VirtualJoystick::OnDrag(const PointerEventData& e) {
    if (dragging_) MoveTo(e.position);
}

void VirtualJoystick::OnPointerUp(const PointerEventData&) {
    Recenter();
}

void VirtualJoystick::MoveTo(Vector2 reference) {
    auto* pad = GetComponent<RectTransform>();
    if (!pad) return;
    Rect r = pad->rect();
    Vector2 offset = pad->WorldToLocalPoint(reference) - r.center();
    float reach = 0.5f * std::min(r.width, r.height) * handleRange;
    if (!(reach > 0) || !std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        axes_ = {0, 0};
        return;
    }
    float length = Magnitude(offset);
    if (length > reach) offset *= reach / length;
    axes_ = offset / reach;
    if (Magnitude(axes_) < deadZone) axes_ = {0, 0};
    if (RectTransform* k = knob.get()) k->anchoredPosition = knobRest_ + offset;
}

void VirtualJoystick::Recenter() {
    if (dragging_)
        if (RectTransform* k = knob.get()) k->anchoredPosition = knobRest_;
    dragging_ = false;
    axes_ = {0, 0};
}

void VirtualJoystick::Bind(TypeBuilder<VirtualJoystick>& t) {
    t.base<Behaviour>()
        .field("knob", &VirtualJoystick::knob)
        .field("handleRange", &VirtualJoystick::handleRange)
        .field("deadZone", &VirtualJoystick::deadZone)
        .getter("axes", &VirtualJoystick::axes);
}

// ---- registration ----------------------------------------------------------------------------

void RegisterInputTypes() {
    RegisterUiTypes();
    Registry::Register<VirtualJoystick>("VirtualJoystick");
    Registry::Register<KeyShortcut>("KeyShortcut");
    Registry::Register<KeyHoldSlider>("KeyHoldSlider");
    Registry::Register<ControlNavigator>("ControlNavigator");
    Automation::SetAxesHandler([](float h, float v) { Input::SetScriptAxes(h, v); });
    Automation::SetPointerHandler(
        [](bool down, Vector2 p) { down ? Input::PointerDown(p) : Input::PointerUp(p); });
    Automation::SetKeyHandler([](const std::string& key, bool down) { Input::SetKey(key, down); });
}

}  // namespace bf
