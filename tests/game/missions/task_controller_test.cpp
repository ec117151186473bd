/*
 * Drives the mission controller through a small scene and checks what it writes to the mission
 * box, the popup, the arrow and the zone. SetUp builds the scene and hooks up a completion
 * counter; Start then fills a two-entry mission list, calls Init and sets mission 1. From there a
 * test raises meals and kills through the spawner's events, or zone entries by calling the trigger
 * methods directly, and reads back the progress text, the pair values and the counter. Frames are
 * run only where the controller's timed work matters, such as the zone following its point.
 */
#include "game/missions/task_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/register_game.h"
#include "game/ui/popups.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/physics/physics.h"
#include "tests/game/support/trace_capture.h"
#include "tests/game/support/game_world.h"

namespace bf {
namespace {

// Test names come from the case's own name field, so a failure reads as EatIgnoresAKill and not as
// an index. GoogleTest wants such names unique within a suite and made of letters, digits and
// underscores.
inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

// The mission controller with its box, popup, arrow and a destination point, beside a spawner
// whose events the tests raise as the spawner would. Designer values differ from the defaults: the
// zone starts with radius 2 away from the point, the point is inactive until a mission needs it.
class MissionRig : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);

        spawner = world.CreateObject("Spawner")->AddComponent<BotController>();
        // Must be set before Start runs, because Init finds the spawner through this static
        // pointer when it subscribes.
        BotController::Instance = spawner;

        GameObject* box = world.CreateObject("MissionBox");
        task_box = box->AddComponent<MissionBox>();
        task_box->task = world.CreateObject("Task", box->transform())->AddComponent<Text>();
        task_box->progress = world.CreateObject("Progress", box->transform())->AddComponent<Text>();
        // Seeded so that a test expecting an empty count proves the controller wrote it; without
        // this a text that was never touched would pass as well.
        task_box->progress->SetText("stale");

        GameObject* message = world.CreateObject("Message");
        popup = message->AddComponent<PopupInfo>();
        popup->label = world.CreateObject("Text", message->transform())->AddComponent<Text>();
        popup->show_time = 3;

        GameObject* arrowObj = world.CreateObject("Arrow");
        arrowObj->transform()->SetPosition({0, 3, 0});
        // Starts hidden, so an arrow seen later was switched on by the mission.
        arrowObj->SetActive(false);
        arrow = arrowObj->transform();

        GameObject* bay = world.CreateObject("Bay");
        bay->transform()->SetPosition({40, -2, -30});
        bay->SetActive(false);
        point = bay->transform();

        GameObject* zoneObj = world.CreateObject("Missions");
        zoneObj->transform()->SetPosition({1, -500, 3});
        zone = zoneObj->AddComponent<SphereCollider>();
        zone->radius = 2;
        zone->isTrigger = true;
        controller = zoneObj->AddComponent<TaskController>();
        controller->task_box = task_box;
        controller->popup = popup;
        controller->arrow = arrow;
        // Subscribed before a mission is set, so a completion raised inside SetTask is counted
        // too. The lambda captures the fixture, which owns the world holding the controller.
        controller->OnComplete.Add([this] { ++completions; });

