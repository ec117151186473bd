// The shape of the dolphin's jump: six designer curves over a normalised time 0..1. The position
// curves are a velocity in the dolphin's own frame, the rotation curves an offset in degrees to
// the Euler angles the jump started with.
#pragma once
#include "platform/animation/curve.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class TransformCurves : public Behaviour {
public:
    float time = 1;
    AnimationCurve position_x;
    AnimationCurve position_y;
    AnimationCurve position_z;
    AnimationCurve rotation_x;
    AnimationCurve rotation_y;
    AnimationCurve rotation_z;

    float Time() const { return time; }
    Vector3 GetPosition(float t) const;
    Vector3 GetRotation(float t) const;
    // The velocity in world axes at normalised time t of a jump that began with the Euler angles
    // `start`: GetPosition(t) in the frame the jump has turned the dolphin to.
    Vector3 WorldVelocity(float t, const Vector3& start) const;

    static void Bind(TypeBuilder<TransformCurves>& t);
};

// Where a jump along a TransformCurves has taken the dolphin: its velocity integrated over the
// seconds since the jump began. The integral runs over a fixed grid of the jump's time whatever
// the frames are, so a jump ends at the same place at any frame rate, and each frame's step is
// the difference of two offsets, so the steps add up to that end exactly. The curves are read
// while the path is used; they must outlive it.
class JumpPath {
public:
    // Grid cells over the jump; Simpson's rule per cell.
    static constexpr int kCells = 64;

    JumpPath(const TransformCurves& curves, const Vector3& startEuler);
    // The displacement in world axes from the start to `seconds` into the jump, clamped to the
    // jump's length. Cheapest when called with growing times, as a running jump does.
    Vector3 Offset(float seconds);

private:
    Vector3 Velocity(float u) const;
    // The integral over normalised time from u0 to u1 (one cell at most), in units.
    Vector3 Simpson(float u0, float u1, const Vector3& v0, const Vector3& v1) const;

    const TransformCurves& curves_;
    Vector3 start_;
    float length_;
    int done_ = 0;           // whole cells summed in sum_
    Vector3 sum_{0, 0, 0};   // the displacement at the end of cell done_
    Vector3 edge_{0, 0, 0};  // the velocity there
};

}  // namespace bf
