/*
 * Looks the player up by name once, in Awake, so a player created later leaves pltr null.
 */
#include "game/missions/radar.h"

#include "platform/core/world.h"

namespace bf {

void Radar::Awake() {
    World* world = World::Current();
    GameObject* player = world ? world->Find("Player") : nullptr;
    pltr = player ? player->transform() : nullptr;
}

void Radar::Bind(TypeBuilder<Radar>& t) {
    t.base<Behaviour>().field("pltr", &Radar::pltr);
}

}  // namespace bf
