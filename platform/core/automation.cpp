/*
 * Holds the current axes, press, pointer and key handlers in file-local globals; each setter
 * replaces one, and the matching getter returns a reference to it, through which a later
 * replacement is seen too.
 */
#include "platform/core/automation.h"

namespace bf::Automation {
namespace {
AxesHandler g_axes;
PressHandler g_press;
PointerHandler g_pointer;
KeyHandler g_key;
}  // namespace
void SetAxesHandler(AxesHandler h) {
    g_axes = std::move(h);
}
void SetPressHandler(PressHandler h) {
    g_press = std::move(h);
}
void SetPointerHandler(PointerHandler h) {
    g_pointer = std::move(h);
}
void SetKeyHandler(KeyHandler h) {
    g_key = std::move(h);
}
const AxesHandler& Axes() {
    return g_axes;
}
const PressHandler& Press() {
    return g_press;
}
const PointerHandler& Pointer() {
    return g_pointer;
}
const KeyHandler& Key() {
    return g_key;
}
}  // namespace bf::Automation
