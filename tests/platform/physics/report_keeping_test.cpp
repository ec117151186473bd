// Reports stay as the rules say while the step keeps what it learnt between steps: the order of
// a crowd's reports against a model of the rules, the rigidbody a collider belongs to when its
// object moves in the hierarchy, the behaviours that hear a report when components come and go,
// and trigger volumes against the island ground.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/platform/physics/physics_fixture.h"

namespace bf::test {
namespace {

// ---- a crowd against the rules ---------------------------------------------------------------

// The reports of one step for spheres that overlap where their distance is less than the sum
// of their radii: exits, then enters, then stays, each group in the order the colliders were
// made (the older side of a pair first), each report to the older side, then to the younger.
std::vector<std::string> ModelStep(const std::vector<std::string>& names, const std::vector<Vector3>& at,
                                   const std::vector<float>& radius,
                                   std::set<std::pair<int, int>>& touching) {
    std::set<std::pair<int, int>> now;
    for (int i = 0; i < int(at.size()); ++i)
        for (int k = i + 1; k < int(at.size()); ++k)
            if (Distance(at[size_t(i)], at[size_t(k)]) < radius[size_t(i)] + radius[size_t(k)])
                now.insert({i, k});
    std::vector<std::string> out;
    auto report = [&](const char* what, std::pair<int, int> p) {
        out.push_back(names[size_t(p.first)] + ":" + what + ":" + names[size_t(p.second)]);
        out.push_back(names[size_t(p.second)] + ":" + what + ":" + names[size_t(p.first)]);
    };
    for (auto p : touching)
        if (!now.count(p)) report("TriggerExit", p);
    for (auto p : now)
        if (!touching.count(p)) report("TriggerEnter", p);
    for (auto p : now)
        if (touching.count(p)) report("TriggerStay", p);
    touching = now;
    return out;
}

TEST_F(PhysicsTest, ACrowdOfMovingTriggersReportsAsTheRulesSay) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> place(-5.0f, 5.0f), drift(-0.35f, 0.35f), size(0.4f, 1.1f);
    std::vector<std::string> names;
    std::vector<Transform*> swimmers;
    std::vector<Vector3> at;
    std::vector<float> radius;
    for (int i = 0; i < 30; ++i) {
        names.push_back("s" + std::to_string(i));
        GameObject* go = Make(names.back(), {place(rng), place(rng), place(rng)});
        Body(go, true);
        radius.push_back(size(rng));
        Sphere(go, radius.back(), true);
        Listen(go);
        swimmers.push_back(go->transform());
        at.push_back(go->transform()->position());
    }
    std::set<std::pair<int, int>> touching;
    int enters = 0, stays = 0, exits = 0;
    for (int step = 0; step < 60; ++step) {
        for (size_t i = 0; i < swimmers.size(); ++i) {
            at[i] += Vector3{drift(rng), drift(rng), drift(rng)};
            swimmers[i]->SetPosition(at[i]);
        }
        Step();
        std::vector<std::string> expected = ModelStep(names, at, radius, touching);
        ASSERT_EQ(TakeLog(), expected) << "step " << step;
        for (const std::string& line : expected) {
            enters += line.find(":TriggerEnter:") != std::string::npos;
            stays += line.find(":TriggerStay:") != std::string::npos;
            exits += line.find(":TriggerExit:") != std::string::npos;
        }
    }
    // The crowd really met and parted.
    EXPECT_GT(enters, 20);
    EXPECT_GT(stays, 20);
    EXPECT_GT(exits, 20);
}

// ---- the rigidbody a collider belongs to -------------------------------------------------------

TEST_F(PhysicsTest, AColliderMovedUnderABodyReportsAsPartOfIt) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 2.0f, true);
    Listen(zone);
    GameObject* holder = Make("holder", {10, 0, 0});
    Body(holder, true);
    Listen(holder);
    GameObject* loose = Make("loose", {0, 0, 0});
    Sphere(loose, 1.0f);
    Listen(loose);
    Step();
    // Two volumes without a rigidbody never report.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});

    loose->transform()->SetParent(holder->transform());
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerEnter:loose", "loose:TriggerEnter:zone",
                                                   "holder:TriggerEnter:zone"}));
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerStay:loose", "loose:TriggerStay:zone",
                                                   "holder:TriggerStay:zone"}));

    // One level further down, under a plain object of the body: still the body's.
    GameObject* arm = Make("arm", {0, 0, 0}, holder->transform());
    loose->transform()->SetParent(arm->transform());
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerStay:loose", "loose:TriggerStay:zone",
                                                   "holder:TriggerStay:zone"}));

    // Taken out again: nothing holds it, so the pair can no longer report and ends.
    loose->transform()->SetParent(nullptr);
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerExit:loose", "loose:TriggerExit:zone"}));
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

