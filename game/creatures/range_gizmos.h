// The level designer's view of a creature's ranges: while the engine's debug lines are switched
// on (F4 in the runner), three diamonds flat in the world's horizontal plane, one unit above
// their centres: the attack range (red) and the calm-down distance (green) around the head, the
// battle range of its NPCAutoBattleRange (yellow) around the creature. Play never reads them.
#pragma once

#include "game/creatures/npc_agressive_behaviour.h"
#include "game/creatures/npc_behaviour.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class EditorNPC_ranges : public Behaviour {
public:
    Ref<NPCBehaviour> npc_behaviour;
    Ref<NPCAutoBattleRange> battle_range;

    // The three diamonds of this frame, only while the debug lines are on; a missing creature or
    // battle range (or a creature without a head) leaves its diamonds out.
    void Update() override;

    static void Bind(TypeBuilder<EditorNPC_ranges>& t);

private:
    void DrawAttack();
    void DrawCalmDown();
    void DrawBattleSerch();
};

void RegisterRangeGizmoTypes();

}  // namespace bf
