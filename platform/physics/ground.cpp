#include "platform/physics/ground.h"

#include <algorithm>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bf {
namespace {

// Enabled grounds of every world, in the order they were enabled. A level has one or two, so a
// plain list beats any index.
std::vector<HeightfieldCollider*>& Grounds() {
    static std::vector<HeightfieldCollider*> grounds;
    return grounds;
}

}  // namespace

void detail::JoinGround(HeightfieldCollider& ground) {
    auto& all = Grounds();
    if (std::find(all.begin(), all.end(), &ground) == all.end()) all.push_back(&ground);
}

void detail::LeaveGround(const HeightfieldCollider& ground) {
    auto& all = Grounds();
    all.erase(std::remove(all.begin(), all.end(), &ground), all.end());
}

namespace {

// The highest ground under the point: its height, and the ground and the point in that ground's
// grid for a caller that wants the normal too.
struct Highest {
    float height = 0;
    HeightfieldCollider* ground = nullptr;
    Vector3 local{0, 0, 0};
};

bool HighestGround(const Vector3& point, LayerMask mask, Highest& out) {
    const World* world = World::Current();
    bool found = false;
    for (HeightfieldCollider* ground : Grounds()) {
        const GameObject* go = ground->gameObject();
        if (!go || go->world() != world || !mask.Contains(go->layer)) continue;
        const Heightmap& map = ground->heightmap();
        if (map.width < 2 || map.depth < 2) continue;
        const Transform* t = ground->transform();
        const Vector3 local = t->InverseTransformPoint(point) - ground->center;
        const float spanX = map.cellSize * static_cast<float>(map.width - 1);
        const float spanZ = map.cellSize * static_cast<float>(map.depth - 1);
        if (local.x < map.origin.x || local.x > map.origin.x + spanX || local.z < map.origin.z ||
            local.z > map.origin.z + spanZ)
            continue;
        const Vector3 surface = t->TransformPoint(
            Vector3{local.x, map.HeightAt(local.x, local.z), local.z} + ground->center);
        if (found && surface.y <= out.height) continue;
        out = {surface.y, ground, local};
        found = true;
    }
    return found;
}

}  // namespace

bool Physics::GroundAt(const Vector3& point, GroundHit& hit, LayerMask mask) {
    Highest h;
    if (!HighestGround(point, mask, h)) return false;
    const Transform* t = h.ground->transform();
    const glm::vec2 slope = h.ground->heightmap().SlopeAt(h.local.x, h.local.z);
    // Normals take the inverse of the placement's scale.
    const Vector3 n = t->rotation() * (Vector3{-slope.x, 1.0f, -slope.y} / t->lossyScale());
    hit.height = h.height;
    hit.normal = glm::normalize(n);
    hit.collider = h.ground;
    return true;
}

bool Physics::GroundHeightAt(const Vector3& point, float& height, LayerMask mask) {
    Highest h;
    if (!HighestGround(point, mask, h)) return false;
    height = h.height;
    return true;
}

}  // namespace bf
