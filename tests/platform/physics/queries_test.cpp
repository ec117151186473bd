// Ray probes and overlap queries: layer masks, triggers, unlimited lengths, the island ground.
#include <cmath>
#include <vector>

#include "platform/physics/ground.h"
#include "tests/platform/physics/physics_fixture.h"

namespace bf::test {
namespace {

// Sends rays, sphere overlaps and ground lookups into small hand-placed scenes and compares what
// comes back with numbers worked out from the geometry. Column tests probe through stacked
// volumes, also after bodies have moved or changed between steps. Island tests hold a
// heightfield's raycast surface, the direct ground queries and the heightmap's own reading against
// one another. Both fixtures build on PhysicsTest, which supplies the world and the layer names
// that masks are made from. Layers fails the test when a name gives an error, so a misspelt layer
// does not go unnoticed.
LayerMask Layers(std::initializer_list<std::string> names) {
    std::string error;
    LayerMask m = LayerMask::FromNames(names, &error);
    EXPECT_EQ(error, "");
    return m;
}

// A column of volumes under a probe at x = z = 0: a trigger bubble (top at 11, Default), the
// water surface (top at 0.5, Water) and the ground (top at -19.5, Terrain).
class Column : public PhysicsTest {
protected:
    // The base set-up has to run first: it makes the world current and attaches physics, and its
    // settings name the layers used here by number, 4 for Water and 12 for Terrain.
    void SetUp() override {
        PhysicsTest::SetUp();
        bubble = Make("bubble", {0, 10, 0});
        Sphere(bubble, 1.0f, true);
        water = Make("water", {0, 0, 0});
        water->layer = 4;
        // One unit high about y = 0, so the water spans -0.5 to 0.5 and a probe from below meets
        // its lower face.
        water->AddComponent<BoxCollider>()->size = {100, 1, 100};
        ground = Make("ground", {0, -20, 0});
        ground->layer = 12;
        ground->AddComponent<BoxCollider>()->size = {100, 1, 100};
    }
    GameObject* bubble = nullptr;
    GameObject* water = nullptr;
    GameObject* ground = nullptr;
};

struct ProbeCase {
    const char* name;
    Vector3 origin;
    // Need not have unit length; expected distances are in world units whatever its length.
    Vector3 direction;
    float maxDistance;
    std::vector<std::string> layers;  // empty: every layer
    bool hitTriggers;
    const char* expectHit;  // null: no hit
    // Read only when a hit is expected; the rows without one put 0 here.
    float expectDistance;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class Probe : public Column, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probe, HitsTheNearestVolumeThatPasses) {
    const ProbeCase& c = GetParam();
    LayerMask mask = LayerMask::Everything();
    if (!c.layers.empty()) mask = LayerMask::FromNames(c.layers);
    RaycastHit hit;
    bool got = Physics::Raycast(c.origin, c.direction, hit, c.maxDistance, mask, c.hitTriggers);
    EXPECT_EQ(got, c.expectHit != nullptr);
    // The overload without a hit record has to give the same yes or no for the same probe.
    EXPECT_EQ(Physics::Raycast(c.origin, c.direction, c.maxDistance, mask, c.hitTriggers), got);
    // A miss leaves no hit to compare, and a wrong answer has already been recorded by the check
    // above.
    if (!got || !c.expectHit) return;
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->gameObject()->name, c.expectHit);
    // Floats carry about seven digits: far probes are as exact as their distance allows.
    float tolerance = 1e-3f + 2e-6f * c.expectDistance;
    // At 49.5 the tolerance is about 0.0011; at 19999.5 it grows to about 0.041.
    EXPECT_NEAR(hit.distance, c.expectDistance, tolerance);
    // The distance counts along the unit direction, so the raw vector would put the expected point
    // in the wrong place whenever its length is not 1.
    Vector3 dir = Normalized(c.direction);
    EXPECT_NEAR(Distance(hit.point, c.origin + dir * c.expectDistance), 0.0f, tolerance);
    // The normal has to face back towards the probe's origin, whichever side of the volume was
    // hit.
    EXPECT_LT(Dot(hit.normal, dir), 0.0f);
}

// From y = 50 straight down, the bubble's top at 11 is 39 away, the water's at 0.5 is 49.5 and the
// ground's at -19.5 is 69.5. Most expected distances in the table are one of these.
const Vector3 kTop{0, 50, 0};
const Vector3 kDown{0, -1, 0};

// Slanted has a direction of length 5 that falls 4 for every 5 travelled, so the drop from 40.5 to
// 0.5 takes 50 units and ends at x = 0. Upward meets the water's underside, from -5 to -0.5.
// TooShort and JustLongEnough bracket the 49.5 to the water. FromInsideAVolume starts at the
// ground's centre and passes out of it without a hit.
INSTANTIATE_TEST_SUITE_P(
    Masks, Probe,
    ::testing::Values(
        ProbeCase{"EveryLayerSkipsTriggers", kTop, kDown, 1000, {}, false, "water", 49.5f},
        ProbeCase{"TriggersWhenAsked", kTop, kDown, 1000, {}, true, "bubble", 39.0f},
        ProbeCase{"OnlyTerrain", kTop, kDown, 1000, {"Terrain"}, false, "ground", 69.5f},
        ProbeCase{"WaterOrTerrain", kTop, kDown, 1000, {"Water", "Terrain"}, false, "water", 49.5f},
        ProbeCase{"TriggerOnOtherLayer", kTop, kDown, 1000, {"Terrain"}, true, "ground", 69.5f},
        ProbeCase{"NoLayer", kTop, kDown, 1000, {"Ignore Raycast"}, true, nullptr, 0},
        ProbeCase{"TooShort", kTop, kDown, 49.0f, {}, false, nullptr, 0},
        ProbeCase{"JustLongEnough", kTop, kDown, 49.6f, {}, false, "water", 49.5f},
        ProbeCase{"Unlimited", kTop, kDown, Physics::Infinity, {"Terrain"}, false, "ground", 69.5f},
        ProbeCase{
            "FloatMax", kTop, kDown, std::numeric_limits<float>::max(), {"Terrain"}, false, "ground", 69.5f},
        ProbeCase{"FarAboveUnlimited", {0, 20000, 0}, kDown, Physics::Infinity, {}, false, "water", 19999.5f},
        ProbeCase{"LongDirectionIsOnlyADirection", kTop, {0, -250, 0}, 1000, {}, false, "water", 49.5f},
        // A probe from a surface does not hit that surface: it finds the room below it.
        ProbeCase{"FromTheWaterSurface", {0, 0.5f, 0}, kDown, Physics::Infinity, {}, false, "ground", 20.0f},
        ProbeCase{"FromInsideAVolume", {0, -20, 0}, kDown, Physics::Infinity, {}, false, nullptr, 0},
        ProbeCase{"Upward", {0, -5, 0}, {0, 1, 0}, Physics::Infinity, {}, false, "water", 4.5f},
        ProbeCase{"PastEverything", {0, 60, 0}, {0, 1, 0}, Physics::Infinity, {}, true, nullptr, 0},
        ProbeCase{"ZeroDirection", kTop, {0, 0, 0}, 1000, {}, false, nullptr, 0},
        ProbeCase{"ZeroLength", kTop, kDown, 0, {}, false, nullptr, 0},
        ProbeCase{"Slanted", {30, 40.5f, 0}, {-3, -4, 0}, 1000, {}, false, "water", 50.0f}),
    [](const auto& tc) { return std::string(tc.param.name); });

// No step runs in this test, so each probe has to see the change made just before it without
// waiting for a frame.
TEST_F(Column, ProbesSeeVolumesAsSoonAsTheyAreEnabledAndNotOnceTheyAreOff) {
    RaycastHit hit;
    GameObject* rock = Make("rock", {0, 30, 0});
    auto* box = rock->AddComponent<BoxCollider>();
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider, box);
    // The rock's top is at 30.5, half a unit above its centre, with the box left at its default
    // size.
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);
    box->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider->gameObject(), water);
    water->SetActive(false);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider->gameObject(), ground);
}

