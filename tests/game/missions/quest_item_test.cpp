/*
 * Drives objects that carry a quest item through frames, damage and eating, and reads the outcome
 * from the mission box's progress text, the player's gold and the objects' lifetime. The rig
 * equips the level while the base set-up runs, then hooks counters onto the spawner's meal event
 * and the mission controller's completion event. The usual order is to place an object by hand,
 * run a frame so that it starts, and then eat or hurt it. Progress moves on a meal for an eat
 * mission and on a death for a kill mission.
 */
#include "game/missions/quest_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/missions/task_controller.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

// The creatures' small level started by its level controller with a spawner that hands nothing
// out and a mission controller whose chain is: an eat mission of 2 fish (entries 0 and 1) and a
// kill mission of 2 fish (entry 2). Objects with a quest item are placed by hand, as the level
// designer places them.
class QuestItemRig : public CreatureRig {
protected:
    // Runs inside CreatureRig::SetUp, so the spawner and the mission controller exist by the time
    // SetUp below subscribes to their events.
    void EquipPlayer() override {
        GameObject* spawnerObj = world.CreateObject("Spawner");
        spawner = spawnerObj->AddComponent<BotController>();
        spawner->keys = {"Popup"};
        spawner->max_objects = 0;
        spawner->respawn_cd = 3;

        GameObject* missions = world.CreateObject("Missions");
        missions->SetActive(false);  // started by the level, not by its own Awake
        task_controller = missions->AddComponent<TaskController>();
        GameObject* box = world.CreateObject("MissionBox");
        task_controller->task_box = box->AddComponent<MissionBox>();
        task_controller->task_box->progress = world.CreateObject("Progress", box->transform())->AddComponent<Text>();
        const Task eat = Mission(TaskAction::Eat);
        task_controller->tasks = {eat, Mission(TaskAction::Eat), Mission(TaskAction::Kill)};
        // Switched on once the box and the chain are in place, so the controller does not wake
        // half filled.
        missions->SetActive(true);
        // The chain starts at entry 1, an eat mission; the test about kills moves it to entry 2
        // with SetTask.
        StaticData::MissionLevel = 1;
    }
    void SetUp() override {
        CreatureRig::SetUp();
        // Counts meals reported through the spawner, which must stay at 0 for a fish placed by
        // hand.
        spawner->OnEated.Add([this](Food*) { ++spawnerMeals; });
        task_controller->OnComplete.Add([this] { ++completions; });
    }
    static Task Mission(TaskAction action) {
        Task t;
        t.action_req = action;
        t.task_keys_values = {std::make_shared<TaskKeyValuePair>(TaskKeyValuePair{"fish", 2})};
        t.description = "Two fish";
        t.reward = 40;
        return t;
    }
    std::string Progress() const { return task_controller->task_box->progress->text(); }
    // The "fish" key is the one the missions count; "food" matches no entry of the chain.
    Food* HandPlacedFood(const Vector3& at) {
        GameObject* obj = world.CreateObject("QuestFish");
        obj->transform()->SetPosition(at);
        auto* food = obj->AddComponent<Food>();
        food->type_of_food = FoodType::FoodSingle;
        food->task_keys = {"food", "fish"};
        food->values = {{StatType::hunger, 12}};
        obj->AddComponent<QuestItem>();
        return food;
    }
    // The parent is set before the quest item is added, so under an inactive point the item joins
    // an object that is already inactive and waits with it. Without a parent it starts on the next
    // frame.
    NPCBehaviour* HandPlacedCreature(const Vector3& at, Transform* under = nullptr) {
        NPCBehaviour* npc = MakeCreature(at, "QuestShark");
        npc->reward = 35;
        if (under) npc->transform()->SetParent(under, true);
        npc->gameObject()->AddComponent<QuestItem>();
        return npc;
    }

    int spawnerMeals = 0;
    int completions = 0;
};

