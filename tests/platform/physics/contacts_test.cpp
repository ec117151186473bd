// Trigger and collision reports: their order, who hears them, and the exits owed when an
// overlap ends for any reason.
#include <functional>
#include <random>

#include "tests/platform/physics/physics_fixture.h"

namespace bf::test {
namespace {

// Steps a small world frame by frame and compares the lines its listeners write with exact
// expected sequences. Pass carries a mover through a zone; Exit starts from a settled overlap and
// ends it in a different way per case. Listeners share the fixture's log and TakeLog empties it,
// so the place where a test takes the log decides which frame a line is charged to. The other
// tests cover re-entry, a handler that disables a collider, compound bodies, volumes without
// bodies, and repeatability, for which Swarm uses a world and log of its own.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines)
        out += (out.empty() ? "" : " | ") + l;
    return out;
}

enum class Shape { Sphere, Box, Capsule };

struct PassCase {
    // Also becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    Shape zoneShape;
    bool zoneTrigger;
    bool moverTrigger;
    // What is reported after each step while the mover passes x = -3 .. 3 through the zone.
    std::vector<std::string> expected;
};

// The mover's radius of 0.5 and the zone's reach of 1 along x overlap while |x| < 1.5. So x = -3
// and -2 are silent, -1 enters, 0 and 1 stay, 2 exits and 3 is silent again: seven entries for
// seven steps.
const std::vector<std::string> kTriggerPass = {
    "",
    "",
    "zone:TriggerEnter:mover | mover:TriggerEnter:zone",
    "zone:TriggerStay:mover | mover:TriggerStay:zone",
    "zone:TriggerStay:mover | mover:TriggerStay:zone",
    "zone:TriggerExit:mover | mover:TriggerExit:zone",
    "",
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PassCase; without it a failure would show the case as raw bytes.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class Pass : public PhysicsTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(Pass, ReportsEnterStayExitInOrder) {
    const PassCase& c = GetParam();
    GameObject* zone = Make("zone", {0, 0, 0});
    Collider* volume = nullptr;
    switch (c.zoneShape) {
        case Shape::Sphere:
            volume = Sphere(zone, 1.0f);
            break;
        case Shape::Box:
            volume = zone->AddComponent<BoxCollider>();
            break;
        case Shape::Capsule: {
            auto* cap = zone->AddComponent<CapsuleCollider>();
            cap->radius = 1.0f;
            cap->height = 2.0f;
            volume = cap;
            break;
        }
    }
    // The switch leaves a new box at its default size. Two units a side give it the sphere's reach
    // of 1 along x, so both can share one expected table.
    if (auto* box = dynamic_cast<BoxCollider*>(volume)) box->size = {2, 2, 2};
    volume->isTrigger = c.zoneTrigger;
    Listen(zone);

    GameObject* mover = Make("mover", {-3, 0, 0});
    Body(mover, true);
    Sphere(mover, 0.5f, c.moverTrigger);
    Listen(mover);

    std::vector<std::string> seen;
    for (int x = -3; x <= 3; ++x) {
        mover->transform()->SetPosition({float(x), 0, 0});
        Step();
        // Taking the log here gives each step its own entry. A silent step adds an empty string,
        // which keeps the index in line with x.
        seen.push_back(Join(TakeLog()));
    }
    EXPECT_EQ(seen, c.expected);
}

// A trigger on either side is enough for trigger reports, so five rows share one table. The Solid
// row is empty at x = 0 and 1 because ContactLog writes no line for a lasting collision, not
// because the contact has ended: its exit comes at x = 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Pass,
    ::testing::Values(PassCase{"SphereTrigger", Shape::Sphere, true, false, kTriggerPass},
                      PassCase{"BoxTrigger", Shape::Box, true, false, kTriggerPass},
                      PassCase{"CapsuleTrigger", Shape::Capsule, true, false, kTriggerPass},
                      PassCase{"MovingTrigger", Shape::Sphere, false, true, kTriggerPass},
                      PassCase{"BothTriggers", Shape::Sphere, true, true, kTriggerPass},
                      PassCase{"Solid",
                               Shape::Sphere,
                               false,
                               false,
                               {"", "", "zone:CollisionEnter:mover | mover:CollisionEnter:zone", "", "",
                                "zone:CollisionExit:mover | mover:CollisionExit:zone", ""}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- exits ---------------------------------------------------------------------------------

struct Scene {
    GameObject* zone;
    SphereCollider* zoneVolume;
    GameObject* rig;  // the mover's parent
    GameObject* mover;
    SphereCollider* moverVolume;
    Rigidbody* moverBody;
    World* world;
};

struct ExitCase {
    const char* name;
    std::function<void(Scene&)> act;
    std::vector<std::string> atOnce;     // reported by the action itself
    std::vector<std::string> afterStep;  // reported by the frame after it
};

// The zone's line comes first in both lists, and the comparisons check order as well as content.
const std::vector<std::string> kExits = {"zone:TriggerExit:mover", "mover:TriggerExit:zone"};
const std::vector<std::string> kStays = {"zone:TriggerStay:mover", "mover:TriggerStay:zone"};

// Takes the first list by value, so appending leaves the shared constants as they are.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class Exit : public PhysicsTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exit, IsReportedOnceToBothSides) {
    const ExitCase& c = GetParam();
    Scene s{};
    s.world = &world;
    s.zone = Make("zone", {0, 0, 0});
    s.zoneVolume = Sphere(s.zone, 1.0f, true);
    Listen(s.zone);
    s.rig = Make("rig", {0, 0, 0});
    // The rig stands at the origin, so the local 0.8 is also the world x. That is inside the 1 +
    // 0.5 at which the spheres part, yet far enough out for a shrunken zone to lose the mover.
    s.mover = Make("mover", {0.8f, 0, 0}, s.rig->transform());
    s.moverBody = Body(s.mover, true);
    s.moverVolume = Sphere(s.mover, 0.5f);
    Listen(s.mover);
    Step();
    // Drops the enter reports, so the next step has to show a settled overlap with nothing but
    // stays.
    TakeLog();
    Step();
    // Stops the test on failure: without a running overlap there is no exit to look for.
    ASSERT_EQ(TakeLog(), kStays);

    c.act(s);
    // No frame has run since the action, so whatever is in the log was delivered inside the call
    // itself.
    EXPECT_EQ(TakeLog(), c.atOnce) << "at the action";
    Step();
    EXPECT_EQ(TakeLog(), c.afterStep) << "in the frame after it";
    // Three more frames show that the exit is not repeated and that no stay lingers.
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "later";
}

// Deactivating, disabling a collider and DestroyImmediate owe the exits inside the call. Destroy
// waits, so the next frame still reports the stays and then the exits. Changes of shape, place or
// rigidbody are noticed by the next step. ShrinkRadius leaves 0.2 + 0.5 = 0.7, less than the
// distance of 0.8, so the spheres part.
INSTANTIATE_TEST_SUITE_P(
    Ways, Exit,
    ::testing::Values(
        ExitCase{"DeactivateObject", [](Scene& s) { s.mover->SetActive(false); }, kExits, {}},
        ExitCase{"DeactivateParent", [](Scene& s) { s.rig->SetActive(false); }, kExits, {}},
        ExitCase{"DisableCollider", [](Scene& s) { s.moverVolume->SetEnabled(false); }, kExits, {}},
        ExitCase{"DisableOtherSide", [](Scene& s) { s.zoneVolume->SetEnabled(false); }, kExits, {}},
        ExitCase{"DestroyImmediately", [](Scene& s) { s.world->DestroyImmediate(s.mover); }, kExits, {}},
        ExitCase{"DestroyOtherSide", [](Scene& s) { s.world->DestroyImmediate(s.zone); }, kExits, {}},
        ExitCase{
            "DestroyAtEndOfFrame", [](Scene& s) { s.world->Destroy(s.mover); }, {}, Concat(kStays, kExits)},
        ExitCase{
            "DestroyCollider", [](Scene& s) { s.world->Destroy(s.moverVolume); }, {}, Concat(kStays, kExits)},
        ExitCase{"ShrinkRadius", [](Scene& s) { s.zoneVolume->radius = 0.2f; }, {}, kExits},
        ExitCase{"ShrinkByScale",
                 [](Scene& s) {
                     // The radius stays 1 but measures 0.2 in the world, which gives the same 0.7
                     // against 0.8 as ShrinkRadius.
                     s.zone->transform()->localScale = {0.2f, 0.2f, 0.2f};
                 },
                 {},
                 kExits},
        ExitCase{"MoveAway",
                 [](Scene& s) {
                     // Only the parent is moved; it carries the mover to (0.8, 5, 0), so a change
                     // higher in the hierarchy has to end the pair.
                     s.rig->transform()->SetPosition({0, 5, 0});
                 },
                 {},
                 kExits},
        // Neither side has a rigidbody any more: the pair cannot report.
        ExitCase{"DisableRigidbody", [](Scene& s) { s.moverBody->SetEnabled(false); }, {}, kExits}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The log is taken only at the end, so the comparison covers the order across all three frames.
// Only the zone listens, which leaves one line per event.
TEST_F(PhysicsTest, ReactivatedColliderEntersAgain) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 1.0f, true);
    Listen(zone);
    GameObject* mover = Make("mover", {0.5f, 0, 0});
    Body(mover, true);
    Sphere(mover, 0.5f);
    Step();
    mover->SetActive(false);
    Step();
    mover->SetActive(true);
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerEnter:mover", "zone:TriggerExit:mover",
                                                   "zone:TriggerEnter:mover"}));
}

