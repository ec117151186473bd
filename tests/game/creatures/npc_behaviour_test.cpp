/*
 * Follows one NPCBehaviour through its life: wandering on a random timer, being hurt, chasing or
 * fleeing, biting, dying and being revived by Init. Tests that change settings use MakeCreature,
 * set the fields and then call Init, because the timers and state start there; the others use
 * Spawn. Time moves through Seconds or single frames, and results are read from the creature's
 * fields, its animator, the floating texts and the recorded sounds. Expected positions and angles
 * follow from the rates, such as one unit of rise per second for a corpse.
 */
#include "game/creatures/npc_behaviour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

using States = NPCBehaviour::States;
// Frame length in seconds for tests that count frames or measure the movement of a single one.
constexpr double kDt = 1.0 / 50;

// The player swims at (0, -10, 0) under a surface at 0; creatures start 10 units off.
const Vector3 kNear{10, -10, 0};

// ---- the wandering state machine -------------------------------------------------------------

TEST_F(CreatureRig, InitMakesTheCreatureIdleInedibleAndFull) {
    NPCBehaviour* npc = Spawn(kNear);
    EXPECT_EQ(npc->hp, 40);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_TRUE(npc->Idle());
    EXPECT_FALSE(npc->Walk());
    EXPECT_FALSE(npc->Agrro());
    EXPECT_EQ(npc->speed, 0);
    EXPECT_FALSE(npc->enable_to_eat);
    EXPECT_EQ(npc->interractale_type(), InterractableType::Enemy);
    EXPECT_EQ(npc->player.get(), player);
    EXPECT_EQ(npc->water_level, 0);
    // Attack sits first in the relay, so it is what the attack animation's Method1 event reaches.
    EXPECT_EQ(npc->anim_ref->_methods, std::vector<std::string>{"Attack"});
    EXPECT_FLOAT_EQ(npc->indicator->value(), 1);
    // The distance is measured from the head, one unit ahead of the root along z: from (10, -10,
    // 1) to (0, -10, 0) it is the root of 101, about 10.05.
    EXPECT_NEAR(npc->DistanceToPlayer(), Distance({10, -10, 1}, {0, -10, 0}), 1e-4f);
}

// With both bounds at 1.3 s the random draw has a single outcome, and 1.3 s at 1/50 s a frame is
// 65 frames. Mobility 1 makes each end choose a walk, so a change of direction marks it.
TEST_F(CreatureRig, StateTimerWithEqualBoundsHasAFixedPeriod) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->mobility = 1;
    npc->min_state_time = npc->max_state_time = 1.3f;
    npc->Init();
    // Every end of the timer draws a new heading for the walk.
    std::vector<int> changes;
    Vector3 last = npc->direction;
    for (int frame = 1; frame <= 400; ++frame) {
        Frames(1, kDt);
        if (npc->direction != last) changes.push_back(frame);
        last = npc->direction;
    }
    // 400 frames hold six periods of 65, so at least five changes are certain to have been seen.
    // With fewer, the loop below would prove little.
    ASSERT_GE(changes.size(), 5u);
    EXPECT_EQ(changes[0], 65);
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 65) << "change " << i;
}

struct MobilityCase {
    const char* name;
    float mobility;
    States expected;
};

class MobilityTest : public CreatureRig, public ::testing::WithParamInterface<MobilityCase> {};

