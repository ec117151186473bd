// A fixed area of the level that fills with objects from the pool while the dolphin is inside and
// gives them all back when it leaves. The area is the trigger volume on the zone's object; each
// object lands on the ground found by a downward probe at a random point of a circle around the
// zone. Unlike the spawner, a zone neither makes creatures ready nor follows what becomes of its
// objects: it fills once per entry and empties once per exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/object_pool.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/project.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class SpawnZone : public Behaviour {
public:
    // Objects placed by one entry of the dolphin.
    int32_t max_objects = 0;
    // Radius of the horizontal circle around the zone in which objects land.
    float spawn_radius = 0;
    // What the placing probe can hit: the ground.
    LayerMask layer_mask;
    // Pool keys to draw from, uniformly: a key listed twice comes twice as often.
    std::vector<std::string> allowed_objects_keys;

    Ref<MonoPull> pull;
    // What the zone has placed and not yet given back.
    std::vector<Ref<GameObject>> objects_spawned;

    // Height above the zone at which the placing probe starts.
    static constexpr float _aux_height = 100;

    // After the level has set up its pool.
    void Start() override;
    // Entered by a volume of the dolphin's own object: max_objects draws.
    void OnTriggerEnter(Collider& other) override;
    // Left by one: everything the zone placed goes back.
    void OnTriggerExit(Collider& other) override;

    // Moves the zone onto the ground below it, or above it when there is none below; where
    // neither probe finds ground it stays.
    void AttachToGround();

    static void Bind(TypeBuilder<SpawnZone>& t);

private:
    // One draw: an object on the ground at a random point. A probe that finds no ground places
    // nothing and takes nothing from the pool.
    void Spawn();
    void Clear();
    // Where the probe from above a random point of the circle meets the ground; false when it
    // meets none.
    bool GetRndSpawnPosition(Vector3& position) const;
    const std::string& GetRndObject() const;
    static bool IsPlayer(const Collider& other);
};

namespace Lib {

class RND {
public:
    // True with probability one half; the number drawn goes to the log.
    static bool FlipCoin();
};

}  // namespace Lib

}  // namespace bf
