// How the runner's script reaches the facilities that own input: the input facility installs
// the axes, pointer and key handlers, the UI facility the button press. Without a handler a script
// command that needs it is refused with a clear message.
#pragma once
#include <functional>
#include <string>

#include "platform/core/math.h"

namespace bf {
class GameObject;

namespace Automation {
using AxesHandler = std::function<void(float horizontal, float vertical)>;
// Presses a UI button as a click would; false with the reason when it cannot take clicks.
using PressHandler = std::function<bool(GameObject& button, std::string& why)>;
// A pointer event at a point in reference-canvas pixels (1280x720, origin bottom-left).
using PointerHandler = std::function<void(bool down, Vector2 position)>;
// A key going down or up, by the name the keyboard gives it ("F4", "Space").
using KeyHandler = std::function<void(const std::string& key, bool down)>;

void SetAxesHandler(AxesHandler h);
void SetPressHandler(PressHandler h);
void SetPointerHandler(PointerHandler h);
void SetKeyHandler(KeyHandler h);
const AxesHandler& Axes();
const PressHandler& Press();
const PointerHandler& Pointer();
const KeyHandler& Key();
}  // namespace Automation
}  // namespace bf
