#include "platform/render/debug_draw.h"

#include <cstdint>
#include <vector>

#include "platform/core/time.h"

namespace bf {

bool DebugDraw::enabled = false;

namespace {
struct Queue {
    std::vector<DebugLine> lines;
    // The frame the lines belong to: a line queued in a later frame drops them first, so nothing
    // has to clear the list at a frame's start.
    int64_t frame = -1;
};

Queue& Q() {
    static Queue q;
    return q;
}
}  // namespace

void DebugDraw::DrawLine(const Vector3& from, const Vector3& to, const Color& color) {
    if (!enabled) return;
    Queue& q = Q();
    if (q.frame != Time::frameCount) {
        q.lines.clear();
        q.frame = Time::frameCount;
    }
    q.lines.push_back({from, to, color});
}

std::span<const DebugLine> DebugDraw::Lines() {
    const Queue& q = Q();
    if (!enabled || q.frame != Time::frameCount) return {};
    return q.lines;
}

void DebugDraw::Reset() {
    enabled = false;
    Q().lines.clear();
    Q().frame = -1;
}

}  // namespace bf