// A report handler that switches off the collider it hears about: the pair's later reports of
// the same step are not delivered, and its exit is.
class SwitchOff : public Behaviour {
public:
    // The handlers write through this directly, so it has to be set before the first step.
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider& other) override {
        // Written before the collider is switched off, because disabling can report the exit at
        // once, as the DisableCollider case expects, and the enter has to stand first.
        log->push_back("enter:" + other.gameObject()->name);
        other.SetEnabled(false);
    }
    void OnTriggerExit(Collider& other) override { log->push_back("exit:" + other.gameObject()->name); }
};

TEST_F(PhysicsTest, HandlerThatDisablesTheOtherSideGetsItsExit) {
    GameObject* zone = Make("zone", {0, 0, 0});
    Sphere(zone, 1.0f, true);
    zone->AddComponent<SwitchOff>()->log = &log;
    GameObject* mover = Make("mover", {0.5f, 0, 0});
    Body(mover, true);
    Sphere(mover, 0.5f);
    // Makes the silence testable: a delivered enter would add a "mover:TriggerEnter:zone" line.
    Listen(mover);
    Step();
    Step();
    // The mover heard nothing: its enter was dropped once its collider left in the zone's handler.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter:mover", "exit:mover"}));
}

// ---- who hears -------------------------------------------------------------------------------