// The first 0.8 s pass the longest possible timer of 0.7 s, so one decision has been made before
// the checks start. The following 500 frames are 10 s and hold at least 14 more decisions, all of
// which must come out the same.
TEST_P(MobilityTest, DecidesEveryTimerEnd) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->mobility = GetParam().mobility;
    npc->min_state_time = 0.3f;
    npc->max_state_time = 0.7f;
    npc->Init();
    Seconds(0.8);
    for (int i = 0; i < 500; ++i) {
        Frames(1, kDt);
        ASSERT_EQ(npc->state, GetParam().expected) << "frame " << i;
        ASSERT_EQ(npc->Walk(), GetParam().expected == States::Walk);
        ASSERT_EQ(npc->speed, GetParam().expected == States::Walk ? npc->walk_speed : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, MobilityTest,
                         ::testing::Values(MobilityCase{"ZeroNeverWalks", 0, States::Idle},
                                           MobilityCase{"OneAlwaysWalks", 1, States::Walk}),
                         CaseName);

TEST_F(CreatureRig, SameSeedSameWander) {
    auto wander = [&] {
        // The generator is shared, so it is seeded anew before each run and nothing else may draw
        // from it in between.
        Random::InitState(42);
        NPCBehaviour* npc = MakeCreature(kNear);
        npc->mobility = 1;
        npc->min_state_time = 0.5f;
        npc->max_state_time = 2;
        npc->Init();
        Seconds(5);
        const Vector3 at = npc->transform()->position();
        // Removed at once, so that the first creature is not wandering and drawing random numbers
        // during the second run.
        world.DestroyImmediate(npc->gameObject());
        return at;
    };
    const Vector3 first = wander();
    // Guards against a hollow success: two creatures that never moved would also end at equal
    // positions.
    EXPECT_NE(first, kNear);
    EXPECT_EQ(wander(), first);
}

// The timer ends after 25 frames and the test looks after 26. The heading is flat, so its rotation
// has yaw but no pitch or roll. One frame must cover walk_speed / 50 whichever way the creature
// faces while it turns.
TEST_F(CreatureRig, WalkingCreatureTurnsTowardItsHeadingAndSwimsForward) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->mobility = 1;
    npc->min_state_time = npc->max_state_time = 0.5f;
    npc->Init();
    Seconds(0.52);
    ASSERT_EQ(npc->state, States::Walk);
    EXPECT_EQ(npc->direction.y, 0);
    const Vector3 heading = Quat::ToEuler(npc->target_rotation);
    EXPECT_NEAR(heading.x, 0, 1e-3f);
    EXPECT_NEAR(heading.z, 0, 1e-3f);
    const Vector3 before = npc->transform()->position();
    Frames(1, kDt);
    EXPECT_NEAR(Distance(before, npc->transform()->position()), npc->walk_speed * kDt, 1e-4f);
}

struct SurfaceCase {
    const char* name;
    float height;
    float after;
};

class SurfaceTest : public CreatureRig, public ::testing::WithParamInterface<SurfaceCase> {};

// The surface is at 0. Heights of 3 and 0.01 are both moved to -0.5, while exactly 0 counts as not
// above and stays. The x and z values must come through untouched.
TEST_P(SurfaceTest, AboveTheSurfaceIsPutHalfAUnitUnder) {
    NPCBehaviour* npc = Spawn({7, GetParam().height, -3});
    Frames(1, kDt);
    EXPECT_EQ(npc->transform()->position(), Vector3(7, GetParam().after, -3));
}

INSTANTIATE_TEST_SUITE_P(Values, SurfaceTest,
                         ::testing::Values(SurfaceCase{"Above", 3, -0.5f},
                                           SurfaceCase{"JustAbove", 0.01f, -0.5f},
                                           SurfaceCase{"AtTheSurface", 0, 0}, SurfaceCase{"Below", -4, -4}),
                         CaseName);

// With the water moved to -5, a creature at -3 is out of it and one at -8 is under it.
TEST_F(CreatureRig, GravityFollowsTheLevelsWaterObject) {
    level->water->SetPosition({0, -5, 0});
    NPCBehaviour* high = MakeCreature({5, -3, 0}, "High");
    NPCBehaviour* deep = MakeCreature({-5, -8, 0}, "Deep");
    for (NPCBehaviour* npc : {high, deep}) {
        Rigidbody* body = npc->gameObject()->AddComponent<Rigidbody>();
        // Each body starts with the opposite of what is expected, so the creature has to set the
        // flag in both cases for the test to pass. The body is added before Init, and the checks
        // reach it through rb.
        body->useGravity = npc == deep;
        npc->Init();
    }
    Frames(1, kDt);
    EXPECT_TRUE(high->rb->useGravity);
    EXPECT_FALSE(deep->rb->useGravity);
}

// ---- damage and death --------------------------------------------------------------------------

struct BlowCase {
    const char* name;
    int32_t damage;
    int32_t hp;
    const char* text;
};

class BlowTest : public CreatureRig, public ::testing::WithParamInterface<BlowCase> {};

