// The small companion scripts of the level: a baby's scale at start, the push off another
// companion, the take-as-companion button hidden by dolphins leaving a range held off at first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/companions/companion_scripts.h"
#include "game/register_game.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/physics/physics.h"
#include "tests/game/creatures/creature_rig.h"
#include "tests/game/support/game_world.h"

namespace bf::test {
namespace {

// Drives the companion scripts inside a real world stepped frame by frame, with gravity off so
// that pushes and contacts alone change a body's velocity. Tests build objects, run a few frames
// so the scripts start and physics sees the volumes, then cause one event and read the outcome
// back from components. The button tests extend the fixture with a trigger range hung on the
// player, and there a volume must overlap the range for a while before moving it away counts as
// leaving.
class CompanionScripts : public ::testing::Test {
protected:
    // Derived fixtures call this first, because they hang their objects on the player made here.
    // Physics is attached before any body or collider is created.
    void SetUp() override {
        StartGameWorld(world);
        physics = &Physics::Attach(world);
        physics->gravity = {0, 0, 0};
        player = world.CreateObject("Player");
        player->transform()->SetPosition({3, -2, 8});
    }
    // The world is a member, so it is destroyed only after this has run. The current-world pointer
    // is therefore cleared while the world still exists. Static state such as the time scale
    // outlives a single test, unlike the world.
    void TearDown() override {
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }
    // The default step is 0.02 s of real time. The push tests count on such a frame running one
    // physics step, so passing another dt there would change the expected velocity.
    void Frames(int n, double dt = 1.0 / 50) {
        for (int i = 0; i < n; ++i)
            world.Frame(dt);
    }