// The fish has no collider of its own; its volumes sit on two children. The fin's top is at 30 + 2
// + 0.5 = 32.5, so it is 17.5 from the probe. The aura reaches 30 + 4 = 34 and encloses the fin,
// so it is met first, at 16, once triggers are asked for.
TEST_F(Column, ProbesHitTheSolidPartsOfABody) {
    GameObject* fish = Make("fish", {0, 30, 0});
    Body(fish, false);
    GameObject* fin = Make("fin", {0, 2, 0}, fish->transform());
    auto* finVolume = Sphere(fin, 0.5f);
    GameObject* aura = Make("aura", {0, 0, 0}, fish->transform());
    Sphere(aura, 4.0f, true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider, finVolume);
    EXPECT_NEAR(hit.distance, 17.5f, 1e-2f);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit, Physics::Infinity, LayerMask::Everything(), true));
    EXPECT_EQ(hit.collider->gameObject(), aura);
    EXPECT_NEAR(hit.distance, 16.0f, 1e-2f);
}

TEST_F(Column, OverlapSphereListsWhatItTouchesInCreationOrder) {
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs)
            out.push_back(c->gameObject()->name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(Physics::OverlapSphere({0, 5, 0}, 6.0f, LayerMask::Everything(), true)),
              (V{"bubble", "water"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 5, 0}, 6.0f)), (V{"water"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, -10, 0}, 12.0f, Layers({"Terrain"}))), (V{"ground"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, -10, 0}, 12.0f)), (V{"water", "ground"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 5, 0}, 3.0f)), V{});
}

