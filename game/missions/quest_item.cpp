/*
 * Passes the eating and the death of a hand-placed object on to the level's task controller and
 * the bot controller. Each is looked up when the event fires, so if one is missing, that report is
 * dropped.
 */
#include "game/missions/quest_item.h"

#include "game/creatures/bot_controller.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/missions/task_controller.h"
#include "platform/core/world.h"

namespace bf {

void QuestItem::Start() {
    Food* food = GetComponent<Food>();
    if (!food) return;
    food->OnEat.Add(this, &QuestItem::OnItemEaten);
    // Creatures are Food too; plain food fails this cast and gets no death subscription.
    if (auto* npc = dynamic_cast<NPCBehaviour*>(food)) {
        npc->Init();
        npc->OnDeath.Add(this, &QuestItem::OnCreatureDied);
    }
}

void QuestItem::OnItemEaten(Food* food) {
    if (MainConroller* level = MainConroller::Instance.get(); level && level->task_controller)
        level->task_controller->ItemEated(food);
    Destroy(gameObject());
}

void QuestItem::OnCreatureDied(NPCBehaviour* npc) {
    if (BotController* spawner = BotController::Instance.get()) spawner->OnNPCDie(npc);
}

void QuestItem::Bind(TypeBuilder<QuestItem>& t) {
    t.base<Behaviour>();
}

}  // namespace bf
