// The start of every rig of game components: a process as fresh as at start-up, with the engine's
// and the game's types registered and the rig's world current.
#pragma once
#include "game/register_game.h"
#include "platform/core/world.h"
#include "platform/facilities.h"

namespace bf::test {

inline void StartGameWorld(World& world) {
    ResetProcessState();
    ResetGameState();
    World::SetCurrent(&world);
    RegisterFacilityTypes();
    RegisterGameTypes();
}

}  // namespace bf::test