// The text shows the blow as dealt, not the health lost, and appears even when health does not
// change.
TEST_P(BlowTest, HealthNeverRisesNorDropsBelowZero) {
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(GetParam().damage);
    EXPECT_EQ(npc->hp, GetParam().hp);
    EXPECT_EQ(npc->Dead(), GetParam().hp == 0);
    const std::vector<InGamePopup*> texts = FloatingTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text->text, GetParam().text);
    EXPECT_EQ(texts[0]->color, Color::Red());
}

// Health starts at 40. The text is a minus sign followed by the number, so a blow of -5 reads --5
// and heals nothing. The smallest blow is the hard one: 40 minus -2147483648 does not fit in 32
// bits, and health must still end at 40.
INSTANTIATE_TEST_SUITE_P(
    Values, BlowTest,
    ::testing::Values(BlowCase{"Partial", 15, 25, "-15"}, BlowCase{"Exact", 40, 0, "-40"},
                      BlowCase{"Overkill", 100, 0, "-100"}, BlowCase{"Negative", -5, 40, "--5"},
                      BlowCase{"Zero", 0, 40, "-0"},
                      BlowCase{"LargestBlow", std::numeric_limits<int32_t>::max(), 0, "-2147483647"},
                      BlowCase{"SmallestBlow", std::numeric_limits<int32_t>::min(), 40, "--2147483648"}),
    CaseName);

TEST_F(CreatureRig, DamageTextStartsAtTheHeadMovedInTheHeadsAxes) {
    NPCBehaviour* npc = Spawn(kNear);
    // A turned head tells its own axes from the world's. The text belongs 5 units behind the head
    // and 4 above it; with forward along world x, behind becomes -5 on x, as expected below.
    npc->head->SetLocalEulerAngles({0, 90, 0});
    npc->TakeDamage(3);
    const std::vector<InGamePopup*> texts = FloatingTexts();
    ASSERT_EQ(texts.size(), 1u);
    // Turned a quarter to the right, the head's forward is the world's x.
    const Vector3 expected = npc->head->position() + Vector3{-5, 4, 0};
    const Vector3 at = texts[0]->transform()->position();
    EXPECT_NEAR(Distance(at, expected), 0, 1e-4f) << at.x << " " << at.y << " " << at.z;
}

// 10 of 40 leaves 30, so the bar stands at 0.75. The blow also starts the battle in the same call,
// with no frame in between.
TEST_F(CreatureRig, HitThatLeavesHealthPlaysTheHitSoundFillsTheBarAndProvokes) {
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(10);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"creature_hit"});
    EXPECT_FLOAT_EQ(npc->indicator->value(), 0.75f);
    EXPECT_EQ(npc->state, States::Agressive);
    EXPECT_TRUE(npc->Agrro());
    EXPECT_EQ(npc->speed, npc->dash_speed);
    EXPECT_EQ(npc->target.get(), player->transform());
}

TEST_F(CreatureRig, KillingBlowShowsItsTextPlaysNeitherHitNorDeathSoundAndEmptiesTheBar) {
    NPCBehaviour* npc = Spawn(kNear);
    std::vector<NPCBehaviour*> deaths;
    npc->OnDeath.Add([&](NPCBehaviour* who) { deaths.push_back(who); });
    npc->TakeDamage(30);
    // Drops the sound of the first blow, so that the silence checked below belongs to the killing
    // one. The floating text of the first blow remains, hence two texts.
    trace.Clear();

    npc->TakeDamage(30);

    EXPECT_EQ(npc->hp, 0);
    EXPECT_TRUE(SoundsPlayed().empty());
    ASSERT_EQ(FloatingTexts().size(), 2u);
    // The first blow left 10, yet the text shows the full 30 of the second.
    EXPECT_EQ(FloatingTexts()[1]->text->text, "-30");
    EXPECT_FLOAT_EQ(npc->indicator->value(), 0);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0], npc);
    EXPECT_TRUE(npc->enable_to_eat);
    EXPECT_EQ(npc->interractale_type(), InterractableType::Food);
    // The state is kept; the creature plays its death and its bar fades out.
    EXPECT_EQ(npc->state, States::Agressive);
    // Gives the death animation and the fade of the bar time to finish.
    Seconds(1);
    EXPECT_EQ(Anim(npc).currentStateName(), "Death");
    EXPECT_NEAR(npc->indicator->sr_fill->color.a, 0, 1e-5f);
}

