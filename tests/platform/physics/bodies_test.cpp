// Rigid bodies: gravity, forces, placements set by code, and what a contact tells each side.
#include "tests/platform/physics/physics_fixture.h"

namespace bf::test {
namespace {

// A body with only trigger volumes is moved without a Bullet body; it must move the same.
class Gravity : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

// The flag picks a solid volume or a trigger, and with it one of the two ways a body is moved. The
// same numbers are expected from both.
TEST_P(Gravity, PullsOnlyBodiesThatUseIt) {
    bool triggerOnly = GetParam();
    GameObject* falling = Make("falling", {0, 100, 0});
    Rigidbody* a = Body(falling, false, true);
    Sphere(falling, 0.5f, triggerOnly);
    GameObject* floating = Make("floating", {10, 100, 0});
    Rigidbody* b = Body(floating, false, false);
    Sphere(floating, 0.5f, triggerOnly);
    // Fifty steps of 0.02 s make one second, so the speed is g itself. Adding the speed step by
    // step gives a fall of about 5.00 instead of the exact 4.905, well within the 0.15 allowed
    // below.
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_NEAR(a->velocity().y, -9.81f, 0.02f);
    // Half of g t², a step's worth of integration error allowed.
    EXPECT_NEAR(falling->transform()->position().y, 100 - 0.5f * 9.81f, 0.15f);
    EXPECT_EQ(b->velocity(), Vec3::zero);
    EXPECT_EQ(floating->transform()->position(), Vector3(10, 100, 0));
    // Switched on later, as a creature does when it leaves the water.
    b->useGravity = true;
    // One step adds 9.81 * 0.02, about 0.196, so -0.1 is passed only if gravity acts in the very
    // next step.
    Step();
    EXPECT_LT(b->velocity().y, -0.1f);
    // And it still falls when its volume turns solid (or back).
    b->GetComponent<SphereCollider>()->isTrigger = !triggerOnly;
    // Flipping the trigger flag hands a moving body over to the other way of moving. Its speed
    // must be carried across: the next step adds one step's gravity to it and does not start from
    // zero.
    float before = b->velocity().y;
    Step();
    EXPECT_NEAR(b->velocity().y, before - 9.81f * Time::fixedDeltaTime, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Volumes, Gravity, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "TriggerOnly" : "Solid"; });

// A push on a body at rest without gravity, and the velocity expected one step later. The mass is
// part of the case because only some modes divide by it.
struct ForceCase {
    const char* name;
    bool triggerOnly;
    ForceMode mode;
    float mass;
    Vector3 force;
    Vector3 velocityAfterOneStep;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const ForceCase& c, std::ostream* os) {
    *os << c.name;
}

class Force : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(Force, ChangesTheVelocityByItsMode) {
    const ForceCase& c = GetParam();
    GameObject* go = Make("body", {0, 0, 0});
    Rigidbody* rb = Body(go, false);
    rb->mass = c.mass;
    Sphere(go, 0.5f, c.triggerOnly);
    // A step passes before the push, so the force acts on a body that has already taken part in
    // the simulation.
    Step();
    rb->AddForce(c.force, c.mode);
    Step();
    Vector3 v = rb->velocity();
    EXPECT_NEAR(v.x, c.velocityAfterOneStep.x, 1e-4f);
    EXPECT_NEAR(v.y, c.velocityAfterOneStep.y, 1e-4f);
    EXPECT_NEAR(v.z, c.velocityAfterOneStep.z, 1e-4f);
    // Forces last one step; velocities stay.
    Step();
    EXPECT_NEAR(Distance(rb->velocity(), v), 0.0f, 1e-4f);
}

// With steps of 0.02 s: Force gives 100 / 2 * 0.02 = 1, Acceleration 50 * 0.02 = 1 whatever the
// mass, Impulse 8 / 4 = 2, and VelocityChange the 3 as given. The trigger cases repeat two of them
// with the same results.
INSTANTIATE_TEST_SUITE_P(
    Modes, Force,
    ::testing::Values(ForceCase{"Force", false, ForceMode::Force, 2, {100, 0, 0}, {1, 0, 0}},
                      ForceCase{"Acceleration", false, ForceMode::Acceleration, 2, {0, 50, 0}, {0, 1, 0}},
                      ForceCase{"Impulse", false, ForceMode::Impulse, 4, {0, 0, 8}, {0, 0, 2}},
                      ForceCase{"VelocityChange", false, ForceMode::VelocityChange, 4, {3, 0, 0}, {3, 0, 0}},
                      ForceCase{"ForceOnTriggerBody", true, ForceMode::Force, 2, {100, 0, 0}, {1, 0, 0}},
                      ForceCase{"ImpulseOnTriggerBody", true, ForceMode::Impulse, 4, {0, 0, 8}, {0, 0, 2}}),
    [](const auto& tc) { return std::string(tc.param.name); });

class Kinematic : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Kinematic, FollowsItsTransformAndIgnoresForces) {
    GameObject* go = Make("platform", {0, 0, 0});
    Rigidbody* rb = Body(go, true, true);
    Sphere(go, 0.5f, GetParam());
    // On a dynamic body this would add 100 to the speed. Gravity is switched on as well, and
    // neither may show in the positions below.
    rb->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    for (int i = 1; i <= 5; ++i) {
        go->transform()->SetPosition({0.1f * float(i), 0, 0});
        Step();
        // Compared exactly: the step must leave the transform as the code set it. Moving 0.1 per
        // step of 0.02 s is the speed of 5 expected at the end.
        EXPECT_EQ(go->transform()->position(), Vector3(0.1f * float(i), 0, 0));
    }
    // Its velocity is how it was moved.
    EXPECT_NEAR(rb->velocity().x, 5.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Volumes, Kinematic, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "TriggerOnly" : "Solid"; });

TEST_F(PhysicsTest, APlacementSetByCodeMovesADynamicBodyAndKeepsItsVelocity) {
    GameObject* go = Make("fish", {0, 0, 0});
    Rigidbody* rb = Body(go, false);
    Sphere(go, 0.5f);
    rb->SetVelocity({1, 0, 0});
    Step();
    EXPECT_NEAR(go->transform()->position().x, 0.02f, 1e-5f);
    // The step after this starts from the new place and adds one step of motion, 1 * 0.02, hence
    // 50.02. The jump itself must not be taken for speed.
    go->transform()->SetPosition({50, 5, 0});
    Step();
    EXPECT_NEAR(Distance(go->transform()->position(), Vector3(50.02f, 5, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f);
    RaycastHit hit;
    // The ray comes down from above the new place, which proves that the collider moved along with
    // the transform.
    ASSERT_TRUE(Physics::Raycast({50.02f, 50, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), go);
}

TEST_F(PhysicsTest, ABodyComesToRestOnTheGroundAndSaysSoOnce) {
    GameObject* ground = Make("ground", {0, 0, 0});
    ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
    Listen(ground);
    GameObject* ball = Make("ball", {0, 3, 0});
    Body(ball, false, true);
    Sphere(ball, 0.5f);
    Listen(ball);
    // Three seconds, while the fall of 2 units takes about 0.64, so the ball lies still for most
    // of it. The ground's top is at 0.5 and the ball's radius is 0.5, so it rests at 1.
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(ball->transform()->position().y, 1.0f, 0.05f);
    // One entry for each side, also for the ground, which has no Rigidbody. A ball that trembled
    // on the ground and lost contact would add more entries.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"ground:CollisionEnter:ball", "ball:CollisionEnter:ground"}));
}

struct HeadOnCase {
    const char* name;
    float massA, massB;
    float speedA, speedB;  // along x; a starts on the left
};

void PrintTo(const HeadOnCase& c, std::ostream* os) {
    *os << c.name;
}

class HeadOn : public PhysicsTest, public ::testing::WithParamInterface<HeadOnCase> {};

TEST_P(HeadOn, ImpulsePushesEachSideAwayFromTheOtherByItsChangeOfMomentum) {
    const HeadOnCase& c = GetParam();
    GameObject* a = Make("a", {-3, 0, 0});
    Rigidbody* ra = Body(a, false);
    ra->mass = c.massA;
    Sphere(a, 0.5f);
    ContactLog* la = Listen(a);
    GameObject* b = Make("b", {3, 0, 0});
    Rigidbody* rb = Body(b, false);
    rb->mass = c.massB;
    auto* sb = Sphere(b, 0.5f);
    ContactLog* lb = Listen(b);
    ra->SetVelocity({c.speedA, 0, 0});
    rb->SetVelocity({c.speedB, 0, 0});

    Vector3 va, vb;
    // Stops at the first contact, with va and vb holding the velocities from just before that
    // step. The surfaces start 5 apart and the slowest case closes at 6, about 42 steps, so the
    // limit of 200 only ends a run without contact.
    for (int i = 0; i < 200 && la->collisions.empty(); ++i) {
        va = ra->velocity();
        vb = rb->velocity();
        Step();
    }
    // ASSERT and not EXPECT, because the lines below read the first element.
    ASSERT_EQ(la->collisions.size(), 1u);
    ASSERT_EQ(lb->collisions.size(), 1u);
    const Collision& ca = la->collisions[0];
    const Collision& cb = lb->collisions[0];
    EXPECT_EQ(ca.collider, sb);
    EXPECT_EQ(ca.gameObject, b);
    EXPECT_EQ(cb.gameObject, a);

    // Each side is pushed away from the other: a to -x, b to +x, equally hard.
    EXPECT_LT(ca.impulse.x, 0.0f);
    EXPECT_GT(cb.impulse.x, 0.0f);
    EXPECT_NEAR(ca.impulse.x, -cb.impulse.x, 1e-4f);
    EXPECT_NEAR(ca.impulse.y, 0.0f, 1e-3f);
    EXPECT_NEAR(ca.impulse.z, 0.0f, 1e-3f);
    // The impulse is the change of momentum of the step of the contact.
    float dA = c.massA * (ra->velocity().x - va.x);
    float dB = c.massB * (rb->velocity().x - vb.x);
    EXPECT_NEAR(ca.impulse.x, dA, 0.1f * std::fabs(dA));
    EXPECT_NEAR(cb.impulse.x, dB, 0.1f * std::fabs(dB));
    // Without bounce they end moving together: the closing momentum, shared by the masses.
    float reduced = c.massA * c.massB / (c.massA + c.massB);
    // HeavyLeft as an example: 6 * 2 / 8 = 1.5, times the closing speed of 6, gives an impulse of
    // 9. That slows a from 3 to 1.5 and turns b from -3 to 1.5, so both move on together.
    EXPECT_NEAR(cb.impulse.x, reduced * (c.speedA - c.speedB), 0.1f * reduced * (c.speedA - c.speedB));
    // Seen from a, b comes toward it.
    EXPECT_NEAR(ca.relativeVelocity.x, c.speedB - c.speedA, 1e-3f);
    // These are the speeds before the contact; afterwards the two move together and the difference
    // would be near zero. Each side gets the other's velocity minus its own, so the signs are
    // opposite.
    EXPECT_NEAR(cb.relativeVelocity.x, c.speedA - c.speedB, 1e-3f);
    EXPECT_NEAR(ca.point.y, 0.0f, 1e-3f);
    EXPECT_GT(ca.point.x, a->transform()->position().x - 1.0f);
    EXPECT_LT(ca.point.x, b->transform()->position().x + 1.0f);
}

// Equal masses, unequal masses, and a light body that runs into a heavier one at rest; the
// expected impulses are 10, 9 and 6.
INSTANTIATE_TEST_SUITE_P(Masses, HeadOn,
                         ::testing::Values(HeadOnCase{"Equal", 2, 2, 5, -5},
                                           HeadOnCase{"HeavyLeft", 6, 2, 3, -3},
                                           HeadOnCase{"IntoAStandingOne", 1, 3, 8, 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf::test
