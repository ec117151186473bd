/*
 * Checks a zone that fills itself with pooled objects when the dolphin's volume enters it and
 * hands them back when a volume of the dolphin leaves. A test sets the zone's values first, then
 * moves the dolphin and runs frames so that physics reports the contact. The result is read from
 * two sides that must agree: the zone's own list of placed objects and the number of active copies
 * under the pool. Positions come from random draws with a fixed seed, so counts that depend on
 * them are checked against wide bounds. The zone's snapping to the ground and a logged coin toss
 * are tested by direct calls, without any entering.
 */
#include "game/creatures/spawn_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/player/player_controller.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"

namespace bf {
namespace {

constexpr int kGroundLayer = 12;
constexpr int kOtherLayer = 3;
constexpr double kDt = 1.0 / 50;
const Vector3 kZone{10, -20, 5};

// Gives parameterised cases readable names. The test framework needs each name to be unique within
// its suite and made of letters and digits, so a case name must hold no spaces or dashes.
inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

// A stretch of sea floor built in code around a zone at (10, -20, 5): solid ground of the zone's
// layer with its top at -30, a pool with plain food ("Clam") and creatures ("Crab"), and the
// dolphin far outside the zone with a kinematic body so that its volume reports entering. The
// designer values differ from the defaults: 7 objects per entry in a circle of radius 12.
class SpawnZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);
        Physics::Attach(world);
        // The seed is set again for every test, so the draws do not depend on which tests ran
        // before.
        Random::InitState(23);

        Slab("Ground", {0, -31, 0}, {400, 2, 400}, kGroundLayer);

        GameObject* poolObj = world.CreateObject("Pool");
        clams = Group(poolObj, "Clam", 2, false);
        crabs = Group(poolObj, "Crab", 2, true);
        // Both groups are complete before the pool is initialised, so it starts with the template
        // and two copies of each kind.
        pool = poolObj->AddComponent<MonoPull>();
        pool->Init();

        GameObject* zoneObj = world.CreateObject("Reef");
        zoneObj->transform()->SetPosition(kZone);
        auto* volume = zoneObj->AddComponent<SphereCollider>();
        volume->isTrigger = true;
        // With the dolphin's radius of 1, the two volumes touch once their centres are less than 7
        // apart. The dolphin starts 190 away.
        volume->radius = 6;
        zone = zoneObj->AddComponent<SpawnZone>();
        zone->max_objects = 7;
        zone->spawn_radius = 12;
        zone->layer_mask = LayerMask{1u << kGroundLayer};
        zone->allowed_objects_keys = {"Clam", "Clam", "Crab"};

        GameObject* dolphin = world.CreateObject("Dolphin");
        dolphin->transform()->SetPosition(kOutside);
        // Never initialised: without its stats it neither moves nor reads input.
        dolphin->AddComponent<PlayerController>();
        body = dolphin->AddComponent<SphereCollider>();
        body->radius = 1;
        dolphin->AddComponent<Rigidbody>()->isKinematic = true;
        // One frame runs with the dolphin still outside, so a later move into the zone is a change
        // that physics can report as entering.
        Frames(1);
    }
    void TearDown() override {
        ResetProcessState();
        ResetGameState();
        // The world is a member and is destroyed after this method, so the current-world pointer
        // is cleared while the world still exists.
        World::SetCurrent(nullptr);
    }

    // Takes the centre and the full size, so the top lies at centre.y + size.y / 2: a centre at
    // -31 with height 2 gives -30.
    GameObject* Slab(const std::string& name, const Vector3& centre, const Vector3& size, int layer) {
        GameObject* obj = world.CreateObject(name);
        obj->layer = layer;
        obj->transform()->SetPosition(centre);
        obj->AddComponent<BoxCollider>()->size = size;
        return obj;
    }
    // An inactive template and `copies` ready copies.
    GameObject* Group(GameObject* poolObj, const std::string& key, int copies, bool creatures) {
        GameObject* group = world.CreateObject(key, poolObj->transform());
        // The bound is inclusive because the first object is the template: two copies make three
        // children, the number later tests expect when nothing was added.
        for (int i = 0; i <= copies; ++i) {
            GameObject* obj = world.CreateObject(key + std::to_string(i), group->transform());
            obj->SetActive(false);
            Food* food = creatures ? obj->AddComponent<NPCBehaviour>() : obj->AddComponent<Food>();
            food->type_of_food = FoodType::FoodSingle;
            // These values differ from what a creature has after its own Init, so a test can tell
            // whether the zone called it.
            if (auto* npc = dynamic_cast<NPCBehaviour*>(food)) {
                npc->max_hp = 30;
                npc->enable_to_eat = true;
            }
        }
        return group;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Frame(kDt);
    }
    // Moves the dolphin in one jump, with no path between the two places. The frames that follow
    // let physics notice the new overlap and the zone react before the caller checks anything.
    void MoveDolphin(const Vector3& to) {
        body->transform()->SetPosition(to);
        Frames(2);
    }
    // Copies of a group out of the pool now.
    static int Out(const GameObject* group) {
        // Activity stands for being handed out: the template and the waiting copies are inactive,
        // so they do not count.
        int n = 0;
        for (const Transform* child : group->transform()->children())
            n += child->gameObject()->activeSelf() ? 1 : 0;
        return n;
    }
    int OutOfPool() const { return Out(clams) + Out(crabs); }
    static float Horizontal(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

    const Vector3 kOutside{200, -20, 5};
    World world;
    test::TraceCapture trace;
    MonoPull* pool = nullptr;
    GameObject* clams = nullptr;
    GameObject* crabs = nullptr;
    SpawnZone* zone = nullptr;
    SphereCollider* body = nullptr;
};

