/*
 * Exercises a trigger zone that is moved between table entries with an arrow pointing at it, and a
 * radar that looks up the player. Three parallel tables are indexed by the mission number.
 * SetMission moves the zone or switches it off and sets the reached state at once, while the
 * arrow's turn and the dolphin's coming and going show after frames have run. DebugActivateTask
 * moves the zone too but leaves the selected ID alone. The current world and the process state are
 * shared between tests, so they are put back at the end.
 */
#include "game/missions/task_aux_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/missions/radar.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"

namespace bf {
namespace {

// Names each parameterised case after its name field. googletest accepts only letters, digits and
// underscores there and wants the names unique, hence "WithoutAZone" in one word.
inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

// The second destination zone with a table of three entries: a reef with a zone of 18.5, an
// entry without a zone (its centre set all the same) and a wreck with a zone of 7. The zone starts
// small and far from all of them, the arrow above the dolphin.
class AuxZoneRig : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);
        Physics::Attach(world);

        GameObject* arrowObj = world.CreateObject("Arrow");
        arrowObj->transform()->SetPosition({0, 3, 0});
        arrow = arrowObj->transform();

        GameObject* zoneObj = world.CreateObject("AuxZone");
        zoneObj->transform()->SetPosition({5, -300, 5});
        zone = zoneObj->AddComponent<SphereCollider>();
        zone->isTrigger = true;
        // Differs from the 18.5, 0 and 7 in the table, so a radius still at 1.5 proves that an
        // entry left the zone's size alone.
        zone->radius = 1.5f;
        aux = zoneObj->AddComponent<TaskAuxScript>();
        aux->arrow = arrow;
        aux->positions = {Point("Reef", {30, -4, 12}), Point("Lagoon", {-8, -2, -8}), Point("Wreck", {-25, -10, 40})};
        aux->radiuses = {18.5f, 0, 7};
        aux->special_names = {"reef", "none", "wreck"};
        aux->OnZoneReached.Add([this] { ++reached; });

        GameObject* dolphin = world.CreateObject("Dolphin");
        // The tag sets the dolphin apart: the rock in a later test has the same collider and
        // kinematic body but no tag, and is not reported.
        dolphin->tag = "Player";
        // Far outside every entry's zone, so nothing is reached until a test moves the dolphin.
        dolphin->transform()->SetPosition({200, 0, 200});
        dolphin->AddComponent<SphereCollider>()->radius = 1;
        dolphin->AddComponent<Rigidbody>()->isKinematic = true;
        player = dolphin->transform();
        Frames(1);
    }
    // The debug cases raise the log level, so it goes back to Warning here. The current world is
    // cleared because the world is a member and dies with the fixture.
    void TearDown() override {
        Log::SetLevel(LogLevel::Warning);
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }
    Transform* Point(const std::string& name, const Vector3& at) {
        GameObject* obj = world.CreateObject(name);
        obj->transform()->SetPosition(at);
        return obj->transform();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Frame(1.0 / 50);
    }

    World world;
    test::TraceCapture trace;
    Transform* arrow = nullptr;
    Transform* player = nullptr;
    SphereCollider* zone = nullptr;
    TaskAuxScript* aux = nullptr;
    int reached = 0;
};