TEST_F(PhysicsTest, ABodyBelowTheOldOneTakesTheColliderOver) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 2.0f, true);
    GameObject* outer = Make("outer", {0, 0, 0});
    Body(outer, true);
    Listen(outer);
    GameObject* inner = Make("inner", {0, 0, 0}, outer->transform());
    GameObject* fin = Make("fin", {0, 0, 0}, inner->transform());
    Sphere(fin, 0.5f);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"outer:TriggerEnter:zone"});
    // A rigidbody switched on between them is nearer: the fin is its now. The overlap goes on,
    // and its stays reach the new body's object instead.
    Rigidbody* own = Body(inner, true);
    Listen(inner);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"inner:TriggerStay:zone"});
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"inner:TriggerStay:zone"});
    // And back to the outer one when it goes.
    own->SetEnabled(false);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"outer:TriggerStay:zone"});
}

// ---- who hears ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, BehavioursAddedOrDestroyedBetweenStepsHearOrStopHearing) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 2.0f, true);
    GameObject* fish = Make("fish", {0, 0, 0});
    Body(fish, true);
    Sphere(fish, 1.0f, true);
    ContactLog* first = Listen(fish);
    Step();
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"fish:TriggerEnter:zone", "fish:TriggerStay:zone"}));

    ContactLog* second = Listen(fish);
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"fish:TriggerStay:zone", "fish:TriggerStay:zone"}));

    // One goes and another comes within the same frame (the destroyed one hears to the end of
    // it), so the next list has as many entries as the last but is not the same.
    std::vector<std::string> otherLog;
    Destroy(first);
    auto* third = fish->AddComponent<ContactLog>();
    third->log = &otherLog;
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"fish:TriggerStay:zone", "fish:TriggerStay:zone"}));
    EXPECT_EQ(otherLog, std::vector<std::string>{"fish:TriggerStay:zone"});
    Step();  // after the frame that removed the destroyed one
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"fish:TriggerStay:zone"});
    EXPECT_EQ(otherLog.size(), 2u);

    // Reports reach every behaviour of the object, a switched-off one too.
    second->SetEnabled(false);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"fish:TriggerStay:zone"});
    EXPECT_EQ(otherLog.size(), 3u);
}

// The receivers a collider keeps are checked by its objects' component lists alone: a list with
// as many components as before whose last one is new (even in the memory of a freed one) and a
// component added to the rigidbody's object are both seen.
TEST_F(PhysicsTest, ANewLastBehaviourAndOneOnTheBodysObjectHearTheNextStep) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 2.0f, true);
    GameObject* school = Make("school", {0, 0, 0});
    Body(school, true);
    GameObject* fish = Make("fish", {0, 0, 0}, school->transform());
    Sphere(fish, 1.0f, true);
    std::vector<std::string> oldLog, newLog, schoolLog;
    auto* old = fish->AddComponent<ContactLog>();
    old->log = &oldLog;
    Step();
    Step();
    EXPECT_EQ(oldLog, (std::vector<std::string>{"fish:TriggerEnter:zone", "fish:TriggerStay:zone"}));

    // Gone at the end of the next frame, and replaced after it by one of the same type, which
    // the allocator is free to put where the old one was.
    Destroy(old);
    Step();
    auto* replacement = fish->AddComponent<ContactLog>();
    replacement->log = &newLog;
    Step();
    EXPECT_EQ(oldLog.size(), 3u);
    EXPECT_EQ(newLog, std::vector<std::string>{"fish:TriggerStay:zone"});

    auto* onSchool = school->AddComponent<ContactLog>();
    onSchool->log = &schoolLog;
    Step();
    EXPECT_EQ(newLog.size(), 2u);
    EXPECT_EQ(schoolLog, std::vector<std::string>{"school:TriggerStay:zone"});
}

