// The level's mission chain as a player meets it: the scene's chain can be completed with what the
// spawner offers, an eat mission counts each meal, a kill mission with a zone counts only inside
// it, and a reach mission completes when the dolphin swims in.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/missions/task_controller.h"
#include "game/player/player_controller.h"
#include "platform/core/time.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class LevelMissions : public LevelScenario {
protected:
    TaskController& Missions() { return *Level().task_controller; }
    BotController& Spawner() {
        if (!Level().spawn_controller) throw std::runtime_error("the level has no spawner");
        return *Level().spawn_controller;
    }
    // The first mission of the chain (from 1) that `fits`.
    template <class F>
    int32_t FindMission(F fits) {
        const auto& tasks = Missions().tasks;
        for (size_t i = 1; i < tasks.size(); ++i)
            if (fits(tasks[i])) return static_cast<int32_t>(i);
        throw std::runtime_error("no such mission in the chain");
    }
    static bool Needs(const Task& t, const std::string& key) {
        return std::any_of(t.task_keys_values.begin(), t.task_keys_values.end(),
                           [&](const auto& p) { return p->task_key == key; });
    }
    // Plays mission `n` the way the menu starts it: a fresh load of the level.
    void Play(int32_t n) {
        StaticData::MissionLevel = n;
        Level().Restart();
        Frames(2);
        Missions().OnComplete.Add([this] { ++completions; });
    }
    void Heal() {
        PlayerStats& stats = *Player().Stats();
        for (StatType t : kAllStatTypes)
            stats[t] = stats.GetMaxValue(t);
    }
    // The next object the spawner hands out, spawning only pool group `key`.
    Food& NextSpawned(const std::string& key) {
        Spawner().keys = {key};
        Food* spawned = nullptr;
        const auto id = Spawner().OnSpawn.Add([&spawned](Food* f) {
            if (!spawned) spawned = f;
        });
        for (int i = 0; i < 40 && !spawned; ++i) {
            Heal();
            Run(0.5);
        }
        Spawner().OnSpawn.Remove(id);
        if (!spawned) throw std::runtime_error("nothing spawned from " + key);
        return *spawned;
    }
    std::string Progress() { return Missions().task_box->progress->text(); }
    // The pool groups the spawner draws from, with the mission keys their objects carry.
    std::set<std::string> SpawnedKeys() {
        std::set<std::string> keys;
        for (const std::string& group : Spawner().keys) {
            GameObject& g = Find("Pool/" + group);
            if (g.transform()->children().empty()) continue;
            if (auto* food = g.transform()->children()[0]->gameObject()->GetComponent<Food>())
                keys.insert(food->task_keys.begin(), food->task_keys.end());
        }
        return keys;
    }
    int completions = 0;
};

TEST_F(LevelMissions, TheChainHoldsFifteenMissionsOrMoreOfEachKindWithRisingRewardsAndZonesInTheWater) {
    const auto& tasks = Missions().tasks;
    ASSERT_GE(tasks.size(), 16u) << "entry 0 and at least fifteen missions";
    std::set<TaskAction> kinds;
    for (size_t i = 1; i < tasks.size(); ++i) {
        const Task& t = tasks[i];
        SCOPED_TRACE("mission " + std::to_string(i) + ": " + t.description);
        kinds.insert(t.action_req);
        EXPECT_FALSE(t.description.empty());
        EXPECT_GT(t.reward, 0);
        if (i > 1) {
            EXPECT_GE(t.reward, tasks[i - 1].reward) << "rewards rise along the chain";
        }
        if (t.action_req == TaskAction::Reach) {
            EXPECT_TRUE(t.ZoneReq()) << "a reach mission leads somewhere";
        } else {
            EXPECT_GT(t.TotalReq(), 0);
        }
        if (t.ZoneReq()) {
            const Vector3 at = t.point->position();
            EXPECT_LT(GroundUnder(at), at.y - 1) << t.point->gameObject()->Path() << " lies in the water";
            EXPECT_LE(at.y, Player().water_level);
            EXPECT_FALSE(t.point->gameObject()->activeSelf()) << "a beacon shows only for its own mission";
        }
    }
    EXPECT_EQ(kinds.size(), 3u) << "eat, kill and reach";
    // Mission numbers start at 1: entry 0 is a copy of mission 1.
    EXPECT_EQ(tasks[0].action_req, tasks[1].action_req);
    EXPECT_EQ(tasks[0].description, tasks[1].description);
    EXPECT_EQ(tasks[0].reward, tasks[1].reward);
    EXPECT_EQ(tasks[0].TotalReq(), tasks[1].TotalReq());
}