        GameObject* dolphin = world.CreateObject("Dolphin");
        // The two volumes carry different tags; the tests expect the one tagged Player to open the
        // zone and the other to be ignored.
        dolphin->tag = "Player";
        playerVolume = dolphin->AddComponent<SphereCollider>();
        GameObject* rock = world.CreateObject("Rock");
        rock->tag = "Enemy";
        otherVolume = rock->AddComponent<SphereCollider>();
    }
    void TearDown() override {
        // The resets run while the world is still current; only then is the pointer cleared, since
        // the world itself dies with the fixture.
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }

    static std::shared_ptr<TaskKeyValuePair> Pair(const std::string& key, int32_t value) {
        return std::make_shared<TaskKeyValuePair>(TaskKeyValuePair{key, value});
    }
    // Mission 1 of a chain whose entry 0 is never played.
    void Start(TaskAction action, std::vector<std::shared_ptr<TaskKeyValuePair>> pairs, bool withPoint = false,
               float radius = 0, int32_t reward = 90) {
        Task t;
        t.action_req = action;
        t.task_keys_values = std::move(pairs);
        // Without the flag the point stays null, so a mission started with default arguments has
        // no zone.
        if (withPoint) t.point = point;
        t.radius = radius;
        t.description = "Mission under test";
        t.reward = reward;
        controller->tasks = {Task{}, t};
        // Init comes first so that the controller already listens to the spawner when the mission
        // begins; events raised before it would reach nobody.
        controller->Init();
        controller->SetTask(1);
    }
    Food* Meal(std::vector<std::string> keys) {
        auto* food = world.CreateObject("Meal")->AddComponent<Food>();
        food->task_keys = std::move(keys);
        return food;
    }
    NPCBehaviour* Creature(std::vector<std::string> keys) {
        GameObject* obj = world.CreateObject("Creature");
        // Switched off before the behaviour is added: the tests need the creature's keys, not a
        // creature that acts.
        obj->SetActive(false);
        auto* npc = obj->AddComponent<NPCBehaviour>();
        npc->task_keys = std::move(keys);
        return npc;
    }
    // Raises the event by hand, so nothing has to be eaten in the simulation. A controller that
    // has not subscribed sees nothing.
    void Eat(Food* f) { spawner->OnEated(f); }
    void Kill(NPCBehaviour* n) { spawner->OnDeath(n); }
    std::string Progress() const { return task_box->progress->text(); }
    // One frame is 1/50 s, so 50 frames make a second; the timing tests count in these units.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Frame(1.0 / 50);
    }

    // Declared before the other members and so destroyed last. The raw pointers below refer to
    // objects made through this world and are not deleted here.
    World world;
    test::TraceCapture trace;
    BotController* spawner = nullptr;
    MissionBox* task_box = nullptr;
    PopupInfo* popup = nullptr;
    Transform* arrow = nullptr;
    Transform* point = nullptr;
    SphereCollider* zone = nullptr;
    TaskController* controller = nullptr;
    SphereCollider* playerVolume = nullptr;
    SphereCollider* otherVolume = nullptr;
    int completions = 0;
};

TEST_F(MissionRig, AnEatMissionOfThreeShowsEachStepAndCompletesOnceAfterTheThird) {
    Start(TaskAction::Eat, {Pair("fish", 3)});
    EXPECT_EQ(task_box->task->text(), "Mission under test");
    EXPECT_EQ(popup->label->text(), "Mission under test");
    EXPECT_EQ(Progress(), "Completed: 0/3");
    const char* expected[] = {"Completed: 1/3", "Completed: 2/3", "Completed: 3/3"};
    for (int i = 0; i < 3; ++i) {
        // Looked at before each meal, so a completion raised early, say at 2/3, fails here instead
        // of being hidden by the final count.
        EXPECT_EQ(completions, 0);
        // The meal lists clam first, which no pair asks for, so a key without a match must not end
        // the search before fish is tried.
        Eat(Meal({"clam", "fish"}));
        EXPECT_EQ(Progress(), expected[i]);
    }
    EXPECT_EQ(completions, 1);
    Eat(Meal({"fish"}));
    EXPECT_EQ(completions, 1) << "every pair is at 0: nothing more counts";
    EXPECT_EQ(Progress(), "Completed: 3/3");
}

// byKill picks the event to raise and counts says whether the mission should react to it.
struct KindCase {
    const char* name;
    TaskAction mission;
    bool byKill;
    bool counts;
};

class MissionKinds : public MissionRig, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MissionKinds, CountOnlyTheEventOfTheirOwnKind) {
    // Two are needed and one event is raised, so a counted event shows as 1/2 and the mission is
    // still running when the text is read.
    Start(GetParam().mission, {Pair("fish", 2)});
    if (GetParam().byKill)
        Kill(Creature({"fish"}));
    else
        Eat(Meal({"fish"}));
    EXPECT_EQ(Progress(), GetParam().counts ? "Completed: 1/2" : "Completed: 0/2");
}