// ---- triggers against the island ground --------------------------------------------------------

class TriggersOnTheIsland : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        field = SmallIsland("ground");
        Listen(field->gameObject());
    }
    // A trigger sphere of radius 1.5 (with a kinematic body, or without one) at (x, z),
    // `clearance` above the ground.
    GameObject* Swimmer(const std::string& name, float x, float z, float clearance, bool body) {
        GameObject* go = Make(name, {x, field->heightmap().HeightAt(x, z) + clearance, z});
        if (body) Body(go, true);
        Sphere(go, 1.5f, true);
        Listen(go);
        return go;
    }
    HeightfieldCollider* field = nullptr;
};

TEST_F(TriggersOnTheIsland, ABodysTriggerReportsTouchingTheGroundAndOneWithoutABodyDoesNot) {
    // Sea floor far out and the volcano's flank.
    GameObject* diver = Swimmer("diver", -170, -150, 6.0f, true);
    GameObject* climber = Swimmer("climber", -40, 0, 6.0f, true);
    GameObject* drifter = Swimmer("drifter", 150, 160, 0.5f, false);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});

    auto lower = [&](GameObject* go, float clearance) {
        Vector3 p = go->transform()->position();
        go->transform()->SetPosition({p.x, field->heightmap().HeightAt(p.x, p.z) + clearance, p.z});
    };
    lower(diver, 0.5f);
    Step();
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"ground:TriggerEnter:diver", "diver:TriggerEnter:ground"}));
    lower(climber, 0.2f);
    Step();
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"ground:TriggerEnter:climber", "climber:TriggerEnter:ground",
                                        "ground:TriggerStay:diver", "diver:TriggerStay:ground"}));
    lower(diver, 8.0f);
    Step();
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"ground:TriggerExit:diver", "diver:TriggerExit:ground",
                                        "ground:TriggerStay:climber", "climber:TriggerStay:ground"}));
    // The one without a body lies in the ground the whole time and is never heard of.
    EXPECT_LT(drifter->transform()->position().y - field->heightmap().HeightAt(150, 160), 1.5f);
}

TEST_F(TriggersOnTheIsland, ATriggerThatGainsABodyOnTheGroundStartsReporting) {
    GameObject* drifter = Swimmer("drifter", -170, -150, 0.5f, false);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    Body(drifter, true);
    Step();
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"ground:TriggerEnter:drifter", "drifter:TriggerEnter:ground"}));
}

// A hand-made ground, turned a quarter about y, raised and stretched in height: flat for map
// x <= 0, a plane rising 1 per 2 m beyond. A trigger sphere (radius 0.8) with a body is put
// `offset` above (or below) the ground's surface at a map point, straight up in the world.
struct GroundCase {
    const char* name;
    float mapX, mapZ;
    float offset;  // along the world's up from the surface point
    bool touches;
};

void PrintTo(const GroundCase& c, std::ostream* os) {
    *os << c.name;
}

// The hand-made ground, and the point of its surface over a map point.
class OverRamp : public PhysicsTest {
protected:
    GameObject* Ramp() {
        Heightmap map;
        map.width = 9;
        map.depth = 9;
        map.cellSize = 2.0f;
        map.origin = {-8, 0, -8};
        for (int k = 0; k < 9; ++k)
            for (int i = 0; i < 9; ++i)
                map.heights.push_back(i > 4 ? float(i - 4) : 0.0f);
        GameObject* ground = Make("ground", {50, -3, 20});
        ground->transform()->SetEulerAngles({0, 90, 0});
        ground->transform()->localScale = {1, 1.5f, 1};
        ground->AddComponent<HeightfieldCollider>()->SetHeightmap(map);
        Listen(ground);
        return ground;
    }
    static Vector3 SurfaceAt(const GameObject* ground, float mapX, float mapZ) {
        const float h = mapX > 0 ? mapX / 2.0f : 0.0f;
        return ground->transform()->TransformPoint({mapX, h, mapZ});
    }
};