    World world;
    PhysicsSystem* physics = nullptr;
    GameObject* player = nullptr;
};

// ---- allyScript: scale and start ------------------------------------------------------------

struct ScaleCase {
    const char* name;
    Vector3 templateScale;
};

class BabyScale : public CompanionScripts, public ::testing::WithParamInterface<ScaleCase> {};

// Both templates get the same scale and differ only in the child mark, so a different result can
// come only from that mark. They are switched off so that their own scripts do not start.
TEST_P(BabyScale, AChildStartsAtScaleOneWhateverItsTemplatesScaleAndAnotherKeepsIt) {
    GameObject* tmpl = world.CreateObject("BabyTemplate");
    tmpl->SetActive(false);
    tmpl->transform()->localScale = GetParam().templateScale;
    tmpl->AddComponent<allyScript>()->iAmYourChild = true;
    GameObject* grownTmpl = world.CreateObject("GrownTemplate");
    grownTmpl->SetActive(false);
    grownTmpl->transform()->localScale = GetParam().templateScale;
    grownTmpl->AddComponent<allyScript>();

    GameObject* baby = Instantiate(*tmpl);
    GameObject* grown = Instantiate(*grownTmpl);
    // Each copy is placed before it is switched on, because the script records its start position
    // when it starts. Activating first would risk recording the template's place instead of (-4,
    // -6, 20).
    for (GameObject* copy : {baby, grown}) {
        copy->transform()->SetPosition({-4, -6, 20});
        copy->SetActive(true);
    }
    Frames(1);
    EXPECT_EQ(baby->transform()->localScale, Vec3::one);
    EXPECT_EQ(grown->transform()->localScale, GetParam().templateScale);

    const allyScript& s = *baby->GetComponent<allyScript>();
    EXPECT_EQ(s.pl.get(), player);
    EXPECT_EQ(s.startPos, Vector3(-4, -6, 20));
    // Where it was at start, not where it is now.
    baby->transform()->SetPosition({0, 0, 0});
    // Further frames after the move would reveal a script that kept refreshing the recorded
    // position.
    Frames(2);
    EXPECT_EQ(s.startPos, Vector3(-4, -6, 20));
}

INSTANTIATE_TEST_SUITE_P(Templates, BabyScale,
                         ::testing::Values(ScaleCase{"Half", {0.5f, 0.5f, 0.5f}},
                                           ScaleCase{"UnevenAndLarge", {2.5f, 0.4f, 1.75f}},
                                           ScaleCase{"MirroredX", {-1.5f, 1.5f, 1.5f}}),
                         CaseName);

// ---- allyScript: the push --------------------------------------------------------------------

struct PushCase {
    const char* name;
    const char* otherTag;
    bool pushed;
};

class AllyPush : public CompanionScripts, public ::testing::WithParamInterface<PushCase> {};

// The report of a bump is handed over as the engine gives it; the body then moves by the force of
// the negated impulse over the next step: velocity change = -impulse / mass * step.
TEST_P(AllyPush, ABumpIntoACompanionPushesTheBodyAgainstTheImpulse) {
    // The bump is a hand-filled report. The two spheres stand 30 units apart and never touch, so a
    // velocity seen afterwards can come only from the script's answer to the report.
    GameObject* animal = world.CreateObject("Baby");
    animal->transform()->SetPosition({0, -5, 0});
    animal->AddComponent<SphereCollider>()->radius = 0.4f;
    Rigidbody* body = animal->AddComponent<Rigidbody>();
    body->mass = 2;
    body->useGravity = false;
    auto* script = animal->AddComponent<allyScript>();
    GameObject* other = world.CreateObject("Other");
    other->tag = GetParam().otherTag;
    other->transform()->SetPosition({30, -5, 0});
    auto* otherVolume = other->AddComponent<SphereCollider>();
    // Lets the script start and shows the body at rest, which makes the later velocity equal to
    // the velocity change.
    Frames(1);
    ASSERT_EQ(body->velocity(), Vec3::zero);

    Collision bump;
    bump.collider = otherVolume;
    bump.gameObject = other;
    bump.impulse = {3, 0, -4};
    script->OnCollisionEnter(bump);
    // The script only queues a force; it takes a physics step to turn it into velocity.
    Frames(1);
    const Vector3 v = body->velocity();
    if (!GetParam().pushed) {
        EXPECT_EQ(v, Vec3::zero);
        return;
    }
    // For impulse (3, 0, -4) and mass 2 this is (-1.5, 0, 2) times the step; with a step of 0.02
    // s, (-0.03, 0, 0.04).
    const Vector3 expected = -bump.impulse / body->mass * Time::fixedDeltaTime;
    EXPECT_NEAR(v.x, expected.x, 1e-4f);
    EXPECT_NEAR(v.y, expected.y, 1e-4f);
    EXPECT_NEAR(v.z, expected.z, 1e-4f);
    EXPECT_LT(Dot(v, bump.impulse), 0.0f) << "opposite to the impulse";
}

// Tags are compared with their case: "ally" pushes and "Ally" does not.
INSTANTIATE_TEST_SUITE_P(Tags, AllyPush,
                         ::testing::Values(PushCase{"Companion", "ally", true},
                                           PushCase{"TheAllyLayerTag", "Ally", false},
                                           PushCase{"WildDolphin", "neutral", false},
                                           PushCase{"Player", "Player", false}),
                         CaseName);

// Through a real contact: two bodies meet head-on and the companion's impulse comes back as a push.
TEST_F(CompanionScripts, ARealBumpPushesAgainstTheImpulseTheContactGave) {
    // Builds a sphere of radius 0.5 moving along x. The two start 4 units apart, so 3 units lie
    // between their surfaces; closing at 8 units per second they meet after about 0.375 s, well
    // within the 50 frames allowed below.
    auto make = [&](const char* name, float x, float vx) {
        GameObject* o = world.CreateObject(name);
        o->transform()->SetPosition({x, -5, 0});
        o->AddComponent<SphereCollider>()->radius = 0.5f;
        Rigidbody* rb = o->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->SetVelocity({vx, 0, 0});
        return rb;
    };
    Rigidbody* baby = make("Baby", -2, 4);
    baby->gameObject()->AddComponent<allyScript>();
    // Records the contact; it sits after the script, so it reads the force the script queued.
    struct Recorder : Behaviour {
        std::vector<Collision> bumps;
        Vector3 queued{0, 0, 0};
        void OnCollisionEnter(const Collision& c) override {
            bumps.push_back(c);
            // Read inside the callback, before a later step uses up the queued force.
            queued = GetComponent<Rigidbody>()->pendingForce_;
        }
    };
    auto* seen = baby->gameObject()->AddComponent<Recorder>();
    Rigidbody* companion = make("Companion", 2, -4);
    companion->gameObject()->tag = "ally";
    for (int i = 0; i < 50 && seen->bumps.empty(); ++i)
        Frames(1);
    ASSERT_EQ(seen->bumps.size(), 1u);
    const Vector3 impulse = seen->bumps[0].impulse;
    // Rules out a zero impulse, for which the comparison below would hold even if the script did
    // nothing.
    ASSERT_LT(impulse.x, -0.1f) << "the contact stops the baby's run to +x";
    // Compared exactly: the script passes on the negated impulse without scaling it by mass or
    // time.
    EXPECT_EQ(seen->queued, -impulse);
}

// ---- neutralToAlly ---------------------------------------------------------------------------

class RangeRig : public CompanionScripts {
protected:
    // The range is a child of the player, so it is centred on it. Its body is kinematic, so
    // physics neither drops it nor knocks it away. The timer is left at its default here; tests
    // that need a delay set it before their first frame.
    void SetUp() override {
        CompanionScripts::SetUp();
        button = world.CreateObject("GetAlly");
        rangeObj = world.CreateObject("AllyRange", player->transform());
        range = rangeObj->AddComponent<SphereCollider>();
        range->isTrigger = true;
        range->radius = 2.5f;
        Rigidbody* rb = rangeObj->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        rb->useGravity = false;
        hider = rangeObj->AddComponent<neutralToAlly>();
        hider->btnGetAlly = button;
    }
    // A visitor has a trigger volume but no body of its own; the range brings the body of the
    // pair. With radii 2.5 and 1 they overlap while their centres are less than 3.5 units apart.
    GameObject* Visitor(const std::string& tag, const Vector3& at) {
        GameObject* v = world.CreateObject("Visitor");
        v->tag = tag;
        v->transform()->SetPosition(at);
        auto* s = v->AddComponent<SphereCollider>();
        s->isTrigger = true;
        s->radius = 1;
        return v;
    }
    GameObject* button = nullptr;
    GameObject* rangeObj = nullptr;
    SphereCollider* range = nullptr;
    neutralToAlly* hider = nullptr;
};

struct LeaveCase {
    const char* name;
    const char* tag;
    bool hides;
};

class LeavingRange : public RangeRig, public ::testing::WithParamInterface<LeaveCase> {};

// The three references are filled by hand so that clearing them can be observed. The visitor
// starts 1 unit from the player, inside the range, and then jumps far outside it.
TEST_P(LeavingRange, OnlyDolphinsAndMissionGiversLeavingHideTheButton) {
    GameObject* visitor = Visitor(GetParam().tag, player->transform()->position() + Vector3{1, 0, 0});
    GameObject* lover = world.CreateObject("Lover");
    hider->ally = visitor;
    hider->allyLover = lover;
    hider->misObj = lover;
    // The overlap has to be registered first, or the jump would not count as leaving.
    Frames(2);
    ASSERT_TRUE(button->activeSelf()) << "entering shows nothing and hides nothing";
    visitor->transform()->SetPosition({60, 0, 0});
    Frames(2);
    EXPECT_EQ(button->activeSelf(), !GetParam().hides);
    if (GetParam().hides) {
        EXPECT_EQ(hider->ally.get(), nullptr);
        EXPECT_EQ(hider->allyLover.get(), nullptr);
        EXPECT_EQ(hider->misObj.get(), nullptr);
    } else {
        EXPECT_EQ(hider->ally.get(), visitor);
        EXPECT_EQ(hider->allyLover.get(), lover);
        EXPECT_EQ(hider->misObj.get(), lover);
    }
    EXPECT_TRUE(range->enabled()) << "with no timer the range stays on";
}

INSTANTIATE_TEST_SUITE_P(Tags, LeavingRange,
                         ::testing::Values(LeaveCase{"MissionGiver", "misGiver", true},
                                           LeaveCase{"WildDolphin", "neutral", true},
                                           LeaveCase{"Companion", "ally", true},
                                           LeaveCase{"Creature", "Enemy", false},
                                           LeaveCase{"AllyTagWithCapital", "Ally", false},
                                           LeaveCase{"Untagged", "Untagged", false}),
                         CaseName);

// A missing button must not stop the handler before it clears its references.
TEST_F(RangeRig, WithoutAButtonALeavingDolphinStillClearsTheObjects) {
    hider->btnGetAlly = nullptr;
    GameObject* visitor = Visitor("neutral", player->transform()->position());
    hider->ally = visitor;
    Frames(2);
    visitor->transform()->SetPosition({60, 0, 0});
    Frames(2);
    EXPECT_EQ(hider->ally.get(), nullptr);
}

struct TimerCase {
    const char* name;
    float timeScale;
    double dt;
};

class RangeTimer : public RangeRig, public ::testing::WithParamInterface<TimerCase> {};

// The designer's 3 s count game time: at half speed they last 6 s of real time.
TEST_P(RangeTimer, ATimerOfThreeKeepsTheRangeOffForThreeSecondsOfGameTimeThenOn) {
    hider->timer = 3;
    Time::timeScale = GetParam().timeScale;
    const double dt = GetParam().dt;
    // Game seconds per frame: 1/60 at full speed, and 0.02 × 0.5 = 0.01 at half speed.
    const double gamePerFrame = dt * GetParam().timeScale;
    // The timer is set before this first frame, which is enough to switch the range off.
    Frames(1, dt);
    EXPECT_FALSE(range->enabled());
    // A dolphin passing through while the range is off is never seen, so it hides nothing.
    GameObject* early = Visitor("neutral", player->transform()->position() + Vector3{0, 1, 0});
    Frames(3, dt);
    early->transform()->SetPosition({60, 0, 0});
    // Frames that fit in 2.9 s of game time, just short of the timer: about 174 at full speed and
    // 290 at half speed.
    const int offFrames = static_cast<int>(2.9 / gamePerFrame);
    // Four frames have already run, one before the visitor came and three with it inside.
    Frames(offFrames - 4, dt);
    EXPECT_FALSE(range->enabled()) << "at " << offFrames * gamePerFrame << " s of game time";
    EXPECT_TRUE(button->activeSelf());
    // Another 0.2 s plus one frame for rounding brings the total to about 3.1 s, just past the
    // timer.
    Frames(static_cast<int>(0.2 / gamePerFrame) + 1, dt);
    EXPECT_TRUE(range->enabled()) << "past 3 s of game time";
    EXPECT_LE(hider->timer, 0.0f);
    EXPECT_TRUE(button->activeSelf());

    // Shows that the range works again after the delay, and is not merely marked as enabled.
    GameObject* late = Visitor("misGiver", player->transform()->position());
    Frames(2, dt);
    late->transform()->SetPosition({-60, 0, 0});
    Frames(2, dt);
    EXPECT_FALSE(button->activeSelf()) << "the range on, a leaving volume is seen";
}

INSTANTIATE_TEST_SUITE_P(Clocks, RangeTimer,
                         ::testing::Values(TimerCase{"FullSpeed", 1.0f, 1.0 / 60},
                                           TimerCase{"HalfSpeed", 0.5f, 1.0 / 50}),
                         CaseName);

TEST_F(RangeRig, APausedGameHoldsTheRangeOff) {
    hider->timer = 0.5f;
    Frames(1);
    Time::timeScale = 0;
    // 200 frames are 4 s of real time, eight times the timer, so a countdown on real time would
    // have switched the range on.
    Frames(200);
    EXPECT_FALSE(range->enabled());
    // Only the frame before the pause counted: 0.5 - 0.02 = 0.48 is left.
    EXPECT_NEAR(hider->timer, 0.5f - 0.02f, 1e-6f);
}

}  // namespace
}  // namespace bf::test
