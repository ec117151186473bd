// Lines for developers, drawn for one frame: any code may queue one while the developer switch is
// on (F4 in the runner), the window's renderer draws the frame's lines over the scene of the main
// view, and the next frame starts with none. Headless runs keep the frame's lines all the same, so
// tests can read what would be drawn.
#pragma once
#include <span>

#include "platform/core/math.h"

namespace bf {

struct DebugLine {
    Vector3 from{0, 0, 0};
    Vector3 to{0, 0, 0};
    Color color = Color::White();
    bool operator==(const DebugLine&) const = default;
};

class DebugDraw {
public:
    // The developer switch. While it is off nothing is queued, and code that works out what to
    // draw should ask it first.
    static bool enabled;

    // Queues a line for the current frame (world coordinates); ignored while the switch is off.
    // The list keeps its storage from frame to frame, so steady drawing takes no heap memory.
    static void DrawLine(const Vector3& from, const Vector3& to, const Color& color);
    // The lines queued during the current frame (Time::frameCount), in the order they came;
    // none while the switch is off.
    static std::span<const DebugLine> Lines();

    // Switch off, nothing queued: a fresh process.
    static void Reset();
};

}  // namespace bf
