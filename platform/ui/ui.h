// The UI toolkit: canvases of anchored rectangles, images, texts, buttons and sliders, the event
// system that delivers the primary pointer to the topmost raycast target, world-space texts and
// sprites, and the camera. Everything here is data and rules; a renderer draws it from the state
// these components hold, and a headless run works without any display.
//
// One header per family of controls; this one includes them all.
#pragma once
#include "platform/ui/screen.h"
#include "platform/ui/layout.h"
#include "platform/ui/sprite.h"
#include "platform/ui/bindings.h"
#include "platform/ui/graphics.h"
#include "platform/ui/pointer.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/world_space.h"
#include "platform/ui/camera.h"

namespace bf {

// Registers every UI type with its fields and methods (core types first) and installs the
// script's button press. Safe to call more than once.
void RegisterUiTypes();

}  // namespace bf