TEST_F(CreatureRig, DeadCreatureIgnoresBlowsAndStandsStill) {
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(40);
    Seconds(0.5);
    trace.Clear();
    // Earlier texts may still be floating, so the count is compared with this reading and not with
    // zero.
    const size_t texts = FloatingTexts().size();

    npc->TakeDamage(5);
    // A dead creature must not be drawn back into battle, whoever asks for it.
    npc->ToBattleState();

    EXPECT_EQ(FloatingTexts().size(), texts);
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_EQ(npc->hp, 0);
    EXPECT_EQ(npc->speed, 0);
    EXPECT_FALSE(npc->Agrro());
}

// With eatable_corpse off, death neither opens the corpse for eating nor turns its kind into Food.
TEST_F(CreatureRig, CorpseOfAnInedibleKindStaysAnEnemy) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->eatable_corpse = false;
    npc->Init();
    npc->TakeDamage(99);
    EXPECT_FALSE(npc->enable_to_eat);
    EXPECT_EQ(npc->interractale_type(), InterractableType::Enemy);
}

struct RollCase {
    const char* name;
    float dead_timer;
    float roll;
};

class RollTest : public CreatureRig, public ::testing::WithParamInterface<RollCase> {};

// The roll advances 60 degrees a second for dead_timer seconds and stops at 180: 2 s give 120, 3 s
// give 180, and 5 s give no more. With no time at all the corpse keeps the upside-down pose it
// gets at the moment of death.
TEST_P(RollTest, CorpseEndsRolledByItsDeathTime) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->dead_timer = GetParam().dead_timer;
    npc->Init();
    Ref<GameObject> corpse = npc->gameObject();
    npc->TakeDamage(40);
    Seconds(GetParam().dead_timer + 1);
    // The Ref turns false once the object is destroyed, so this stops the test before Roll would
    // use a dangling pointer.
    ASSERT_TRUE(corpse);
    EXPECT_NEAR(Roll(npc), GetParam().roll, 2.5f);
}

INSTANTIATE_TEST_SUITE_P(Values, RollTest,
                         ::testing::Values(RollCase{"TwoSeconds", 2, 120}, RollCase{"ThreeSeconds", 3, 180},
                                           RollCase{"FiveSeconds", 5, 180}, RollCase{"NoTime", 0, 180}),
                         CaseName);

TEST_F(CreatureRig, CorpseRollsOverFromUprightInThreeSeconds) {
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(40);
    // Laid upside down at once, then set back near upright by the first step of the roll.
    Frames(1, kDt);
    EXPECT_LT(Roll(npc), 5);
    // Together with the first frame this makes 1.48 s, or about 89 degrees at 60 a second, inside
    // the tolerance around 90.
    Seconds(1.46);
    EXPECT_NEAR(Roll(npc), 90, 2.5f);
}

struct RiseCase {
    const char* name;
    float depth;
    float dead_timer;
    float end;
};

class RiseTest : public CreatureRig, public ::testing::WithParamInterface<RiseCase> {};

// From -10, 4 s of rising end at -6. From -3 the same time would reach 1, but the rise stops at
// -1. A corpse at -0.8 is already above that limit and is not pulled down. The extra 2 s show that
// nothing moves after the death time.
TEST_P(RiseTest, CorpseRisesOneUnitPerSecondUpToOneUnitUnderTheSurface) {
    NPCBehaviour* npc = MakeCreature({4, GetParam().depth, 4});
    npc->dead_timer = GetParam().dead_timer;
    npc->Init();
    npc->TakeDamage(40);
    Seconds(GetParam().dead_timer + 2);
    const Vector3 p = npc->transform()->position();
    EXPECT_GE(p.y, GetParam().end - 0.03f);
    EXPECT_LE(p.y, GetParam().end + 0.03f);
    EXPECT_NEAR(p.x, 4, 1e-4f);
    EXPECT_NEAR(p.z, 4, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Values, RiseTest,
                         ::testing::Values(RiseCase{"DeepRisesForItsDeathTime", -10, 4, -6},
                                           RiseCase{"ShallowStopsUnderTheSurface", -3, 4, -1},
                                           RiseCase{"AlreadyHighStays", -0.8f, 4, -0.8f},
                                           RiseCase{"NoDeathTimeNoRise", -10, 0, -10}),
                         CaseName);

// The stated 7 s are cut short: the object is still there at 4.9 s and gone at 5.1 s. A Ref is
// needed here, as a plain pointer could not tell that the object was destroyed.
TEST_F(CreatureRig, CorpseWithDeathTimeAboveFiveIsDestroyedFiveSecondsAfterDeath) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->dead_timer = 7;
    npc->Init();
    Ref<GameObject> obj = npc->gameObject();
    npc->TakeDamage(40);
    Seconds(4.9);
    ASSERT_TRUE(obj);
    Seconds(0.2);
    EXPECT_FALSE(obj);
}

