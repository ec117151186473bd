/*
 * Runs one endless coroutine that, each cycle, forgets destroyed objects, returns the distant ones
 * to the pool and spawns at most one. Two lists carry the state: objects_spawned holds what is out
 * now, all_inited_npc what was ever handed out, so that a reused object is not subscribed to
 * again. Init has to run first, since it finds the pool and the player the cycle works with.
 * Eating takes an object out between cycles.
 */
#include "game/creatures/bot_controller.h"

#include <algorithm>

#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {
// Every draw counts, and the hundredth only reports failure, so at most 99 points are tested.
constexpr int kDrawBudget = 100;
// How far the first probe reaches down from its start above the player.
constexpr float kSurfaceProbeLength = 800;
// Room below the surface that a spawn point needs.
constexpr float kMinDepth = 10;
// More nodes than this are not reserved up front, whatever max_objects says.
constexpr int32_t kMaxReserved = 1024;
const Vector3 kDown{0, -1, 0};
}  // namespace

Ref<BotController> BotController::Instance;

void BotController::NPCNode::Bind(TypeBuilder<NPCNode>& t) {
    t.field("obj", &NPCNode::obj)
        .field("pull_key", &NPCNode::pull_key)
        .field("inited", &NPCNode::inited)
        .field("npc", &NPCNode::npc);
}

void BotController::Init() {
    Instance = this;
    objects_spawned.clear();
    all_inited_npc.clear();
    // Spawning and returning must not grow the list during play.
    objects_spawned.reserve(static_cast<size_t>(std::clamp(max_objects, 0, kMaxReserved)));
    pull = MonoPull::Instance;
    MainConroller* level = MainConroller::Instance.get();
    player = level && level->player ? level->player->transform() : nullptr;
    if (!player) {
        Log::Errorf("BotController {}: no level controller with a player to spawn around; nothing is spawned",
                    gameObject()->Path());
        return;
    }
    // The cycle still starts without keys; Spawn then returns at once each time.
    if (keys.empty())
        Log::Errorf("BotController {}: no pool keys to spawn from; nothing is spawned", gameObject()->Path());
    StartCoroutine("cr_SpawnCD");
}

Routine BotController::cr_SpawnCD() {
    while (true) {
        co_await WaitForSeconds(respawn_cd);
        // Has to come before the distance loop, because position() goes through obj, which is null
        // for a destroyed object.
        DropGone();
        const Vector3 centre = player->position();
        for (size_t i = 0; i < objects_spawned.size();) {
            // Both sides are squared, and height counts as well: a destroy_radius_sqr of 10000
            // returns whatever is more than 100 units away in a straight line.
            if (SqrMagnitude(objects_spawned[i].position() - centre) > destroy_radius_sqr)
                ReturnInPull(objects_spawned[i]);  // the next node moves into place i
            else
                ++i;
        }
        // The size is compared as a signed number, so a negative max_objects means no spawns
        // instead of turning into a huge limit.
        if (static_cast<int64_t>(objects_spawned.size()) < max_objects) Spawn();
    }
}

void BotController::Spawn() {
    if (keys.empty() || !pull) return;
    bool error = false;
    // Drawn before anything is popped, so a failed search leaves no object to give back.
    const Vector3 position = GetRndSpawnPosition(error);
    if (error) return;
    const std::string& key = GetRndObject();
    GameObject* obj = pull->Pop(key);
    if (!obj) return;  // the pool has said why
    obj->transform()->SetPosition(position);
    Food* food = obj->GetComponent<Food>();
    if (!food) {
        Log::Errorf("BotController: {} from pool group \"{}\" has no Food component and goes back", obj->Path(), key);
        pull->Return(obj, key);
        return;
    }
    // Null for plain food, which then gets neither a death subscription nor an Init but is eaten
    // and returned like a creature.
    auto* npc = dynamic_cast<NPCBehaviour*>(food);
    // The pool may hand out an object seen before. Finding it here keeps the handlers from being
    // added, and OnInit from being raised, a second time.
    auto known = std::find_if(all_inited_npc.begin(), all_inited_npc.end(),
                              [obj](const NPCNode& n) { return n.obj == obj; });
    NPCNode* node = known == all_inited_npc.end() ? nullptr : &*known;
    if (!node) {
        node = &all_inited_npc.emplace_back(NPCNode{obj, key, false, food});
        if (npc) npc->OnDeath.Add(this, &BotController::OnNPCDie);
        food->OnEat.Add(this, &BotController::OnNPCEaten);
        node->inited = true;
        OnInit(food);
    }
    objects_spawned.push_back(*node);
    // Runs at every spawn, not only the first: a reused creature may have died last time and needs
    // its health, state and coroutines reset.
    if (npc) npc->Init();
    OnSpawn(food);
}

