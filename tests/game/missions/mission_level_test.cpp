// The mission controller inside the level's start-up and the level's answer to a completed mission.
#include <gtest/gtest.h>

#include "game/creatures/npc_behaviour.h"
#include "game/missions/task_controller.h"
#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

// Puts a spawner, a mission box and a chain of four missions into the player's rig before the
// level is built. The tests set MissionLevel and call BuildLevel themselves, so each one chooses
// the entry the start-up picks.
class MissionLevel : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        spawner = Make<BotController>("Spawner");
        spawner->keys = {"Popup"};
        spawner->respawn_cd = 4;
        GameObject* box = world.CreateObject("MissionBox");
        auto* mission_box = box->AddComponent<MissionBox>();
        mission_box->task = Make<Text>("Task", box->transform());
        mission_box->progress = Make<Text>("Progress", box->transform());
        task_controller = Make<TaskController>("Missions");
        task_controller->task_box = mission_box;
        // Each entry asks for one crab, so a single death completes it. The reward rises with the
        // index: entry 3 pays 100 + 10 * 3 = 130, the figure the first test adds to the kill's own
        // 6.
        for (int i = 0; i < 4; ++i) {
            Task t;
            t.action_req = TaskAction::Kill;
            t.task_keys_values = {std::make_shared<TaskKeyValuePair>(TaskKeyValuePair{"crab", 1})};
            t.description = "Mission " + std::to_string(i);
            t.reward = 100 + 10 * i;
            task_controller->tasks.push_back(t);
        }
    }
    // The object is switched off before the behaviour is added, so the crab serves as a carrier of
    // its key and reward; the tests report its death by passing it to OnNPCDie.
    NPCBehaviour* Crab() {
        GameObject* obj = world.CreateObject("Crab");
        obj->SetActive(false);
        auto* npc = obj->AddComponent<NPCBehaviour>();
        npc->task_keys = {"crab"};
        npc->reward = 6;
        return npc;
    }
};

TEST_F(MissionLevel, StartUpRunsTheSavedMissionNumberAndACompletedMissionPaysItsRewardOnce) {
    StaticData::Init();
    // Has to be set before BuildLevel, because the start-up picks its entry by this number.
    StaticData::MissionLevel = 3;
    BuildLevel();
    EXPECT_EQ(task_controller->task_box->task->text(), "Mission 3");
    EXPECT_EQ(spawner->OnDeath.size(), 3u) << "the kill reward, the player and the mission count";
    // Read after the build, so the checks measure just what the kills add.
    const int32_t before = StaticData::GoldCurrent;
    spawner->OnNPCDie(Crab());
    EXPECT_EQ(StaticData::GoldCurrent, before + 6 + 130) << "the kill's reward and the mission's";
    EXPECT_EQ(store->GetInt("GoldCurrent"), before + 6 + 130);
    EXPECT_EQ(InterstitialsShown(), 1u);
    EXPECT_TRUE(RatePrompt::IsShowing()) << "mission 3 asks for a rating";
    spawner->OnNPCDie(Crab());
    EXPECT_EQ(StaticData::GoldCurrent, before + 6 + 130 + 6) << "a done mission pays no more";
}

TEST_F(MissionLevel, AfterTheLastMissionTheLevelStartsFreeRoaming) {
    StaticData::Init();
    StaticData::MissionLevel = 4;  // the chain holds entries 0 to 3
    BuildLevel();
    EXPECT_FALSE(task_controller->HasTask());
    EXPECT_EQ(task_controller->task_box->task->text(), "");
    const int32_t before = StaticData::GoldCurrent;
    // No mission is left to count this kill, so the crab's own 6 is the whole gain.
    spawner->OnNPCDie(Crab());
    EXPECT_EQ(StaticData::GoldCurrent, before + 6);
    EXPECT_EQ(InterstitialsShown(), 0u);
}

}  // namespace
}  // namespace bf