TEST_F(QuestItemRig, AHandPlacedFishCountsOnceForTheEatMissionWhenEatenAndIsDestroyed) {
    Food* fish = HandPlacedFood({3, -2, 4});
    // A Ref turns false once its object is destroyed, so the test can still ask about the fish
    // afterwards; the raw pointer must not be used by then.
    Ref<GameObject> obj = fish->gameObject();
    Frames(1);
    EXPECT_EQ(Progress(), "Completed: 0/2");
    fish->Eated();
    EXPECT_EQ(Progress(), "Completed: 1/2");
    EXPECT_EQ(spawnerMeals, 0) << "the spawner never handed it out";
    Frames(1);
    EXPECT_FALSE(obj) << "destroyed at the end of the frame";
    Food* second = HandPlacedFood({-3, -2, 4});
    Frames(1);
    second->Eated();
    EXPECT_EQ(Progress(), "Completed: 2/2");
    EXPECT_EQ(completions, 1);
}

TEST_F(QuestItemRig, AHandPlacedCreatureIsMadeReadyAndItsDeathPaysItsRewardAndCountsForAKillMission) {
    task_controller->SetTask(2);
    NPCBehaviour* shark = HandPlacedCreature({0, -2, 6});
    // Still 0 because no frame has run since the quest item was added; the 40 appears after
    // Frames(1).
    EXPECT_EQ(shark->hp, 0);
    Frames(1);
    EXPECT_EQ(shark->hp, 40) << "made ready when it first starts";
    EXPECT_FALSE(shark->enable_to_eat);
    const int32_t gold = StaticData::GoldCurrent;
    // More than the 40 hp, so one hit kills.
    shark->TakeDamage(100);
    Frames(2);
    EXPECT_EQ(StaticData::GoldCurrent, gold + 35);
    EXPECT_EQ(Progress(), "Completed: 1/2");
    // Its corpse is offered to the dolphin like a spawned one's, and eating it counts nothing for
    // a kill mission but takes it away.
    EXPECT_TRUE(shark->enable_to_eat);
    Ref<GameObject> obj = shark->gameObject();
    shark->Eated();
    EXPECT_EQ(Progress(), "Completed: 1/2");
    Frames(1);
    EXPECT_FALSE(obj);
}

TEST_F(QuestItemRig, TheCorpseOfAQuestCreatureCountsForAnEatMission) {
    NPCBehaviour* shark = HandPlacedCreature({0, -2, 6});
    Frames(1);
    shark->TakeDamage(100);
    Frames(1);
    EXPECT_EQ(Progress(), "Completed: 0/2") << "a death is no meal";
    shark->Eated();
    EXPECT_EQ(Progress(), "Completed: 1/2");
}

TEST_F(QuestItemRig, ACreatureWaitingUnderAnInactivePointStartsOnlyWhenThePointIsSwitchedOn) {
    GameObject* point = world.CreateObject("Beacon");
    point->transform()->SetPosition({10, -1, 10});
    point->SetActive(false);
    NPCBehaviour* shark = HandPlacedCreature({10, -3, 12}, point->transform());
    Frames(3);
    EXPECT_EQ(shark->hp, 0);
    point->SetActive(true);
    Frames(1);
    EXPECT_EQ(shark->hp, 40);
    // Switched off and on again it is not made ready a second time.
    shark->TakeDamage(10);
    point->SetActive(false);
    point->SetActive(true);
    Frames(1);
    // 40 - 10 = 30; a second preparation would have put it back to 40.
    EXPECT_EQ(shark->hp, 30);
}

// Having neither food nor creature beside the quest item is an accepted case: no error is logged
// and the object stays active.
TEST_F(QuestItemRig, AQuestItemWithoutAnEdibleObjectDoesNothing) {
    GameObject* rock = world.CreateObject("Rock");
    rock->AddComponent<QuestItem>();
    Frames(2);
    EXPECT_TRUE(rock->activeSelf());
    EXPECT_EQ(Progress(), "Completed: 0/2");
    EXPECT_TRUE(trace.Errors().empty());
}

}  // namespace
}  // namespace bf::test