TEST_F(CreatureRig, InitRevivesADeadCreatureUprightInedibleAndIdle) {
    NPCBehaviour* npc = Spawn({4, -10, 4});
    npc->TakeDamage(40);
    Seconds(2);
    // Makes sure there is a visible roll for Init to undo; at 60 degrees a second, 2 s give about
    // 120.
    ASSERT_GT(Roll(npc), 90);

    npc->Init();
    // Read right after Init, so any later rise can be blamed on a death routine that is still
    // running. Such a routine would also tip the creature over again.
    const float y = npc->transform()->position().y;
    Seconds(1.5);

    EXPECT_FALSE(npc->Dead());
    EXPECT_EQ(npc->hp, 40);
    EXPECT_LT(Roll(npc), 1e-3f);
    EXPECT_FALSE(npc->enable_to_eat);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_TRUE(npc->Idle());
    EXPECT_FLOAT_EQ(npc->indicator->value(), 1);
    // The death routine is over: the corpse no longer rises.
    EXPECT_EQ(npc->transform()->position().y, y);
    npc->TakeDamage(10);
    EXPECT_EQ(npc->hp, 30);
}

// ---- chasing and fleeing -----------------------------------------------------------------------

TEST_F(CreatureRig, AggressiveCreatureStopsInAttackRangeFacingThePlayerAndFollowsWhenItLeaves) {
    // The smallest blow is enough to start the chase, and 3 s let the creature cover the distance.
    // Once in range it must stand exactly still while it keeps facing the player.
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(1);
    Seconds(3);
    ASSERT_TRUE(Anim(npc).GetBool("AttackRange"));
    const Vector3 stopped = npc->transform()->position();
    EXPECT_LT(npc->DistanceToPlayer(), npc->attack_range);
    Seconds(1);
    EXPECT_EQ(npc->transform()->position(), stopped);
    EXPECT_LT(Angle(npc->transform()->forward(), player->position() - stopped), 0.1f);

    // A target to the side, higher up and out of reach makes the creature both turn and travel. It
    // gets 0.62 s to notice the move, as in the other tests where the player leaves.
    MovePlayer({-8, -4, 5});
    Seconds(0.62);
    EXPECT_GT(Distance(npc->transform()->position(), stopped), 0.1f);
    EXPECT_LT(Angle(npc->transform()->forward(), player->position() - npc->transform()->position()), 0.1f);
}

TEST_F(CreatureRig, AggressiveCreatureGivesUpBeyondItsCalmDownDistance) {
    NPCBehaviour* npc = Spawn(kNear);
    npc->TakeDamage(1);
    // More than 40 units away, beyond the calm-down distance the creature has by default here, so
    // the chase ends and the speed falls to 0.
    MovePlayer({0, -10, -40});
    Seconds(0.62);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_FALSE(npc->Agrro());
    EXPECT_EQ(npc->speed, 0);
}

// A coward answers a blow with Panic instead of Agressive, but Agrro is true in both. The flight
// is level and runs at dash speed from the very first frame.
TEST_F(CreatureRig, HitCowardPanicsAtDashSpeedAndCalmsDownFarFromThePlayer) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->coward = true;
    npc->Init();
    npc->TakeDamage(5);
    EXPECT_EQ(npc->state, States::Panic);
    EXPECT_TRUE(npc->Agrro());
    EXPECT_EQ(npc->speed, npc->dash_speed);
    EXPECT_EQ(npc->direction.y, 0);
    const Vector3 before = npc->transform()->position();
    Frames(1, kDt);
    EXPECT_NEAR(Distance(before, npc->transform()->position()), npc->dash_speed * kDt, 1e-4f);
    // Further blows change nothing.
    npc->TakeDamage(5);
    EXPECT_EQ(npc->state, States::Panic);
    Seconds(1);
    EXPECT_EQ(npc->state, States::Panic);

    // Measured from the head, the same point DistanceToPlayer uses, so the player is one unit past
    // the limit.
    MovePlayer(npc->head->position() + Vector3{0, 0, npc->calm_down_distance + 1});
    Seconds(0.62);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_FALSE(npc->Agrro());
    EXPECT_EQ(npc->speed, 0);
}

