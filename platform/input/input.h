// Input: the named axes "Horizontal" and "Vertical", the keyboard, and the primary pointer, fed by
// the backends (desktop keyboard, mouse, touch, gamepad) and by the runner's script, plus the
// on-screen virtual joystick and keyboard shortcuts for buttons.
//
// Axes merge their sources per axis: of the virtual joysticks, the gamepad stick, the keyboard
// (WASD and the arrow keys, -1, 0 or 1) and the script's axes, the value with the largest
// magnitude wins; on a tie the earlier source in that order wins. The gamepad and the keyboard
// stand in for the on-screen joystick: where a scene has one, they count only while a press on its
// pad could reach it (no panel or overlay over it).
//
// Everything fed arrives in order at the next input step, the first thing of a frame: the
// edges of the previous frame are cleared, key and pointer changes are applied, and each pointer
// change is handed to the scene's EventSystem. A press and release within one frame therefore
// reads as both "down" and "up" in that frame and still clicks.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bf {

class Input {
public:
    // "Horizontal" (right positive) or "Vertical" (up/forward positive), -1..1.
    static float GetAxis(std::string_view axis);
    // Keys by name, case-insensitive ("w", "left", "space", "escape"): held, pressed this frame,
    // released this frame.
    static bool GetKey(std::string_view key);
    static bool GetKeyDown(std::string_view key);
    static bool GetKeyUp(std::string_view key);
    // The primary pointer (button 0: left mouse button or the first touch): held, pressed this
    // frame, released this frame. Other buttons read false.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Gamepad buttons by name ("a", "start", "dpup"): pressed this frame.
    static bool GetGamepadButtonDown(std::string_view button);
    // Where the primary pointer is (or was last), in reference pixels.
    static Vector2 mousePosition;

    // Feeding, for backends and the script (positions in reference pixels).
    static void SetKey(std::string_view key, bool down);
    static void SetGamepadAxis(std::string_view axis, float value);
    // A gamepad button also holds the key of the action it stands for in the key bindings, so
    // everything that answers that key answers the button.
    static void SetGamepadButton(std::string_view button, bool down);
    static void SetScriptAxes(float horizontal, float vertical);
    static void PointerDown(Vector2 position);
    static void PointerMove(Vector2 position);
    static void PointerUp(Vector2 position);

    // The next key or gamepad button that goes down goes to `handler` (`gamepad` true for a
    // button) and to nothing else: no shortcut, no held key. For choosing a new key. One capture at
    // a time; a new one replaces it.
    using CaptureHandler = std::function<void(const std::string& name, bool gamepad)>;
    static void CaptureNextPress(CaptureHandler handler);
    static void CancelCapture();
    static bool Capturing();

    // Puts the input step into `world`'s frame. Add it before systems that read input.
    static void Attach(World& world);
    // Forgets every key, axis, pointer state and queued change (tests, a restarted runner).
    static void Reset();
};

// An on-screen joystick: its own RectTransform is the pad. Pressing the pad and dragging moves
// the knob toward the pointer, at most `handleRange` pad radii (half the pad's smaller side) from
// the centre, and sets the axes to the knob's offset over that distance; releasing the pointer
// anywhere recentres the knob and zeroes the axes.
class VirtualJoystick : public Behaviour,
                        public IPointerDownHandler,
                        public IDragHandler,
                        public IPointerUpHandler {
public:
    Ref<RectTransform> knob;
    float handleRange = 1;
    float deadZone = 0;  // axis vectors shorter than this read as zero

    // x = Horizontal, y = Vertical.
    Vector2 axes() const { return axes_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

    static void Bind(TypeBuilder<VirtualJoystick>& t);

private:
    void MoveTo(Vector2 reference);
    void Recenter();
    Vector2 axes_{0, 0};
    Vector2 knobRest_{0, 0};
    bool dragging_ = false;
};

// Presses a button when a key goes down, as a click would (only when it can take clicks). The key
// is the key bindings' key of `action`, or `key` itself where no action is named.
class KeyShortcut : public Behaviour {
public:
    std::string key;
    std::string action;
    Ref<Button> button;  // null: the Button on this object

    const std::string& keyNow() const;

    void OnEnable() override;
    void OnDisable() override;

    static void Bind(TypeBuilder<KeyShortcut>& t);
};

// Holds a slider at an end while a key is held, as a finger pushing it there would: `upKey` to the
// maximum, `downKey` to the minimum; letting go (or holding both) springs it back to the middle,
// and so does a panel that comes over it (no finger could reach it there).
// Only keys move it, so between holds the pointer keeps the slider.
class KeyHoldSlider : public Behaviour {
public:
    Ref<Slider> slider;  // null: the Slider on this object
    std::string upKey = "R";
    std::string downKey = "F";
    // Where named, the key bindings' keys of these actions instead of upKey and downKey.
    std::string upAction;
    std::string downAction;

    void Update() override;

    static void Bind(TypeBuilder<KeyHoldSlider>& t);

private:
    bool holding_ = false;
};

// Moves between a panel's controls with the keyboard or a gamepad, for players without a mouse
// or a finger: the arrow keys (or the gamepad's pad) move the focus through `controls` in order,
// left and right move a focused slider by a tenth of its range, and Enter (or the gamepad's A)
// presses a focused button. The control in focus shows in `focusColor`. Only while a click could
// reach the panel (nothing over it) and no new key is being chosen.
class ControlNavigator : public Behaviour {
public:
    std::vector<Ref<Selectable>> controls;
    Color focusColor{1.0f, 0.8f, 0.25f, 1.0f};

    // -1: none.
    int focused() const { return focus_; }
    void Focus(int index);
    // Controls made by code join the order at its end.
    void Add(Selectable* control);
    void Move(int step);
    // Presses the focused button; `direction` -1 or 1 moves the focused slider instead.
    void Use(int direction = 0);

    void Update() override;
    void OnDisable() override;

    static void Bind(TypeBuilder<ControlNavigator>& t);

private:
    void Untint();
    int focus_ = -1;
    Ref<Image> tinted_;
    Color untinted_ = Color::White();
};

// Registers the input types (and the UI types they build on) and installs the script's axes and
// pointer. Safe to call more than once.
void RegisterInputTypes();

}  // namespace bf