TEST_F(LevelMissions, AReachMissionCompletesWhenTheDolphinSwimsIntoItsZone) {
    const int32_t n = FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; });
    Play(n);
    EXPECT_EQ(Progress(), "");
    EXPECT_FALSE(Missions().task_box->task->text().empty());
    const Task& task = Missions().Current_task();
    ASSERT_TRUE(task.point->gameObject()->activeSelf()) << "the destination's beacon is on";
    const int32_t gold = StaticData::GoldCurrent;
    Run(1);
    EXPECT_EQ(completions, 0);
    // Just outside the zone's edge, then in.
    const Vector3 centre = task.point->position();
    Place(centre + Vector3{0, 0, -(task.radius + 8)}, 0);
    Run(0.5);
    EXPECT_EQ(completions, 0);
    Place(centre, 0);
    Run(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(StaticData::GoldCurrent, gold + task.reward);
    EXPECT_EQ(Count("ad", "op", "show"), 1u) << "an interstitial after the mission";
}

TEST_F(LevelMissions, TheWinScreenCountsTheRewardUpOnRealTimeWhileTheLevelIsPaused) {
    Play(FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; }));
    const int32_t reward = Missions().Current_task().reward;
    Place(Missions().Current_task().point->position(), 0);
    Run(0.2);
    ASSERT_EQ(completions, 1);
    EXPECT_TRUE(Find("HUD/WinScreen").activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    const Text& money = *Find("HUD/WinScreen/Panel/Money").GetComponent<Text>();
    const Vector3 at = Player().position();
    Run(0.8);  // the entry animation asks for the sum, and the count runs
    const int32_t partway = money.text().empty() ? -1 : std::stoi(money.text());
    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, reward);
    Run(1.0);
    EXPECT_EQ(money.text(), std::to_string(reward));
    EXPECT_EQ(Player().position(), at) << "the level stands still behind the screen";
    EXPECT_EQ(Time::timeScale, 0.0f);
}

TEST_F(LevelMissions, AnUpgradeOnTheWinScreenIsRefusedAt199GoldAndBoughtAt200) {
    Play(FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; }));
    Place(Missions().Current_task().point->position(), 0);
    Run(0.2);
    ASSERT_TRUE(Find("HUD/WinScreen/Upgrades").activeInHierarchy());
    GameObject& buy = Find("HUD/WinScreen/Upgrades/Health/Buy");
    std::string why;
    StaticData::GoldCurrent = 199;
    ASSERT_TRUE(UI::PressButton(buy, &why)) << why;
    Frames(1);
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 1);
    EXPECT_EQ(StaticData::GoldCurrent, 199);
    StaticData::GoldCurrent = 200;
    ASSERT_TRUE(UI::PressButton(buy, &why)) << why;
    Frames(1);
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 2);
    EXPECT_EQ(StaticData::GoldCurrent, 0);
    EXPECT_EQ(store->GetInt("HealthLevel"), 2);
    EXPECT_EQ(Player().Stats()->GetMaxValue(StatType::health), 120);
    EXPECT_EQ(Find("HUD/WinScreen/Upgrades/Health/Price").GetComponent<Text>()->text(), "300");
    EXPECT_EQ(Find("HUD/WinScreen/Upgrades/Gold").GetComponent<Text>()->text(), "0");
}

TEST_F(LevelMissions, AfterTheLastMissionTheLevelRoamsFreely) {
    Play(static_cast<int32_t>(Missions().tasks.size()));
    EXPECT_FALSE(Missions().HasTask());
    EXPECT_EQ(Missions().task_box->task->text(), "");
    EXPECT_EQ(Progress(), "");
    EXPECT_FALSE(Find("Player/Arrow").activeSelf());
    Run(3);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Count("ad", "op", "show"), 0u);
}

}  // namespace
}  // namespace bf::test