TEST_F(AuxZoneRig, AnEntryWithoutAZoneSwitchesZoneAndArrowOffAndCountsAsReached) {
    aux->SetMission(1);
    EXPECT_EQ(aux->ID, 1);
    EXPECT_TRUE(aux->correct_zone);
    EXPECT_FALSE(zone->enabled());
    EXPECT_FALSE(arrow->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(zone->radius, 1.5f) << "the zone keeps its size";
    EXPECT_EQ(aux->transform()->position(), (Vector3{5, -300, 5})) << "and its place";
    // The arrow is left alone from then on.
    const Quaternion before = arrow->rotation();
    Frames(2);
    EXPECT_EQ(arrow->rotation(), before);
}

TEST_F(AuxZoneRig, AnEntryWithAZoneMovesItThereWithItsRadiusAndTheArrowPointsAtItPitchedAt60) {
    // Starting from entry 1 leaves the zone off and counted as reached, so the checks after
    // SetMission(0) show that both are undone.
    aux->SetMission(1);
    arrow->gameObject()->SetActive(true);
    aux->SetMission(0);
    EXPECT_EQ(aux->ID, 0);
    EXPECT_FALSE(aux->correct_zone);
    EXPECT_TRUE(zone->enabled());
    EXPECT_FLOAT_EQ(zone->radius, 18.5f);
    EXPECT_EQ(aux->transform()->position(), (Vector3{30, -4, 12}));
    // The arrow is turned during a frame, so its angles are read after one has run.
    Frames(1);
    const Vector3 angles = arrow->eulerAngles();
    EXPECT_NEAR(angles.x, 60, 1e-3f);
    EXPECT_NEAR(aux->tmpVect3.x, 60, 1e-3f);
    EXPECT_NEAR(aux->tmpVect3.y, angles.y, 1e-3f);
    // Yaw toward the reef from the arrow at (0, 3, 0): along +x and +z, +x the more.
    EXPECT_NEAR(angles.y, std::atan2(30.0f, 12.0f) * 180 / 3.14159265f, 0.01f);
}

TEST_F(AuxZoneRig, TheDolphinSwimmingInIsReportedOnceAndLeavingClearsTheZone) {
    aux->SetMission(2);
    Frames(1);
    // Sits at the very centre of the wreck's zone, so its position cannot be the reason it goes
    // unreported.
    GameObject* rock = world.CreateObject("Rock");
    rock->AddComponent<SphereCollider>()->radius = 1;
    rock->AddComponent<Rigidbody>()->isKinematic = true;
    rock->transform()->SetPosition({-25, -10, 40});
    Frames(2);
    EXPECT_EQ(reached, 0) << "only the dolphin's volumes count";
    EXPECT_FALSE(aux->correct_zone);
    // The offset from the wreck is (2, 0, 1), about 2.2 long and well inside the radius of 7.
    player->SetPosition({-23, -10, 41});
    Frames(2);
    EXPECT_EQ(reached, 1);
    EXPECT_TRUE(aux->correct_zone);
    // Staying inside for more frames must not raise the event again.
    Frames(5);
    EXPECT_EQ(reached, 1);
    player->SetPosition({200, 0, 200});
    Frames(2);
    EXPECT_FALSE(aux->correct_zone);
    EXPECT_EQ(reached, 1);
}

struct DebugCase {
    const char* name;
    int32_t id;
    const char* line;
    Vector3 zoneAt;
    float radius;
};

class AuxZoneDebug : public AuxZoneRig, public ::testing::WithParamInterface<DebugCase> {};

TEST_P(AuxZoneDebug, DebugActivateTaskLogsTheEntryAndMovesTheZoneLeavingTheSelection) {
    // The entry's line is read back from the captured log, so Info messages are let through before
    // the call.
    Log::SetLevel(LogLevel::Info);
    const DebugCase& c = GetParam();
    // Leaves ID at 1, the zone off and correct_zone true. The checks below can then tell what the
    // debug call changes, the zone and correct_zone, from what it keeps, the ID.
    aux->SetMission(1);
    aux->DebugActivateTask(c.id);
    std::vector<std::string> lines;
    for (const Json& e : trace.Events("log"))
        lines.push_back(e.value("msg", ""));
    ASSERT_FALSE(lines.empty());
    // Compares the last line alone, so anything logged earlier does not matter.
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_EQ(aux->ID, 1);
    EXPECT_FALSE(aux->correct_zone);
    EXPECT_TRUE(zone->enabled()) << "even for an entry without a zone";
    EXPECT_FLOAT_EQ(zone->radius, c.radius);
    EXPECT_EQ(aux->transform()->position(), c.zoneAt);
}

// The entry without a zone prints dashes for position and radius, yet the zone still moves to that
// entry's centre and takes the radius 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, AuxZoneDebug,
    ::testing::Values(DebugCase{"Reef", 0, "ID: 0, Position: (30.00, -4.00, 12.00), Radius: 18.50, Special: reef",
                                {30, -4, 12}, 18.5f},
                      DebugCase{"WithoutAZone", 1, "ID: 1, Position: -, Radius: -, Special: none", {-8, -2, -8}, 0},
                      DebugCase{"Wreck", 2, "ID: 2, Position: (-25.00, -10.00, 40.00), Radius: 7.00, Special: wreck",
                                {-25, -10, 40}, 7}),
    CaseName);

TEST_F(AuxZoneRig, AnEntryPastTheTablesIsRefusedWithAnErrorAndChangesNothing) {
    aux->special_names.pop_back();  // the wreck has no label: entry 2 is missing from one table
    aux->SetMission(0);
    // 2 fits two tables but is past the shortened one, 3 is past all three, and -1 lies before
    // their start.
    for (int32_t id : {2, 3, -1}) {
        aux->SetMission(id);
        aux->DebugActivateTask(id);
    }
    // Three ids times two calls, one error each. The state checked below is still what
    // SetMission(0) left.
    EXPECT_EQ(trace.Errors().size(), 6u);
    EXPECT_EQ(aux->ID, 0);
    EXPECT_FLOAT_EQ(zone->radius, 18.5f);
    EXPECT_EQ(aux->transform()->position(), (Vector3{30, -4, 12}));
}

// Stands outside the fixture, so it starts and clears the shared state itself. The lookup goes by
// the object's name, since no tag is set here, and its result is there as soon as AddComponent
// returns, without a frame.
TEST(RadarTest, FindsThePlayerByNameWhenCreatedAndNothingWithoutOne) {
    World world;
    test::StartGameWorld(world);
    GameObject* dolphin = world.CreateObject("Player");
    dolphin->transform()->SetPosition({3, -1, 7});
    auto* radar = world.CreateObject("Radar")->AddComponent<Radar>();
    ASSERT_TRUE(radar->pltr);
    EXPECT_EQ(radar->pltr.get(), dolphin->transform());
    // Destroyed at once rather than at the end of a frame, because no frame runs before the second
    // radar looks for the name.
    world.DestroyImmediate(dolphin);
    auto* blind = world.CreateObject("Radar2")->AddComponent<Radar>();
    EXPECT_FALSE(blind->pltr);
    ResetProcessState();
    ResetGameState();
    World::SetCurrent(nullptr);
}

}  // namespace
}  // namespace bf