// ---- probes keep up with bodies --------------------------------------------------------------

// How a body gets somewhere else before it is probed.
enum class Move { Falls, KinematicPushedByCode, PlacedByCode, TurnedKinematicOnTheWay };

class ProbeAfterMove : public Column, public ::testing::WithParamInterface<Move> {};

// Places a body, confirms a first probe, moves it in the way the parameter names, then probes from
// above and from the side. Expected points come from the transform after the step, so the test
// needs no exact figure for how far the body went.
TEST_P(ProbeAfterMove, HitsTheBodyWhereTheStepPutIt) {
    // A crowd of bodies about, so that the probe has others it could rebuild or skip.
    for (int i = 0; i < 20; ++i) {
        // These stand at z = 40, clear of both the downward probe at x = z = 0 and the sideways
        // one along z = 0.
        GameObject* other = Make("other" + std::to_string(i), {40.0f + float(i), 30, 40});
        Body(other, true);
        Sphere(other, 0.5f);
    }
    GameObject* fish = Make("fish", {0, 30, 0});
    // Kinematic only for KinematicPushedByCode and under gravity only for Falls. The other two
    // moves start with a dynamic body that stays put until code acts on it.
    Rigidbody* rb = Body(fish, GetParam() == Move::KinematicPushedByCode, GetParam() == Move::Falls);
    rb->mass = 3.5f;
    Sphere(fish, 1.0f);
    Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider->gameObject(), fish);
    // The fish's top is at 31, 19 below the probe. The tolerance leaves room for the little that
    // Falls drops in the first step.
    EXPECT_NEAR(hit.distance, 19.0f, 1e-2f);
    switch (GetParam()) {
        case Move::Falls:
            // One step drops the body too little to tell from rest; thirty take it past the 29.5
            // checked below.
            for (int i = 0; i < 30; ++i)
                Step();
            break;
        case Move::KinematicPushedByCode:
        case Move::PlacedByCode:
            // Both cases run the same code; what differs is whether the body being placed is
            // kinematic or dynamic.
            fish->transform()->SetPosition({0, 25, 0});
            Step();
            break;
        case Move::TurnedKinematicOnTheWay:
            // Gives the body real motion first, so the switch to kinematic happens away from where
            // it was created.
            rb->SetVelocity({0, -30, 0});
            Step();
            rb->isKinematic = true;
            // Probed before the step that applies the switch: the body is still where it was.
            ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
            // The sphere's radius is 1, so the point hit from above is one unit over the object's
            // position.
            EXPECT_NEAR(hit.point.y, fish->transform()->position().y + 1.0f, 1e-2f);
            Step();
            break;
    }
    float y = fish->transform()->position().y;
    // Makes sure the body did leave y = 30; otherwise a probe that still saw the old place would
    // pass.
    EXPECT_LT(y, 29.5f);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider->gameObject(), fish);
    EXPECT_NEAR(hit.point.y, y + 1.0f, 1e-2f);
    // Sideways through where it is now.
    ASSERT_TRUE(Physics::Raycast({-20, y, 0}, {1, 0, 0}, hit, 100.0f));
    // Fired at the height of the sphere's centre from x = -20, so it meets the near side at x =
    // -1.
    EXPECT_EQ(hit.collider->gameObject(), fish);
    EXPECT_NEAR(hit.point.x, -1.0f, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Moves, ProbeAfterMove,
                         ::testing::Values(Move::Falls, Move::KinematicPushedByCode, Move::PlacedByCode,
                                           Move::TurnedKinematicOnTheWay),
                         [](const auto& tc) {
                             // These strings become the test names, so a new Move needs its own
                             // entry here as well as in the list of values.
                             switch (tc.param) {
                                 case Move::Falls:
                                     return "Falls";
                                 case Move::KinematicPushedByCode:
                                     return "KinematicPushedByCode";
                                 case Move::PlacedByCode:
                                     return "PlacedByCode";
                                 case Move::TurnedKinematicOnTheWay:
                                     return "TurnedKinematicOnTheWay";
                             }
                             // Not reached for the moves listed; it gives every path a return
                             // value. GoogleTest would refuse "?" as a test name.
                             return "?";
                         });

