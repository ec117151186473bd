// Keeps a pattern of scenery that repeats every `period` units across x and z (light shafts,
// bubbles and drifting specks under water) around the main camera wherever it swims: the object
// moves by whole periods only, so the pattern seems to stand still while a few copies of it fill
// the sea. Its height stays: the scenery hangs from the surface.
#pragma once
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class StayNearCamera : public Behaviour {
public:
    float period = 40;  // world units; 0 or less leaves the object where it is

    void Start() override;
    void LateUpdate() override;

    static void Bind(TypeBuilder<StayNearCamera>& t);

private:
    Vector3 origin_{0.0f};  // the place the scene gave it, which the grid is laid from
};

}  // namespace bf
