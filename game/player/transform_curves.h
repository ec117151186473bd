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

    static void Bind(TypeBuilder<TransformCurves>& t);
};

}  // namespace bf