// Only one step runs, before the first probe. The changes after it have to reach the probes
// without another one, although the body already exists in the physics world.
TEST_F(Column, ABodysVolumesChangedBetweenStepsAreProbedAtOnce) {
    GameObject* fish = Make("fish", {0, 30, 0});
    Body(fish, true);
    GameObject* lower = Make("lower", {0, -2, 0}, fish->transform());
    auto* low = Sphere(lower, 0.5f);
    Step();
    RaycastHit hit;
    // The lower sphere's top is at 30 - 2 + 0.5 = 28.5, which is the 21.5 checked further down.
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider, low);
    // A fin grows on top: the next probe meets it, before any step.
    GameObject* fin = Make("fin", {0, 3, 0}, fish->transform());
    auto* top = Sphere(fin, 0.5f);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider, top);
    // The fin's top is at 30 + 3 + 0.5 = 33.5, so it is 16.5 from the probe and hides the lower
    // sphere.
    EXPECT_NEAR(hit.distance, 16.5f, 1e-2f);
    // And it is gone from the probes as soon as it is off.
    top->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider, low);
    EXPECT_NEAR(hit.distance, 21.5f, 1e-2f);
    // Leaves the body with no enabled volume at all, so the probe has to pass through to the
    // water.
    low->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(kTop, kDown, hit));
    EXPECT_EQ(hit.collider->gameObject(), water);
}

// ---- the island ground ------------------------------------------------------------------------

class Island : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        field = SmallIsland("ground");
        ground = field->gameObject();
    }
    // A probe straight down at (x, z) from far above.
    float GroundAt(float x, float z, Vector3* normal = nullptr) {
        // The checks here are EXPECT because ASSERT returns without a value and cannot be used in
        // a function that returns a float. The start at y = 1000 lies above the whole island, and
        // the mask keeps volumes on other layers out of the way.
        RaycastHit hit;
        EXPECT_TRUE(Physics::Raycast({x, 1000, z}, {0, -1, 0}, hit, Physics::Infinity, Layers({"Terrain"})))
            << "at " << x << ", " << z;
        EXPECT_EQ(hit.collider, field);
        if (normal) *normal = hit.normal;
        return hit.point.y;
    }
    // A ground of one 10 x 10 cell over part of the island, with these four corner heights.
    HeightfieldCollider* AddShelf(std::vector<float> heights) {
        // The shelf covers x = 115 to 125 and z = 75 to 85, so the point (120, 80) probed by the
        // tests is at its centre. Unlike the island, it is not put on the Terrain layer.
        auto* flat = Make("shelf", {0, 0, 0})->AddComponent<HeightfieldCollider>();
        Heightmap map;
        map.width = map.depth = 2;
        map.cellSize = 10;
        map.origin = {115, 0, 75};
        map.heights = std::move(heights);
        flat->SetHeightmap(map);
        return flat;
    }
    GameObject* ground = nullptr;
    HeightfieldCollider* field = nullptr;
};