INSTANTIATE_TEST_SUITE_P(Missions, MissionKinds,
                         ::testing::Values(KindCase{"EatCountsAMeal", TaskAction::Eat, false, true},
                                           KindCase{"EatIgnoresAKill", TaskAction::Eat, true, false},
                                           KindCase{"KillCountsAKill", TaskAction::Kill, true, true},
                                           KindCase{"KillIgnoresAMeal", TaskAction::Kill, false, false}),
                         CaseName);

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;
    const char* progress;
};

class MissionKeys : public MissionRig, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MissionKeys, MatchByExactText) {
    // The total is 2 + 1 = 3. One fish leaves 1 + 1 = 2 still needed, which shows as 1/3; a meal
    // that matches neither pair leaves 0/3.
    Start(TaskAction::Eat, {Pair("fish", 2), Pair("clam", 1)});
    Eat(Meal(GetParam().keys));
    EXPECT_EQ(Progress(), GetParam().progress);
    EXPECT_EQ(completions, 0);
}

// Fish and "fish " with a blank must both miss, so keys are neither folded to one case nor
// trimmed. An empty key list is legal and matches nothing.
INSTANTIATE_TEST_SUITE_P(Missions, MissionKeys,
                         ::testing::Values(KeyCase{"SameText", {"fish"}, "Completed: 1/3"},
                                           KeyCase{"OtherCase", {"Fish"}, "Completed: 0/3"},
                                           KeyCase{"TrailingSpace", {"fish "}, "Completed: 0/3"},
                                           KeyCase{"NoneOfTheKeys", {"turtle", "crab"}, "Completed: 0/3"},
                                           KeyCase{"EmptyKeyList", {}, "Completed: 0/3"}),
                         CaseName);

TEST_F(MissionRig, ACreatureOfTwoPairsCountsForTheFirstOnlyAndNotAtAllOnceItIsDone) {
    // The order of the mission's pairs decides, not the order of the creature's keys: the creature
    // names fish first, yet pair 0, shark, goes from 1 to 0 and fish stays at 2.
    Start(TaskAction::Kill, {Pair("shark", 1), Pair("fish", 2)});
    Kill(Creature({"fish", "shark"}));
    EXPECT_EQ(controller->Current_task().task_keys_values[0]->value, 0);
    EXPECT_EQ(controller->Current_task().task_keys_values[1]->value, 2);
    // Shark matches again although it is at 0. Its value does not go below zero and the kill does
    // not pass on to fish, so the text stays at 3 - (0 + 2) = 1.
    Kill(Creature({"fish", "shark"}));
    EXPECT_EQ(controller->Current_task().task_keys_values[1]->value, 2) << "the done first pair takes it";
    EXPECT_EQ(Progress(), "Completed: 1/3");
    // Without the shark key the search reaches pair 1, which drops from 2 to 1.
    Kill(Creature({"fish"}));
    EXPECT_EQ(Progress(), "Completed: 2/3");
}

TEST_F(MissionRig, OfTwoPairsWithTheSameKeyOnlyTheFirstIsCountedDown) {
    // The total is 1 + 1 = 2. The first meal takes pair 0 to 0; the second finds pair 0 again and
    // stops there, so pair 1 keeps its 1 and no completion is raised.
    Start(TaskAction::Eat, {Pair("fish", 1), Pair("fish", 1)});
    Eat(Meal({"fish"}));
    Eat(Meal({"fish"}));
    EXPECT_EQ(Progress(), "Completed: 1/2");
    EXPECT_EQ(completions, 0);
}

