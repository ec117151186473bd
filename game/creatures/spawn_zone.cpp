/*
 * Fills a zone with pooled objects when the player enters and returns them when the player leaves.
 * Each entry runs Spawn max_objects times; a draw finds a ground point, pops a random key and
 * records the object in `objects_spawned`. Clear works from that list alone, so an object left out
 * of it would never go back.
 */
#include "game/creatures/spawn_zone.h"

#include "game/player/player_controller.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {
constexpr float kPlacingProbeLength = 500;
constexpr float kGroundProbeLength = 3000;
const Vector3 kDown{0, -1, 0};
const Vector3 kUp{0, 1, 0};
}  // namespace

void SpawnZone::Start() {
    objects_spawned.clear();
    // Read once, so the pool's Init has to run before this. With a null pool Spawn does nothing.
    pull = MonoPull::Instance;
    if (max_objects > 0 && allowed_objects_keys.empty())
        Log::Errorf("SpawnZone {}: no pool keys to draw from; the zone stays empty", gameObject()->Path());
}

bool SpawnZone::IsPlayer(const Collider& other) {
    // Looks only at the collider's own object; a collider on a child without the component does
    // not count.
    return other.gameObject()->GetComponent<PlayerController>() != nullptr;
}

void SpawnZone::OnTriggerEnter(Collider& other) {
    if (!IsPlayer(other)) return;
    // A failed draw is not repeated, so fewer than max_objects may appear.
    for (int32_t i = 0; i < max_objects; ++i)
        Spawn();
}

void SpawnZone::OnTriggerExit(Collider& other) {
    if (IsPlayer(other)) Clear();
}

void SpawnZone::Spawn() {
    if (!pull || allowed_objects_keys.empty()) return;
    Vector3 position;
    // The point is settled before Pop, so a missed probe cannot leave an activated copy that the
    // zone has no record of.
    if (!GetRndSpawnPosition(position)) return;
    GameObject* obj = pull->Pop(GetRndObject());
    if (!obj) return;  // the pool has said why
    obj->transform()->SetPosition(position);
    objects_spawned.emplace_back(obj);
}

void SpawnZone::Clear() {
    for (const Ref<GameObject>& obj : objects_spawned)
        // A creature whose death routine outlived its corpse is gone and cannot go back.
        if (obj && pull) pull->Return(obj.get());
    objects_spawned.clear();
}

bool SpawnZone::GetRndSpawnPosition(Vector3& position) const {
    const Vector2 p = Random::insideUnitCircle() * spawn_radius;
    // The circle's second coordinate becomes z. For a zone at height 20 the probe starts at 120
    // and reaches down to -380.
    const Vector3 origin = transform()->position() + Vector3{p.x, _aux_height, p.y};
    RaycastHit hit;
    if (!Physics::Raycast(origin, kDown, hit, kPlacingProbeLength, layer_mask)) return false;
    position = hit.point;
    return true;
}

const std::string& SpawnZone::GetRndObject() const {
    // Needs a non-empty list, which Spawn checks before calling.
    return allowed_objects_keys[static_cast<size_t>(Random::Range(0, static_cast<int>(allowed_objects_keys.size())))];
}

void SpawnZone::AttachToGround() {
    const Vector3 from = transform()->position();
    RaycastHit hit;
    // The upward probe runs only when the downward one misses, so ground below wins even if ground
    // above is nearer.
    if (Physics::Raycast(from, kDown, hit, kGroundProbeLength, layer_mask) ||
        Physics::Raycast(from, kUp, hit, kGroundProbeLength, layer_mask))
        transform()->SetPosition(hit.point);
}

void SpawnZone::Bind(TypeBuilder<SpawnZone>& t) {
    t.base<Behaviour>()
        .field("max_objects", &SpawnZone::max_objects)
        .field("spawn_radius", &SpawnZone::spawn_radius)
        .field("layer_mask", &SpawnZone::layer_mask)
        .field("allowed_objects_keys", &SpawnZone::allowed_objects_keys)
        .field("pull", &SpawnZone::pull)
        .field("objects_spawned", &SpawnZone::objects_spawned)
        .method("AttachToGround", &SpawnZone::AttachToGround);
}

namespace Lib {

bool RND::FlipCoin() {
    const float r = Random::value();
    Log::Infof("{}", r);
    return r > 0.5f;
}

}  // namespace Lib

}  // namespace bf