TEST_F(PhysicsTest, ReportsReachEveryBehaviourOfBothObjectsAndTheBodysObject) {
    // Only the right child reaches the zone: its centre is 0.8 away, within 1 + 0.5, while the
    // left one is 6.8 away.
    GameObject* zone = Make("zone", {3.8f, 0, 0});
    Sphere(zone, 1.0f, true);
    Listen(zone);
    GameObject* body = Make("body", {0, 0, 0});
    Body(body, true);
    Listen(body);
    // A second listener on the same object, so each event has to produce two body lines.
    Listen(body);
    GameObject* left = Make("left", {-3, 0, 0}, body->transform());
    GameObject* right = Make("right", {3, 0, 0}, body->transform());
    Sphere(left, 0.5f);
    Sphere(right, 0.5f);
    Listen(left);
    Listen(right);

    Step();
    // The zone hears first, then the touching collider's own object, then the object that holds
    // the rigidbody, once per listener. The left child belongs to the same body but hears nothing.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerEnter:right", "right:TriggerEnter:zone",
                                                   "body:TriggerEnter:zone", "body:TriggerEnter:zone"}));
    // Half a turn brings the other child of the compound body into the zone.
    body->transform()->SetEulerAngles({0, 180, 0});
    Step();
    // The turn puts left at x = 3 and right at x = -3. One step reports both changes, with the
    // ended pair's exits before the new pair's enters.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"zone:TriggerExit:right", "right:TriggerExit:zone",
                                                   "body:TriggerExit:zone", "body:TriggerExit:zone",
                                                   "zone:TriggerEnter:left", "left:TriggerEnter:zone",
                                                   "body:TriggerEnter:zone", "body:TriggerEnter:zone"}));
}

