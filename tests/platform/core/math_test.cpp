/*
 * Checks the rotation, placement and stepping conventions that callers of the maths types rely on,
 * with angles in degrees. Quaternion results are mostly compared by the angle between rotations or
 * by what they do to a direction, since different numbers can describe the same turn. Tests that
 * need transforms build a World on the stack and make it current before creating objects. From
 * there they place objects through the Transform calls and read the world-space result back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/math.h"
#include "platform/core/world.h"

namespace bf {
namespace {

// Compares each component by absolute difference, so eps does not grow with the values; results in
// the hundreds need a wider one than the default.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathConventions, EulerRoundTripsIntoZeroTo360) {
    // The inputs cover negative angles, one above a full turn (370) and one just below it (359).
    const Vector3 cases[] = {{0, 0, 0},      {10, 20, 30}, {-10, -20, -30}, {45, 370, 0},
                             {80, 190, 270}, {0, -90, 0},  {359, 1, 181}};
    for (const Vector3& e : cases) {
        Vector3 back = Quat::ToEuler(Quat::Euler(e));
        for (int i = 0; i < 3; ++i) {
            // The range is half open: a full turn has to come back as 0, not 360.
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        // Same rotation, whatever representation came back.
        EXPECT_LT(Quat::Angle(Quat::Euler(back), Quat::Euler(e)), 0.01f) << e.x << " " << e.y << " " << e.z;
    }
    // With pitch this far from straight up or down the angles themselves can be compared: each is
    // the input plus 360, as in -10 + 360 = 350.
    ExpectNear(Quat::ToEuler(Quat::Euler({-10, -20, -30})), {350, 340, 330}, 1e-3f);
}

TEST(MathConventions, EulerAppliesZThenXThenY) {
    Vector3 e{30, 40, 50};
    // A quaternion product applies its rightmost factor first, so this reads roll 50, then pitch
    // 30, then yaw 40.
    Quaternion expected =
        Quat::AngleAxis(40, Vec3::up) * Quat::AngleAxis(30, Vec3::right) * Quat::AngleAxis(50, Vec3::forward);
    EXPECT_LT(Quat::Angle(Quat::Euler(e), expected), 1e-3f);
    // Roll first: a rolled then pitched forward vector differs from pitch then roll only through order.
    Vector3 v = Quat::Euler(e) * Vec3::right;
    // Turns the vector one axis at a time, which also checks that rotating by a product equals
    // rotating by its factors in turn.
    Vector3 manual = Quat::AngleAxis(40, Vec3::up) *
                     (Quat::AngleAxis(30, Vec3::right) * (Quat::AngleAxis(50, Vec3::forward) * Vec3::right));
    ExpectNear(v, manual);
}

TEST(MathConventions, PositiveYawTurnsForwardTowardRight) {
    ExpectNear(Quat::Euler({0, 90, 0}) * Vec3::forward, Vec3::right);
    // A yaw of 30 gives x = sin 30 = 0.5 and z = cos 30 = 0.866.
    ExpectNear(Quat::Euler({0, 30, 0}) * Vec3::forward, {0.5f, 0, 0.8660254f});
    // Positive pitch tips the nose down.
    EXPECT_LT((Quat::Euler({30, 0, 0}) * Vec3::forward).y, 0.0f);
}

TEST(MathConventions, LookRotationAndLookAt) {
    // The last two directions are straight up and down, parallel to the up axis, so there only the
    // forward direction is checked.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {0, 1, 0}, {0, -1, 0}};
    for (const Vector3& d : dirs) {
        Quaternion q = Quat::LookRotation(d);
        ExpectNear(q * Vec3::forward, Normalized(d));
        // Up stays on the up side whenever it can.
        if (std::fabs(Normalized(d).y) < 0.99f) {
            EXPECT_GT((q * Vec3::up).y, 0.0f);
        }
    }
    // A zero direction has no heading, and the result is the identity rotation.
    EXPECT_LT(Quat::Angle(Quat::LookRotation({0, 0, 0}), Quat::identity), 1e-4f);

    World w;
    World::SetCurrent(&w);
    Transform* t = w.CreateObject("a")->transform();
    t->SetPosition({1, 1, 1});
    // LookAt takes a point, not a direction: (1,1,11) seen from (1,1,1) is (0,0,10), which is
    // straight forward.
    t->LookAt(Vector3{1, 1, 11});
    ExpectNear(t->forward(), Vec3::forward);
    t->LookAt(Vector3{11, 1, 1});
    ExpectNear(t->forward(), Vec3::right);
}

TEST(MathConventions, SlerpClampsT) {
    Quaternion a = Quat::identity, b = Quat::Euler({0, 90, 0});
    // Without the clamp, t = 2 would carry on to a yaw of 180 instead of stopping at 90.
    EXPECT_LT(Quat::Angle(Quat::Slerp(a, b, -1), a), 1e-3f);
    EXPECT_LT(Quat::Angle(Quat::Slerp(a, b, 2), b), 1e-3f);
    EXPECT_NEAR(Quat::Angle(Quat::Slerp(a, b, 0.5f), a), 45.0f, 1e-2f);
}

TEST(MathConventions, TranslateAndRotateInFrames) {
    World w;
    World::SetCurrent(&w);
    Transform* t = w.CreateObject("mover")->transform();
    Transform* other = w.CreateObject("frame")->transform();
    t->SetEulerAngles({0, 90, 0});
    t->Translate({0, 0, 2});  // own frame: forward is +x now
    ExpectNear(t->position(), {2, 0, 0});
    other->SetEulerAngles({0, -90, 0});
    t->Translate({0, 0, 1}, other);  // the other's forward is -x
    // The step of 1 along the other's forward is -1 on x, so 2 becomes 1; the mover's own rotation
    // plays no part.
    ExpectNear(t->position(), {1, 0, 0});
    t->Translate({0, 5, 0}, static_cast<const Transform*>(nullptr));
    ExpectNear(t->position(), {1, 5, 0});

    t->SetEulerAngles({0, 90, 0});
    t->Rotate({-90, 0, 0});  // pitch up about the own right axis (which is world -z)
    // Positive pitch tips the nose down, so -90 raises it. Turning about world x instead would
    // leave a forward of +x where it was.
    ExpectNear(t->forward(), Vec3::up);
}

TEST(MathConventions, SetParentKeepsWorldPlacementUnlessTold) {
    World w;
    World::SetCurrent(&w);
    Transform* parent = w.CreateObject("p")->transform();
    Transform* child = w.CreateObject("c")->transform();
    parent->SetPosition({10, 0, 0});
    parent->SetEulerAngles({0, 90, 0});
    parent->localScale = {2, 2, 2};
    child->SetPosition({1, 2, 3});
    child->SetEulerAngles({0, 45, 0});
    child->SetParent(parent);
    // Parenting rewrites the local values to hold the world ones: the offset (-9,2,3) from the
    // parent, turned back by 90 and halved, gives a local position of (-1.5,1,-4.5).
    ExpectNear(child->position(), {1, 2, 3});
    EXPECT_LT(Quat::Angle(child->rotation(), Quat::Euler({0, 45, 0})), 1e-2f);
    // The parent's scale of 2 has to be offset by a local scale of 0.5.
    ExpectNear(child->lossyScale(), {1, 1, 1});
    child->SetParent(nullptr, false);
    child->localPosition = {1, 2, 3};
    child->SetParent(parent, false);
    ExpectNear(child->localPosition, {1, 2, 3});
    // Passing false keeps the local values, so the child moves in the world: (1,2,3) scales to
    // (2,4,6), turns to (6,4,-2) and lands at (16,4,-2).
    ExpectNear(child->position(), parent->TransformPoint({1, 2, 3}));
    ExpectNear(parent->InverseTransformPoint(child->position()), {1, 2, 3});
}

// Holders that only move (a pool and its groups) are walked through by adding their offsets; the
// point comes out bit for bit as the full sum of turn, scale and offset at every level makes it,
// zeros and their signs included, and a scale of one anywhere up the chain leaves the product as
// it was.
TEST(MathConventions, PlacementsThroughHoldersThatOnlyMoveAreTheFullSumsBitForBit) {
    World w;
    World::SetCurrent(&w);
    Transform* pool = w.CreateObject("pool")->transform();
    Transform* group = w.CreateObject("group", pool)->transform();
    Transform* fish = w.CreateObject("fish", group)->transform();
    pool->localPosition = {0, 0, 0};
    group->localPosition = {3.25f, -0.0f, 0};  // a -0 offset takes the full sum
    group->localScale = {1, 1, 1};
    pool->localScale = {1, 2.5f, 1};
    fish->localRotation = Quat::Euler({10, 200, -30});
    fish->localScale = {0.3f, 1, 1.7f};
    // The reference sum: at each level scale first, then turn, then add the offset, walking up to
    // the root.
    const auto full = [](const Transform* t, Vector3 p) {
        for (; t; t = t->parent()) p = t->localRotation * (t->localScale * p) + t->localPosition;
        return p;
    };
    // Compares bytes because == treats 0 and -0 as equal and would miss a changed sign.
    const auto same = [](const Vector3& a, const Vector3& b) {
        for (int i = 0; i < 3; ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return false;
        return true;
    };
    for (const Vector3 local : {Vector3{1.5f, -2, 0.1f}, Vector3{0, -0.0f, 0}, Vector3{-0.0f, 7, -0.0f}}) {
        fish->localPosition = local;
        // The local position is already in the group's space, so this sum starts at the group;
        // TransformPoint starts at the fish, whose own turn and scale apply too.
        EXPECT_TRUE(same(fish->position(), full(group, local)));
        EXPECT_TRUE(same(fish->TransformPoint(local), full(fish, local)));
    }
    // Scales multiply axis by axis up the chain, ignoring the fish's turn: y is 1 * 1 * 2.5.
    EXPECT_EQ(fish->lossyScale(), (Vector3{0.3f, 2.5f, 1.7f}));
}

TEST(MathHelpers, AnglesAndSteps) {
    // The difference takes the short way round: 10 - 350 = -340, plus 360 is 20.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::Repeat360(-0.0001f) < 360.0f, true);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    // A full step would reach 12, so it stops at the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    ExpectNear(MoveTowards({0, 0, 0}, {10, 0, 0}, 4), {4, 0, 0});
    EXPECT_NEAR(Angle(Vec3::forward, Vec3::right), 90.0f, 1e-4f);
    EXPECT_NEAR(Quat::Angle(Quat::RotateTowards(Quat::identity, Quat::Euler({0, 90, 0}), 30), Quat::identity),
                30.0f, 1e-2f);
    ExpectNear(Quat::FromToRotation(Vec3::forward, Vec3::up) * Vec3::forward, Vec3::up);
    // Opposite directions leave the turning axis open, so the test checks where forward ends up,
    // not which axis was used.
    ExpectNear(Quat::FromToRotation(Vec3::forward, Vec3::back) * Vec3::forward, Vec3::back);
}

}  // namespace
}  // namespace bf
