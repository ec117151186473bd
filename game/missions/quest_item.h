// Makes an edible object or a creature that the level designer placed by hand count for the
// missions, as if the spawner had handed it out: its meal reaches the mission controller, its
// death the spawner's kill relay (reward, kill count, the corpse offer). A quest item waiting under
// a mission's point starts when the mission switches the point on.
#pragma once
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class Food;
class NPCBehaviour;

class QuestItem : public Behaviour {
public:
    // The first time the object is active: subscribes to the meal and, for a creature, makes it
    // ready and subscribes to its death. Without an edible object it does nothing.
    void Start() override;

    static void Bind(TypeBuilder<QuestItem>& t);

private:
    // Counted by the level's mission controller, then the object goes for good.
    void OnItemEaten(Food* food);
    void OnCreatureDied(NPCBehaviour* npc);
};

}  // namespace bf