void BotController::ReturnInPull(const NPCNode& node) {
    // The node may be an element of objects_spawned itself: take what is needed before removing it.
    GameObject* obj = node.obj.get();
    // Only a reference into the node, so Return must come before erase_if, which overwrites or
    // destroys that string.
    const std::string& key = node.pull_key;
    if (pull) pull->Return(obj, key);
    std::erase_if(objects_spawned, [obj](const NPCNode& n) { return n.obj == obj; });
}

// Draws points in the outer disc until one passes every test: outside the inner circle, over the
// right surface, with enough room below. With the player at height -20 the first probe runs from
// 380 down to -420; the second starts where the first one hit.
Vector3 BotController::GetRndSpawnPosition(bool& error) {
    error = false;
    int budget = kDrawBudget;
    const int allowedLayer = obj_with_allowed_layer ? obj_with_allowed_layer->layer : -1;
    while (true) {
        const Vector2 p = Random::insideUnitCircle() * max_spawn_radius;
        if (--budget <= 0) {
            error = true;
            Log::Warning("Err");
            return {0, 0, 0};
        }
        if (p.x * p.x + p.y * p.y <= min_spawn_radius * min_spawn_radius) continue;
        const Vector3 origin = player->position() + Vector3{p.x, _aux_height, p.y};
        // The surface is a trigger volume that nothing bumps into; the probe under it looks for
        // solid ground and so passes through the surface it starts on.
        RaycastHit surface;
        if (!Physics::Raycast(origin, kDown, surface, kSurfaceProbeLength, layer_mask, true)) continue;
        if (!surface.collider || surface.collider->gameObject()->layer != allowedLayer) continue;
        RaycastHit below;
        // Water with no ground under it counts as no room and is rejected. Surface at 0 and ground
        // at -30 gives 30 and a spawn height between those two; a room of exactly 10 is not
        // enough.
        const float room =
            Physics::Raycast(surface.point, kDown, below, Physics::Infinity, LayerMask::Everything(), false) ? below.distance : 0;
        if (!(room > kMinDepth)) continue;
        return {surface.point.x, Random::Range(below.point.y, surface.point.y), surface.point.z};
    }
}

// keys must not be empty, which Spawn checks first. The upper bound passed is the size itself, so
// this relies on the integer Range leaving that bound out.
const std::string& BotController::GetRndObject() const {
    return keys[static_cast<size_t>(Random::Range(0, static_cast<int>(keys.size())))];
}

void BotController::OnNPCEaten(Food* food) {
    if (!food) return;
    GameObject* obj = food->gameObject();
    auto out = std::find_if(objects_spawned.begin(), objects_spawned.end(),
                            [obj](const NPCNode& n) { return n.obj == obj; });
    // An object that is not out, such as one already returned, is ignored and raises no OnEated.
    if (out == objects_spawned.end()) return;
    // Read before ReturnInPull, which erases the node that out points to.
    Food* eaten = out->NPC();
    ReturnInPull(*out);
    OnEated(eaten);
}

// Only relays. The corpse stays in objects_spawned and counts toward max_objects until it is
// eaten, left too far behind or destroyed.
void BotController::OnNPCDie(NPCBehaviour* npc) {
    OnDeath(npc);
}

// Both lists are swept but only the second logs: it also holds every object that was out, and
// holds it once, so one loss gives one warning.
void BotController::DropGone() {
    std::erase_if(objects_spawned, [](const NPCNode& n) { return !n.obj; });
    std::erase_if(all_inited_npc, [](const NPCNode& n) {
        if (n.obj) return false;
        Log::Warningf("BotController: a spawned object of pool group \"{}\" was destroyed and is forgotten",
                      n.pull_key);
        return true;
    });
}

void BotController::Bind(TypeBuilder<BotController>& t) {
    t.base<Behaviour>()
        .instance(&BotController::Instance)
        .field("max_spawn_radius", &BotController::max_spawn_radius)
        .field("min_spawn_radius", &BotController::min_spawn_radius)
        .field("destroy_radius_sqr", &BotController::destroy_radius_sqr)
        .field("max_objects", &BotController::max_objects)
        .field("respawn_cd", &BotController::respawn_cd)
        .field("layer_mask", &BotController::layer_mask)
        .field("obj_with_allowed_layer", &BotController::obj_with_allowed_layer)
        .field("keys", &BotController::keys)
        .field("pull", &BotController::pull)
        .field("objects_spawned", &BotController::objects_spawned)
        .field("all_inited_npc", &BotController::all_inited_npc)
        .field("player", &BotController::player)
        .method("Init", &BotController::Init)
        .routine("cr_SpawnCD", &BotController::cr_SpawnCD);
}

}  // namespace bf