TEST_F(SpawnZoneTest, TheDolphinSwimmingInFillsTheZoneOnceAndSwimmingOutGivesEverythingBack) {
    MoveDolphin(kZone);
    ASSERT_EQ(zone->objects_spawned.size(), 7u);
    // Two ready copies of each kind are at most four objects, so seven cannot be served without
    // making at least three more.
    EXPECT_EQ(OutOfPool(), 7) << "the pool made the copies it lacked";
    for (const Ref<GameObject>& obj : zone->objects_spawned) {
        ASSERT_TRUE(obj);
        EXPECT_TRUE(obj->activeSelf());
    }
    // A shift of 1 keeps the volumes overlapping, so there is no new entry.
    MoveDolphin(kZone + Vector3{1, 0, 0});
    EXPECT_EQ(zone->objects_spawned.size(), 7u) << "staying inside places nothing more";

    MoveDolphin(kOutside);
    EXPECT_TRUE(zone->objects_spawned.empty());
    EXPECT_EQ(OutOfPool(), 0);
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(SpawnZoneTest, EveryObjectLiesInTheCircleOnTheFirstGroundOfTheMaskBelowAHundredAboveTheZone) {
    // Over the half x > 10 a ledge of the zone's layer tops out 40 above the zone; a slab of another
    // layer above everything and a ceiling of the zone's layer higher than the probe's start are
    // not the ground.
    Slab("Ledge", {30, 19.5f, 5}, {40, 1, 40}, kGroundLayer);
    // Its top is at 5.5. Over the half x < 10 it is the first thing below the probe's start, so a
    // probe that ignored the mask would place objects there and not at -30.
    Slab("Raft", {10, 5, 5}, {60, 1, 60}, kOtherLayer);
    // It spans heights 100 to 102, while the probe starts at -20 + 100 = 80 and goes down. A start
    // any higher than the slab would put objects on top of it.
    Slab("Ceiling", {10, 101, 5}, {60, 2, 60}, kGroundLayer);
    zone->max_objects = 60;
    MoveDolphin(kZone);
    ASSERT_EQ(zone->objects_spawned.size(), 60u);
    int onLedge = 0;
    for (const Ref<GameObject>& obj : zone->objects_spawned) {
        const Vector3 at = obj->transform()->position();
        EXPECT_LE(Horizontal(at, kZone), zone->spawn_radius + 1e-3f);
        if (std::abs(at.x - kZone.x) < 1e-3f) continue;  // on the ledge's edge either height is right
        const float ground = at.x > kZone.x ? 20.0f : -30.0f;
        EXPECT_NEAR(at.y, ground, 1e-3f) << "at x " << at.x;
        onLedge += at.x > kZone.x ? 1 : 0;
    }
    // An even spread would put about 30 of the 60 on the ledge. The wide bounds prove that both
    // halves were hit without depending on the exact draws.
    EXPECT_GT(onLedge, 10);
    EXPECT_LT(onLedge, 50);
}

TEST_F(SpawnZoneTest, WithNoObjectsPerEntryEnteringAndLeavingChangeNothing) {
    zone->max_objects = 0;
    MoveDolphin(kZone);
    EXPECT_TRUE(zone->objects_spawned.empty());
    EXPECT_EQ(OutOfPool(), 0);
    MoveDolphin(kOutside);
    EXPECT_EQ(OutOfPool(), 0);
    // The template and the two copies from the set-up are still the whole group.
    EXPECT_EQ(clams->transform()->childCount(), 3) << "no copy was made";
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(SpawnZoneTest, TwoVolumesOfTheDolphinFillTheZoneTwiceAndTheFirstToLeaveTakesEverythingBack) {
    auto* wide = body->gameObject()->AddComponent<SphereCollider>();
    // Reach is the sum of the radii: 8 + 6 = 14 spans the distance of 12, while the narrow
    // volume's 1 + 6 = 7 does not.
    wide->radius = 8;
    // Only the wide volume reaches the zone's edge at 12 from its centre; then both are in.
    MoveDolphin(kZone + Vector3{12, 0, 0});
    EXPECT_EQ(zone->objects_spawned.size(), 7u);
    MoveDolphin(kZone);
    // The second entry adds its seven to the list and does not replace the first seven, which
    // would otherwise never be given back.
    EXPECT_EQ(zone->objects_spawned.size(), 14u);
    EXPECT_EQ(OutOfPool(), 14);
    // The narrow volume leaves first and everything goes back; the wide one leaving after it
    // gives back nothing more.
    MoveDolphin(kZone + Vector3{12, 0, 0});
    // The list is empty although the wide volume still overlaps the zone: the zone does not count
    // how many volumes remain inside.
    EXPECT_TRUE(zone->objects_spawned.empty());
    EXPECT_EQ(OutOfPool(), 0);
    MoveDolphin(kOutside);
    EXPECT_EQ(OutOfPool(), 0);
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(SpawnZoneTest, AVolumeOfAnotherObjectFillsNothing) {
    GameObject* rock = world.CreateObject("Rock");
    rock->transform()->SetPosition(kOutside);
    rock->AddComponent<SphereCollider>()->radius = 2;
    // The rock has a collider and a kinematic body just as the dolphin has, so what sets it apart
    // is the missing PlayerController.
    rock->AddComponent<Rigidbody>()->isKinematic = true;
    // A child of the dolphin does not carry its controller either.
    GameObject* fin = world.CreateObject("Fin", body->transform());
    fin->AddComponent<SphereCollider>()->radius = 0.5f;
    Frames(1);
    rock->transform()->SetPosition(kZone);
    Frames(2);
    EXPECT_TRUE(zone->objects_spawned.empty());
    EXPECT_EQ(OutOfPool(), 0);
}

TEST_F(SpawnZoneTest, CreaturesAreHandedOutAsThePoolKeepsThemWithoutBeingMadeReady) {
    zone->allowed_objects_keys = {"Crab"};
    // Three is more than the two ready crabs, so the checks below also cover a copy the pool had
    // to make.
    zone->max_objects = 3;
    MoveDolphin(kZone);
    ASSERT_EQ(zone->objects_spawned.size(), 3u);
    for (const Ref<GameObject>& obj : zone->objects_spawned) {
        auto* crab = obj->GetComponent<NPCBehaviour>();
        ASSERT_NE(crab, nullptr);
        EXPECT_EQ(crab->hp, 0) << "Init gives max_hp";
        EXPECT_TRUE(crab->enable_to_eat) << "Init makes a living creature inedible";
        EXPECT_FALSE(crab->player);
        EXPECT_FALSE(crab->trans);
    }
}

// The two bounds are world x values. The circle spans x from -2 to 22, so ground from -10 to 10
// lies under its left half; equal bounds mean no ground at all.
struct MissCase {
    const char* name;
    // The ground under the circle: all of it, the half x < 10, or none.
    float groundFromX;
    float groundToX;
};

class SpawnZoneMisses : public SpawnZoneTest, public ::testing::WithParamInterface<MissCase> {};

// A probe that finds no ground places nothing for its draw and takes nothing from the pool.
TEST_P(SpawnZoneMisses, ADrawWhoseProbeFindsNoGroundTakesNothingFromThePool) {
    // The fixture's floor lies under the whole circle and would catch every probe, so it goes
    // before the dolphin moves.
    world.DestroyImmediate(world.Find("Ground"));
    const MissCase& c = GetParam();
    if (c.groundToX > c.groundFromX)
        Slab("Shelf", {(c.groundFromX + c.groundToX) / 2, -31, 5}, {c.groundToX - c.groundFromX, 2, 60}, kGroundLayer);
    zone->max_objects = 40;
    MoveDolphin(kZone);
    // This would fail if a copy were taken from the pool before the probe and then left active
    // after a miss.
    EXPECT_EQ(OutOfPool(), static_cast<int>(zone->objects_spawned.size())) << "every copy out is placed";
    for (const Ref<GameObject>& obj : zone->objects_spawned) {
        const Vector3 at = obj->transform()->position();
        EXPECT_NEAR(at.y, -30.0f, 1e-3f);
        EXPECT_GE(at.x, c.groundFromX - 1e-3f);
        EXPECT_LE(at.x, c.groundToX + 1e-3f);
    }
    if (c.groundToX <= c.groundFromX) {
        EXPECT_TRUE(zone->objects_spawned.empty());
        EXPECT_EQ(clams->transform()->childCount(), 3) << "no copy was made";
        EXPECT_EQ(crabs->transform()->childCount(), 3);
    } else {
        // About half of the 40 draws should land on the shelf. Missed draws are not repeated, or
        // the count would reach 40.
        EXPECT_GT(zone->objects_spawned.size(), 5u);
        EXPECT_LT(zone->objects_spawned.size(), 35u);
    }
    MoveDolphin(kOutside);
    EXPECT_EQ(OutOfPool(), 0);
    EXPECT_TRUE(trace.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Ground, SpawnZoneMisses,
                         ::testing::Values(MissCase{"HalfTheCircle", -10, 10}, MissCase{"NoneAtAll", 0, 0}),
                         CaseName);

struct AttachCase {
    const char* name;
    float zoneY;
    bool withGround;
    float expectedY;
};

class SpawnZoneAttach : public SpawnZoneTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(SpawnZoneAttach, AttachToGroundMovesTheZoneOntoTheGroundBelowOrAbove) {
    const AttachCase& c = GetParam();
    if (!c.withGround) world.DestroyImmediate(world.Find("Ground"));
    zone->transform()->SetPosition({kZone.x, c.zoneY, kZone.z});
    // Called directly, with the dolphin still far away: snapping to the ground does not depend on
    // anyone entering.
    zone->AttachToGround();
    const Vector3 at = zone->transform()->position();
    EXPECT_NEAR(at.y, c.expectedY, 1e-3f);
    EXPECT_FLOAT_EQ(at.x, kZone.x);
    EXPECT_FLOAT_EQ(at.z, kZone.z);
}

// The slab spans -32 to -30. From 250 the zone comes down onto the top face; from -900 it meets
// the underside first and stops at -32. Without ground it keeps its height.
INSTANTIATE_TEST_SUITE_P(Heights, SpawnZoneAttach,
                         ::testing::Values(AttachCase{"FromAbove", 250, true, -30},
                                           AttachCase{"FromUnderTheGround", -900, true, -32},
                                           AttachCase{"NoGroundStays", -20, false, -20}),
                         CaseName);

TEST(RNDTest, FlipCoinLogsTheNumberItDrewAndIsTrueAboveOneHalf) {
    test::TraceCapture trace;
    // The drawn number is visible to the test through the log alone, so the level must let it
    // through before the first toss.
    Log::SetLevel(LogLevel::Info);
    Random::InitState(5);
    int heads = 0;
    for (int i = 0; i < 40; ++i) {
        const bool heads_now = Lib::RND::FlipCoin();
        const std::vector<Json> lines = trace.Events("log");
        ASSERT_FALSE(lines.empty());
        // The last log event belongs to the toss just made. A missing or non-numeric message makes
        // the conversion throw, which fails the test.
        const float r = std::stof(lines.back().value("msg", ""));
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
        // The comparison is strict, so a draw of exactly 0.5 counts as false.
        EXPECT_EQ(heads_now, r > 0.5f) << r;
        heads += heads_now ? 1 : 0;
    }
    // The level is process-wide, so it is set back to Warning before the next test runs.
    Log::SetLevel(LogLevel::Warning);
    EXPECT_GT(heads, 5);
    EXPECT_LT(heads, 35);
}

}  // namespace
}  // namespace bf