// ToSimpleState ends a battle; called on a wandering creature it must neither stop the walk nor
// draw a new heading. No frame passes between the call and the checks, so the timer cannot be the
// one to change anything.
TEST_F(CreatureRig, ToSimpleStateLeavesWanderingAlone) {
    NPCBehaviour* npc = MakeCreature(kNear);
    npc->mobility = 1;
    npc->min_state_time = npc->max_state_time = 0.5f;
    npc->Init();
    Seconds(0.6);
    ASSERT_EQ(npc->state, States::Walk);
    const Quaternion heading = npc->target_rotation;
    npc->ToSimpleState();
    EXPECT_EQ(npc->state, States::Walk);
    EXPECT_EQ(npc->target_rotation, heading);
}

// ---- the bite ----------------------------------------------------------------------------------

TEST_F(CreatureRig, BiteThroughTheAttackStateHurtsThePlayerAndNamesTheCreature) {
    // Within reach from the start: the head is about 2.7 units from the player, so the first bite
    // needs no long chase.
    NPCBehaviour* npc = Spawn({2.5f, -10, 0});
    std::vector<NPCBehaviour*> enemies;
    std::vector<double> at;
    player->OnAttackEnemy.Add([&](NPCBehaviour* who) {
        enemies.push_back(who);
        at.push_back(Time::time);
    });
    const int health = Stat(StatType::health);
    npc->TakeDamage(1);
    // Removes the sound of the provoking blow, leaving the bite as the one sound expected.
    trace.Clear();
    Seconds(0.7);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0], npc);
    EXPECT_EQ(Stat(StatType::health), health - npc->damage);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"creature_bite"});

    // The next bite waits for the pause after the last.
    Seconds(4);
    ASSERT_GE(enemies.size(), 3u);
    // The times between bites must match attack_cd, with 0.05 s allowed for frame steps.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i] - at[i - 1], npc->attack_cd, 0.05) << "bite " << i;
    // The total loss equals the number of bites times damage, so no bite may count twice or miss.
    EXPECT_EQ(Stat(StatType::health), health - npc->damage * static_cast<int>(enemies.size()));
}

TEST_F(CreatureRig, CollisionWithARockTurnsTheCreatureAboutButThePlayerDoesNot) {
    auto swimInto = [&](GameObject* obstacle) {
        NPCBehaviour* npc = MakeCreature({20, -10, 0});
        // A timer of 100 s keeps the wandering from choosing a heading during the 1.5 s, so a
        // change of yaw can come from the collision alone.
        npc->min_state_time = npc->max_state_time = 100;
        npc->gameObject()->AddComponent<Rigidbody>()->useGravity = false;
        npc->gameObject()->AddComponent<SphereCollider>()->radius = 0.5f;
        npc->Init();
        // An idle creature has speed 0, so it is set by hand to make it swim straight ahead along
        // z into the obstacle.
        npc->speed = npc->walk_speed;
        obstacle->transform()->SetPosition({20, -10, 2});
        Seconds(1.5);
        const float yaw = Quat::ToEuler(npc->target_rotation).y;
        world.DestroyImmediate(npc->gameObject());
        return yaw;
    };
    GameObject* rock = world.CreateObject("Rock");
    rock->AddComponent<BoxCollider>()->size = {4, 4, 1};
    EXPECT_NEAR(swimInto(rock), 180, 1e-3f);
    // Takes the rock out of the way, because the player is put on the same spot for the second
    // run.
    rock->SetActive(false);

    player->gameObject()->AddComponent<SphereCollider>()->radius = 1;
    EXPECT_NEAR(swimInto(player->gameObject()), 0, 1e-3f);
}

}  // namespace
}  // namespace bf::test