TEST_F(Island, ProbesMeetTheGroundWhereTheHeightmapSays) {
    const Heightmap& map = field->heightmap();
    ASSERT_EQ(map.width, 65);
    float c = map.cellSize;
    Vector3 o{map.origin.x, 0, map.origin.z};
    // Samples, cell edges, and points on either side of the cells' diagonals: the physics shape
    // is split into triangles the way the heightmap reads it.
    const std::pair<float, float> cells[] = {{32, 32}, {10, 40}, {47.5f, 20}, {5, 12.25f}, {60, 3},
                                             {0, 0},   {63, 63.5f}, {20.7f, 30.2f}, {20.2f, 30.7f}};
    // The pairs count in cells from the grid's corner; 65 samples make 64 cells a side, so 63.5 is
    // still inside the last one. The object sits unscaled at the origin, so map and world
    // coordinates agree.
    for (auto [i, k] : cells) {
        float x = o.x + i * c, z = o.z + k * c;
        EXPECT_NEAR(GroundAt(x, z), map.HeightAt(x, z), 2e-3f) << "cell " << i << ", " << k;
    }
    // Nine values of i and seven of k with two points each make 126 checks; the count guards
    // against loops that run too little.
    int checked = 0;
    for (int i = 3; i < 62; i += 7) {
        for (int k = 5; k < 62; k += 9) {
            // One point on each side of the line u = v and both well inside the cell, so each lies
            // within one triangle and has a clear normal.
            for (auto [u, v] : {std::pair{0.3f, 0.6f}, {0.6f, 0.3f}}) {
                float x = o.x + (float(i) + u) * c, z = o.z + (float(k) + v) * c;
                Vector3 normal;
                EXPECT_NEAR(GroundAt(x, z, &normal), map.HeightAt(x, z), 2e-3f) << i << ", " << k;
                GroundHit below;
                // The y passed in is 0 whether the ground there is above or below it: the query
                // asks for the ground at x and z.
                ASSERT_TRUE(Physics::GroundAt({x, 0, z}, below));
                EXPECT_EQ(below.collider, field);
                EXPECT_NEAR(below.height, map.HeightAt(x, z), 1e-4f);
                // For unit vectors a dot product of 1 means the same direction, so the query has
                // to choose the same triangle as the ray.
                EXPECT_NEAR(glm::dot(below.normal, normal), 1.0f, 1e-4f) << i << ", " << k;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
    // The volcano's top is land, the far corner is sea floor.
    EXPECT_GT(GroundAt(0, 20), 20.0f);
    EXPECT_LT(GroundAt(-190, -190), -50.0f);
}

TEST_F(Island, TheGroundQueryFollowsItsObjectAndEndsAtTheGridsEdge) {
    GroundHit hit;
    ASSERT_TRUE(Physics::GroundAt({20, 0, 30}, hit));
    const float here = hit.height;
    // The grid runs from -200 to 200 on both axes, so 199 is just inside it and 201 just outside.
    EXPECT_TRUE(Physics::GroundAt({199, 0, -199}, hit));
    EXPECT_FALSE(Physics::GroundAt({201, 0, 0}, hit)) << "no ground beyond the grid";
    EXPECT_FALSE(Physics::GroundAt({20, 0, 30}, hit, LayerMask::FromNames({"Water"})));

    // World (120, 80) is now the island's own (20, 30). The height there is doubled by the scale
    // and then lowered by 5, hence 2 * here - 5.
    ground->transform()->SetPosition({100, -5, 50});
    ground->transform()->localScale = {1, 2, 1};
    // No step has run since the move: this query follows the transform at once.
    ASSERT_TRUE(Physics::GroundAt({120, 0, 80}, hit));
    EXPECT_NEAR(hit.height, 2 * here - 5, 1e-3f);
    // The ray is compared only after a step, with the object's new place and scale in effect.
    Step();
    EXPECT_NEAR(GroundAt(120, 80), hit.height, 2e-3f);

    // A second, higher ground over part of the first is the one under a point there.
    HeightfieldCollider* flat = AddShelf({200, 200, 200, 200});
    GameObject* shelf = flat->gameObject();
    // The shelf at 200 lies over the island here, and it has to win although it was created later.
    ASSERT_TRUE(Physics::GroundAt({120, 0, 80}, hit));
    EXPECT_EQ(hit.collider, flat);
    EXPECT_FLOAT_EQ(hit.height, 200);
    shelf->SetActive(false);
    ASSERT_TRUE(Physics::GroundAt({120, 0, 80}, hit));
    EXPECT_EQ(hit.collider, field);
    ground->transform()->localScale = {1, 1, 1};
}

// The height-only query answers exactly what the full one does: the same grounds, the same
// highest one, the same edges and layers.
TEST_F(Island, TheGroundHeightAloneIsTheGroundQuerysHeight) {
    // A turn and uneven scales make both queries go through the full transform, where a shortcut
    // valid only for a shifted grid would show.
    ground->transform()->SetPosition({100, -5, 50});
    ground->transform()->SetRotation(Quat::Euler(0, 30, 0));
    ground->transform()->localScale = {1.5f, 2, 0.5f};
    AddShelf({20, 30, 25, 200});
    int grounded = 0;
    // The range is wider than the turned and stretched island, so points with ground and points
    // without it both occur.
    for (float x = -200; x <= 400; x += 23.7f)
        for (float z = -200; z <= 300; z += 19.3f) {
            // Everything admits both grounds, Terrain only the island and Water neither.
            for (LayerMask mask : {LayerMask::Everything(), Layers({"Terrain"}), LayerMask::FromNames({"Water"})}) {
                GroundHit hit;
                // A value no ground here has, so a call that returned true without writing a
                // height would fail the comparison.
                float height = -12345;
                const bool full = Physics::GroundAt({x, 3, z}, hit, mask);
                ASSERT_EQ(Physics::GroundHeightAt({x, 3, z}, height, mask), full) << x << ", " << z;
                if (!full) continue;
                // Exact equality on purpose: the two queries must agree to the last bit, not
                // merely within a tolerance.
                EXPECT_EQ(height, hit.height) << x << ", " << z;
                ++grounded;
            }
        }
    // Misses skip the height comparison, so this makes sure enough points did reach it.
    EXPECT_GT(grounded, 100);
    ground->transform()->localScale = {1, 1, 1};
}

TEST_F(Island, TheGroundMovesWithItsObjectAndIsHitFromBelowToo) {
    float here = GroundAt(20, 30);
    ground->transform()->SetPosition({100, -5, 50});
    // Lets physics take up the new position before the ray is compared; world (120, 80) is then
    // the old (20, 30), 5 lower.
    Step();
    EXPECT_NEAR(GroundAt(120, 80), here - 5, 2e-3f);
    RaycastHit hit;
    // A heightfield is a surface without thickness, so a ray from below meets it at the same
    // height, with the normal turned down to face it.
    ASSERT_TRUE(Physics::Raycast({120, -500, 80}, {0, 1, 0}, hit));
    EXPECT_NEAR(hit.point.y, here - 5, 2e-3f);
    EXPECT_LT(hit.normal.y, 0.0f);
}

TEST_F(Island, ASlantedUnlimitedProbeFindsTheSlope) {
    // From out at sea, aimed at the volcano's flank.
    Vector3 origin{-390, 60, 0};
    // Takes the height from a probe, so the aim point lies on the surface itself. The ray starts
    // at x = -390, well outside the grid's edge at -200.
    Vector3 target{-40, GroundAt(-40, 0), 0};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, target - origin, hit));
    // The slope may rise into the ray before the aim point, so the hit can be nearer than the
    // target but not farther, apart from rounding.
    EXPECT_LE(hit.distance, Distance(origin, target) + 1e-2f);
    // Compares with the map at the hit's own x and z, because the ray may have stopped short of
    // the target.
    EXPECT_NEAR(hit.point.y, field->heightmap().HeightAt(hit.point.x, hit.point.z), 0.5f);
    EXPECT_GT(hit.normal.y, 0.0f);
}

}  // namespace
}  // namespace bf::test