// The spheres overlap from the start, 0.5 apart with radii of 1, so the silence comes from neither
// side having a rigidbody. Giving b one turns the overlap that was already there into an enter.
TEST_F(PhysicsTest, StaticVolumesWithoutBodiesDoNotReport) {
    GameObject* a = Make("a", {0, 0, 0});
    Sphere(a, 1.0f, true);
    Listen(a);
    GameObject* b = Make("b", {0.5f, 0, 0});
    Sphere(b, 1.0f);
    Listen(b);
    Step();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    Body(b, true);
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a:TriggerEnter:b", "b:TriggerEnter:a"}));
}

// ---- the same run twice ----------------------------------------------------------------------

std::vector<std::string> Swarm(unsigned seed) {
    World w;
    World* before = World::Current();
    World::SetCurrent(&w);
    std::vector<std::string> log;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> place(-6.0f, 6.0f), step(-0.4f, 0.4f);
    std::vector<GameObject*> swimmers;
    for (int i = 0; i < 40; ++i) {
        GameObject* go = w.CreateObject("s" + std::to_string(i));
        // Braced initialisers are evaluated left to right, so x, y and z take their random numbers
        // in a fixed order.
        go->transform()->SetPosition({place(rng), place(rng), place(rng)});
        go->AddComponent<Rigidbody>()->isKinematic = true;
        auto* s = go->AddComponent<SphereCollider>();
        s->radius = 0.8f;
        // Every third swimmer is solid, 14 of the 40, so solid pairs can meet as well as trigger
        // pairs.
        s->isTrigger = i % 3 != 0;
        go->AddComponent<ContactLog>()->log = &log;
        swimmers.push_back(go);
    }
    for (int frame = 0; frame < 100; ++frame) {
        // The swimmers are visited in creation order, so one seed hands each of them the same
        // moves in every run.
        for (GameObject* go : swimmers)
            go->transform()->Translate(Vector3{step(rng), step(rng), step(rng)}, Space::World);
        w.Frame(Time::fixedDeltaTime);
    }
    // Puts the caller's world back, so the rest of the test does not run with a pointer to the
    // local one.
    World::SetCurrent(before);
    return log;
}

TEST_F(PhysicsTest, TwoRunsWithTheSameMotionReportTheSame) {
    std::vector<std::string> first = Swarm(11);
    std::vector<std::string> second = Swarm(11);
    // Two empty logs would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // The searched text includes both colons, so it matches the event field of a line and not part
    // of an object's name.
    auto count = [&](const char* what) {
        return std::count_if(first.begin(), first.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_GT(count(":TriggerEnter:"), 0);
    EXPECT_GT(count(":TriggerExit:"), 0);
    EXPECT_GT(count(":TriggerStay:"), 0);
    // Another seed has to change the log, which shows that the reports do depend on the motion.
    EXPECT_NE(Swarm(12), first);
}

}  // namespace
}  // namespace bf::test
