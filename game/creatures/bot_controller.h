// The creature spawner: keeps the sea around the player populated. Once per cycle it gives back to
// the pool what drifted too far from the player and, while fewer than its limit are out, takes one
// creature or food object from the pool and places it in a ring around the player, under a water
// surface with more than 10 units of room below it, at a random depth. It relays the deaths and
// meals of what it placed through its own events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/food.h"
#include "game/creatures/object_pool.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/project.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace bf {

class NPCBehaviour;

class BotController : public Behaviour {
public:
    // One pooled object the spawner has handed out at least once.
    struct NPCNode {
        Ref<GameObject> obj;
        // The pool key it was taken under.
        std::string pull_key;
        // Its events are subscribed to.
        bool inited = false;
        Ref<Food> npc;

        Vector3 position() const { return obj->transform()->position(); }
        Food* NPC() const { return npc.get(); }

        static void Bind(TypeBuilder<NPCNode>& t);
    };

    // The spawner of the running level, set by Init. Reads as null once its scene is gone.
    static Ref<BotController> Instance;

    Event<NPCBehaviour*> OnDeath;
    // A pooled object was registered by the spawner for the first time.
    Event<Food*> OnInit;
    Event<Food*> OnSpawn;
    // A spawned object was eaten; it is back in the pool (inactive) when this is raised.
    Event<Food*> OnEated;

    // The ring, measured horizontally from the player; spawn points lie strictly outside the inner
    // radius.
    float max_spawn_radius = 0;
    float min_spawn_radius = 0;
    float destroy_radius_sqr = 0;
    int32_t max_objects = 0;
    // Seconds per cycle; the first spawn comes one cycle after Init.
    float respawn_cd = 1;
    // What the first downward probe can see; the surface it must hit is on the layer of
    // obj_with_allowed_layer.
    LayerMask layer_mask;
    Ref<GameObject> obj_with_allowed_layer;
    // Pool keys to spawn from, chosen uniformly: a key listed twice comes twice as often.
    std::vector<std::string> keys;

    Ref<MonoPull> pull;
    // The objects out now, in the order of spawning.
    std::vector<NPCNode> objects_spawned;
    // Every pooled object ever handed out, for the whole level.
    std::vector<NPCNode> all_inited_npc;
    Ref<Transform> player;

    // Height above the player at which the probes start.
    static constexpr float _aux_height = 400;

    // Becomes Instance, takes the pool and the level's player and starts the cycle.
    void Init();
    // OnEat of every registered object: an object that is out goes back to the pool, then OnEated.
    void OnNPCEaten(Food* food);
    // OnDeath of every registered creature; quest items call it for their own creatures.
    void OnNPCDie(NPCBehaviour* npc);

    Routine cr_SpawnCD();

    static void Bind(TypeBuilder<BotController>& t);

private:
    void Spawn();
    void ReturnInPull(const NPCNode& node);
    // A point in the ring over deep enough water; `error` with "Err" in the log when 100 draws
    // found none.
    Vector3 GetRndSpawnPosition(bool& error);
    const std::string& GetRndObject() const;
    // Forgets the objects that were destroyed (a corpse whose death routine outlived it), with one
    // warning for each.
    void DropGone();
};

}  // namespace bf