TEST_F(MissionRig, WithAZoneAKillCountsOnlyWhileThePlayerIsInside) {
    // Four kills follow: before any entry, after the rock's entry, with the player inside and
    // after the player left. Only the third may count.
    Start(TaskAction::Kill, {Pair("crab", 2)}, true, 17);
    Kill(Creature({"crab"}));
    EXPECT_EQ(Progress(), "Completed: 0/2");
    controller->OnTriggerEnter(*otherVolume);
    Kill(Creature({"crab"}));
    EXPECT_EQ(Progress(), "Completed: 0/2") << "only the player's volume opens the zone";
    controller->OnTriggerEnter(*playerVolume);
    Kill(Creature({"crab"}));
    EXPECT_EQ(Progress(), "Completed: 1/2");
    controller->OnTriggerExit(*playerVolume);
    Kill(Creature({"crab"}));
    EXPECT_EQ(Progress(), "Completed: 1/2");
    EXPECT_EQ(completions, 0);
}

TEST_F(MissionRig, AReachMissionHidesTheCountAndCompletesOnEachEntryOfThePlayer) {
    // With no pairs there is nothing to count down, so the entry itself is the goal. The
    // controller does not remember that it was reached: leaving and entering again raises
    // completion a second time.
    Start(TaskAction::Reach, {}, true, 17);
    EXPECT_EQ(Progress(), "");
    controller->OnTriggerEnter(*otherVolume);
    EXPECT_EQ(completions, 0);
    controller->OnTriggerEnter(*playerVolume);
    EXPECT_EQ(completions, 1);
    controller->OnTriggerExit(*playerVolume);
    controller->OnTriggerEnter(*playerVolume);
    EXPECT_EQ(completions, 2);
}

TEST_F(MissionRig, AZoneMissionMovesTheZoneOntoThePointSizesItAndShowsTheArrow) {
    // No frame is run before the checks, so point, radius, position and arrow must be set within
    // SetTask and not by the later follow routine.
    Start(TaskAction::Reach, {}, true, 17);
    EXPECT_TRUE(point->gameObject()->activeSelf());
    EXPECT_EQ(zone->radius, 17);
    EXPECT_EQ(controller->transform()->position(), Vector3(40, -2, -30));
    EXPECT_TRUE(arrow->gameObject()->activeSelf());
}

TEST_F(MissionRig, APointWithoutZoneIsSwitchedOnButTheZoneAndArrowStayAsTheSceneSetThem) {
    // Radius 0 means no zone even though a point is given.
    Start(TaskAction::Eat, {Pair("fish", 1)}, true, 0);
    EXPECT_TRUE(point->gameObject()->activeSelf());
    EXPECT_EQ(zone->radius, 2);
    EXPECT_EQ(controller->transform()->position(), Vector3(1, -500, 3));
    point->SetPosition({5, 5, 5});
    // 80 frames are 1.6 s, longer than the one second between follow steps, so a routine running
    // by mistake would have moved the zone by now.
    Frames(80);
    EXPECT_EQ(controller->transform()->position(), Vector3(1, -500, 3)) << "no follow routine";
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
}

TEST_F(MissionRig, TheZoneFollowsItsPointAndTheArrowHidesInsideOncePerSecond) {
    Start(TaskAction::Kill, {Pair("crab", 2)}, true, 17);
    point->SetPosition({-10, 0, 60});
    Frames(40);  // 0.8 s: not yet
    EXPECT_EQ(controller->transform()->position(), Vector3(40, -2, -30));
    // That makes 51 frames, or 1.02 s. The one frame beyond 50 leaves room for the summed steps of
    // 1/50 to fall just short of a second.
    Frames(11);
    EXPECT_EQ(controller->transform()->position(), Vector3(-10, 0, 60));

    controller->OnTriggerEnter(*playerVolume);
    EXPECT_TRUE(arrow->gameObject()->activeSelf()) << "the arrow's look is refreshed once a second";
    Frames(51);
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
    // The exit also shows only at the next refresh, hence the same wait of 51 frames.
    controller->OnTriggerExit(*playerVolume);
    Frames(51);
    EXPECT_TRUE(arrow->gameObject()->activeSelf());
}