class TriggerOverGround : public OverRamp, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(TriggerOverGround, ReportsExactlyWhereTheSphereMeetsTheSurface) {
    const GroundCase& c = GetParam();
    GameObject* ground = Ramp();
    GameObject* ball = Make("ball", SurfaceAt(ground, c.mapX, c.mapZ) + Vector3{0, c.offset, 0});
    Body(ball, true);
    Sphere(ball, 0.8f, true);
    Step();
    Step();
    std::vector<std::string> expected;
    if (c.touches) expected = {"ground:TriggerEnter:ball", "ground:TriggerStay:ball"};
    EXPECT_EQ(TakeLog(), expected);
}

// On the slope (0.75 in the world) a vertical offset v is 0.8 v away from the plane.
INSTANTIATE_TEST_SUITE_P(Places, TriggerOverGround,
                         ::testing::Values(GroundCase{"FarAboveTheFlat", -4, 1, 3.0f, false},
                                           GroundCase{"JustClearOfTheFlat", -4, 1, 0.9f, false},
                                           GroundCase{"GrazingTheFlat", -4, 1, 0.7f, true},
                                           GroundCase{"CentreOnTheFlat", -4, 1, 0.0f, true},
                                           GroundCase{"MostlyUnderTheFlat", -4, 1, -0.7f, true},
                                           GroundCase{"WhollyUnderTheFlat", -4, 1, -0.9f, false},
                                           GroundCase{"DeepUnderTheFlat", -4, 1, -6.0f, false},
                                           GroundCase{"ClearOfTheSlope", 5, -2, 1.1f, false},
                                           GroundCase{"GrazingTheSlope", 5, -2, 0.9f, true},
                                           GroundCase{"UnderTheSlopeStillTouching", 5, -2, -0.9f, true},
                                           GroundCase{"WhollyUnderTheSlope", 5, -2, -1.1f, false},
                                           GroundCase{"BesideTheGround", -12, 0, 0.0f, false},
                                           GroundCase{"AtTheGroundsEdge", -8.5f, 0, 0.0f, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A solid sphere (radius 0.8) of a rigidbody, on the body's own object or on a child of it 1 unit
// ahead, `offset` above (or below) the same ground: its collision with the ground is reported
// exactly where Bullet finds a contact, the narrow phase skipped or not.
struct SolidCase {
    const char* name;
    float mapX, mapZ;
    float offset;
    bool onChild;
    bool touches;
};

void PrintTo(const SolidCase& c, std::ostream* os) {
    *os << c.name;
}

class SolidOverGround : public OverRamp, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(SolidOverGround, CollidesExactlyWhereTheSphereMeetsTheSurface) {
    const SolidCase& c = GetParam();
    GameObject* ground = Ramp();
    const Vector3 ahead{0, 0, 1};
    const Vector3 at = SurfaceAt(ground, c.mapX, c.mapZ) + Vector3{0, c.offset, 0};
    GameObject* fish = Make("fish", c.onChild ? at - ahead : at);
    Body(fish, false);
    Sphere(c.onChild ? Make("ball", ahead, fish->transform()) : fish, 0.8f);
    Step();
    std::vector<std::string> expected;
    if (c.touches) expected = {c.onChild ? "ground:CollisionEnter:ball" : "ground:CollisionEnter:fish"};
    EXPECT_EQ(TakeLog(), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, SolidOverGround,
                         ::testing::Values(SolidCase{"FarAboveTheFlat", -4, 1, 3.0f, false, false},
                                           SolidCase{"JustClearOfTheFlat", -4, 1, 0.9f, false, false},
                                           SolidCase{"GrazingTheFlat", -4, 1, 0.7f, false, true},
                                           SolidCase{"BarelyIntoTheFlat", -4, 1, 0.79f, false, true},
                                           SolidCase{"GrazingTheFlatFromAChild", -4, 1, 0.7f, true, true},
                                           SolidCase{"ClearOfTheFlatOnAChild", -4, 1, 0.9f, true, false},
                                           SolidCase{"WhollyUnderTheFlat", -4, 1, -0.9f, false, false},
                                           SolidCase{"ClearOfTheSlope", 5, -2, 1.1f, false, false},
                                           SolidCase{"GrazingTheSlope", 5, -2, 0.9f, false, true},
                                           SolidCase{"GrazingTheSlopeFromAChild", 5, -2, 0.9f, true, true},
                                           SolidCase{"BesideTheGround", -12, 0, 0.0f, false, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf::test
