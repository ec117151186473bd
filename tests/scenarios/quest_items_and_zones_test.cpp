// The level's hand-placed quest items and spawn zones as a player meets them: a golden fish waiting
// under an eat mission's beacon counts once when its corpse is eaten and is gone afterwards, a crab
// waiting under a mission's beacon pays its reward and counts for that kill
// mission, and the reef fills with what lies on its floor while the dolphin is over it and
// empties when it swims off.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/spawn_zone.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/missions/quest_item.h"
#include "game/missions/task_controller.h"
#include "game/player/player_controller.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class QuestItemsAndZones : public LevelScenario {
protected:
    TaskController& Missions() { return *Level().task_controller; }
    // Only the hand-placed objects in the sea: the spawner hands nothing out.
    void QuietSpawner() {
        if (BotController* s = Level().spawn_controller.get()) s->max_objects = 0;
    }
    void Play(int32_t n) {
        StaticData::MissionLevel = n;
        Level().Restart();
        Frames(2);
        QuietSpawner();
    }
    std::string Progress() { return Missions().task_box->progress->text(); }
    int32_t MissionWithQuestItems(TaskAction kind);
    // The creatures with quest items waiting under a mission's point.
    static std::vector<NPCBehaviour*> Waiting(const Task& task);
    static float Horizontal(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

// The first mission of kind `kind` whose point has creatures with quest items waiting under it.
int32_t QuestItemsAndZones::MissionWithQuestItems(TaskAction kind) {
    const auto& tasks = Missions().tasks;
    for (size_t i = 1; i < tasks.size(); ++i)
        if (tasks[i].action_req == kind && !Waiting(tasks[i]).empty()) return static_cast<int32_t>(i);
    throw std::runtime_error("no mission of that kind has quest items under its point");
}

std::vector<NPCBehaviour*> QuestItemsAndZones::Waiting(const Task& task) {
    std::vector<NPCBehaviour*> out;
    if (!task.point) return out;
    for (const Transform* child : task.point->children())
        if (child->gameObject()->GetComponent<QuestItem>())
            if (auto* npc = child->gameObject()->GetComponent<NPCBehaviour>()) out.push_back(npc);
    return out;
}

TEST_F(QuestItemsAndZones, AGoldenFishUnderItsMissionsBeaconCountsOnceWhenEatenAndIsGone) {
    const int32_t n = MissionWithQuestItems(TaskAction::Eat);
    NPCBehaviour* waiting = Waiting(Missions().tasks[static_cast<size_t>(n)]).front();
    EXPECT_FALSE(waiting->gameObject()->activeInHierarchy()) << "it waits for its mission";
    EXPECT_EQ(waiting->hp, 0);
    const std::string path = waiting->gameObject()->Path();

    Play(n);
    auto* fish = Find(path).GetComponent<NPCBehaviour>();
    EXPECT_EQ(fish->hp, fish->max_hp) << "its quest item made it ready";
    const int32_t needed = Missions().TotalReqAtStart();
    ASSERT_GE(needed, 2);
    Place(fish->transform()->position() + Vector3{0, 0, -3}, 0);
    Run(1.2);
    ASSERT_TRUE(Missions().InZone());
    BiteToDeath(*fish);
    EXPECT_EQ(Progress(), "Completed: 0/" + std::to_string(needed)) << "a kill is no meal";
    Heal();
    (*Player().Stats())[StatType::hunger] = 10;
    BringClose(*fish);
    Frames(2);
    ASSERT_TRUE(Find("HUD/Eat").activeSelf()) << "the corpse is offered";
    Press("HUD/Eat");
    Frames(2);
    EXPECT_EQ(Progress(), "Completed: 1/" + std::to_string(needed));
    EXPECT_EQ(world->FindByPath(path, true), nullptr) << "eaten, it is destroyed";
    Run(2);
    EXPECT_EQ(Progress(), "Completed: 1/" + std::to_string(needed));
    EXPECT_TRUE(trace->Errors().empty());
}

TEST_F(QuestItemsAndZones, ACrabWaitingUnderItsMissionsBeaconPaysItsRewardAndCountsForTheKillMission) {
    const int32_t n = MissionWithQuestItems(TaskAction::Kill);
    NPCBehaviour* waiting = Waiting(Missions().tasks[static_cast<size_t>(n)]).front();
    EXPECT_FALSE(waiting->gameObject()->activeInHierarchy()) << "it waits for its mission";
    EXPECT_EQ(waiting->hp, 0);
    const std::string path = waiting->gameObject()->Path();

    Play(n);
    auto* crab = Find(path).GetComponent<NPCBehaviour>();
    ASSERT_TRUE(crab->gameObject()->activeInHierarchy());
    EXPECT_EQ(crab->hp, crab->max_hp);
    Place(crab->transform()->position() + Vector3{0, 0, -3}, 0);
    Run(1.2);
    ASSERT_TRUE(Missions().InZone());
    const int32_t needed = Missions().TotalReqAtStart();
    const int32_t gold = StaticData::GoldCurrent;
    const int32_t total = StaticData::GoldTotal;
    BiteToDeath(*crab);
    Frames(2);
    EXPECT_EQ(StaticData::GoldCurrent, gold + crab->reward);
    EXPECT_EQ(StaticData::GoldTotal, total + crab->reward);
    EXPECT_EQ(Texts("HUD/Gold").back(), std::to_string(gold + crab->reward));
    EXPECT_EQ(Progress(), "Completed: 1/" + std::to_string(needed)) << crab->task_keys.at(0);
    EXPECT_TRUE(trace->Errors().empty());
}

TEST_F(QuestItemsAndZones, TheReefFillsWhileTheDolphinIsOverItAndEmptiesWhenItSwimsOff) {
    QuietSpawner();
    auto& reef = *Find("SpawnZones/Reef").GetComponent<SpawnZone>();
    ASSERT_GT(reef.max_objects, 0);
    EXPECT_TRUE(reef.objects_spawned.empty());
    const Vector3 centre = reef.transform()->position();
    Place(centre + Vector3{0, 0, -120}, 0);
    Run(0.5);
    Place({centre.x, -2, centre.z}, 0);
    Run(0.5);
    ASSERT_EQ(reef.objects_spawned.size(), static_cast<size_t>(reef.max_objects));
    for (const Ref<GameObject>& obj : reef.objects_spawned) {
        ASSERT_TRUE(obj);
        const Vector3 at = obj->transform()->position();
        EXPECT_TRUE(obj->activeInHierarchy());
        EXPECT_LE(Horizontal(at, centre), reef.spawn_radius + 1e-3f);
        EXPECT_NEAR(at.y, GroundUnder(at), 0.05f) << obj->Path() << " lies on the floor";
        EXPECT_LT(at.y, -2.0f) << "under water";
    }
    const std::vector<Ref<GameObject>> placed = reef.objects_spawned;
    Place(centre + Vector3{0, 0, -120}, 0);
    Run(0.5);
    EXPECT_TRUE(reef.objects_spawned.empty());
    for (const Ref<GameObject>& obj : placed)
        EXPECT_FALSE(obj->activeSelf()) << obj->Path() << " is back in the pool";
    EXPECT_TRUE(trace->Errors().empty());
}

// Every zone of the level lies in the water over the ground its probes look for, near enough to
// the surface to be seen, so that every draw of a dolphin's visit places something in sight.
TEST_F(QuestItemsAndZones, EveryZoneOfTheLevelLiesOverItsGroundUnderWater) {
    const auto zones = world->FindObjectsOfType<SpawnZone>();
    ASSERT_EQ(zones.size(), 3u);
    for (SpawnZone* zone : zones) {
        SCOPED_TRACE(zone->gameObject()->Path());
        const Vector3 c = zone->transform()->position();
        EXPECT_GT(zone->spawn_radius, 5.0f);
        EXPECT_GE(zone->max_objects, 4);
        EXPECT_LE(zone->max_objects, 20);
        EXPECT_FALSE(zone->allowed_objects_keys.empty());
        for (const std::string& key : zone->allowed_objects_keys)
            EXPECT_NO_THROW(Find("Pool/" + key)) << key;
        for (int i = 0; i < 16; ++i) {
            const float a = static_cast<float>(i) * 0.3927f;
            const Vector3 rim = c + Vector3{std::cos(a), 0, std::sin(a)} * zone->spawn_radius;
            EXPECT_LT(GroundUnder(rim), -3.0f) << "the floor at " << rim.x << ", " << rim.z << " lies under water";
            EXPECT_GT(GroundUnder(rim), -45.0f) << "within sight of the surface";
        }
        EXPECT_GT(Horizontal(c, Player().position()), zone->spawn_radius + 30) << "away from the start";
    }
}

}  // namespace
}  // namespace bf::test
