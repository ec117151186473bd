// The ground under a point, read straight from the enabled heightfield colliders of the current
// world on the same triangles their physics shapes and the terrain meshes use. Movers that keep
// themselves above the ground every step ask here: it costs a few multiplications, no ray probe
// and no heap.
#pragma once
#include "platform/core/math.h"
#include "platform/core/project.h"

namespace bf {

class HeightfieldCollider;

struct GroundHit {
    float height = 0.0f;     // world height of the ground under the point
    Vector3 normal{0, 1, 0};  // the ground triangle's upward normal, in world space
    HeightfieldCollider* collider = nullptr;
};

namespace Physics {
// The highest ground of the heightfields in `mask` whose grid covers the point's x and z; false
// where none does (beyond the edge of every grid). Heights are measured along each ground's own
// up axis, so a turned heightfield reads as if it stood upright at its placement.
bool GroundAt(const Vector3& point, GroundHit& hit, LayerMask mask = LayerMask::Everything());
// The same ground's height alone (what GroundAt gives as hit.height), without working out its
// normal: for callers that sample many points and read only heights.
bool GroundHeightAt(const Vector3& point, float& height, LayerMask mask = LayerMask::Everything());
}  // namespace Physics

namespace detail {
// Kept by HeightfieldCollider while it is enabled on an active object.
void JoinGround(HeightfieldCollider& ground);
void LeaveGround(const HeightfieldCollider& ground);
}  // namespace detail

}  // namespace bf