TEST_F(MissionRig, TheArrowLooksAtTheZoneWithItsPitchFixedAtSixty) {
    Start(TaskAction::Reach, {}, true, 17);
    Frames(1);
    // From (0, 3, 0) toward (40, -2, -30): yaw atan2(40, -30).
    const float yaw = std::atan2(40.0f, -30.0f) * 180.0f / 3.14159265f;
    // The target lies 5 lower at a horizontal distance of 50, a true pitch of about 5.7 degrees,
    // so 60 can only be the fixed value.
    EXPECT_NEAR(controller->tmpVect3.x, 60, 1e-3);
    // The yaw is about 126.87 degrees. The remainder folds the difference into -180 to 180, so
    // 126.87 and -233.13 count as the same direction.
    EXPECT_NEAR(std::remainder(controller->tmpVect3.y - yaw, 360.0f), 0, 0.05);
    const Vector3 e = arrow->eulerAngles();
    EXPECT_NEAR(std::remainder(e.x - 60, 360.0f), 0, 0.05);
    EXPECT_NEAR(std::remainder(e.y - yaw, 360.0f), 0, 0.05);
}

TEST_F(MissionRig, AnEatenQuestItemCountsLikeASpawnedMeal) {
    Start(TaskAction::Eat, {Pair("pearl", 2)});
    // Calls the controller itself, past the spawner's event, and must still count down the same
    // pair.
    controller->ItemEated(Meal({"pearl"}));
    EXPECT_EQ(Progress(), "Completed: 1/2");
}

TEST_F(MissionRig, AMissionNeedingNothingShowsZeroOfZeroAndIsDoneBeforeAnyoneListens) {
    // Set up by hand instead of through Start, because the second listener has to be added after
    // SetTask has returned.
    Task t;
    t.action_req = TaskAction::Kill;
    t.description = "Nothing to do";
    controller->tasks = {Task{}, t};
    int early = 0;
    controller->Init();
    controller->SetTask(1);
    controller->OnComplete.Add([&early] { ++early; });
    EXPECT_EQ(Progress(), "Completed: 0/0");
    EXPECT_EQ(completions, 1) << "raised inside SetTask, to the listeners of that moment";
    // The mission is already done at 0 of 0, so a later kill must not raise completion again for
    // the late listener.
    Kill(Creature({"fish"}));
    EXPECT_EQ(early, 0);
}

TEST_F(MissionRig, PastTheLastMissionTheLevelRoamsFreelyAndNothingCompletes) {
    Start(TaskAction::Reach, {}, true, 17);
    // The list has two entries, so this is index 2, the first one past the end.
    const size_t past = controller->tasks.size();
    arrow->gameObject()->SetActive(true);
    controller->SetTask(static_cast<int32_t>(past));
    EXPECT_FALSE(controller->HasTask());
    EXPECT_EQ(task_box->task->text(), "");
    EXPECT_EQ(Progress(), "");
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
    // Mission 1 had a reward of 90; a 0 here shows that the current task is an empty one and not
    // the mission left behind.
    EXPECT_EQ(controller->Current_task().reward, 0);
    controller->OnTriggerEnter(*playerVolume);
    Kill(Creature({"fish"}));
    Eat(Meal({"fish"}));
    controller->Progress();
    EXPECT_EQ(completions, 0);
    // 1.2 s is enough for a once-a-second refresh left over from mission 1 to switch the arrow on
    // again.
    Frames(60);
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
}

TEST_F(MissionRig, WithoutASpawnerInitSubscribesToNothingAndMissionsStillStart) {
    // Cleared before Start, since Init reads it. The spawner object itself lives on, so its
    // listener count can still be checked.
    BotController::Instance = nullptr;
    Start(TaskAction::Eat, {Pair("fish", 1)});
    EXPECT_EQ(spawner->OnEated.size(), 0u);
    EXPECT_EQ(Progress(), "Completed: 0/1");
}

}  // namespace
}  // namespace bf
