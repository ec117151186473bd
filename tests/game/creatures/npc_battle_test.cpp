/*
 * Exercises the ways a creature is drawn into battle by distance, and the animation callbacks that
 * go with it. Both NPCAgressiveBehaviour and the separate NPCAutoBattleRange look at the player
 * once a second and compare a squared distance with agrro_range_sqr, moving the creature between
 * Idle and Agressive. The tests place the player, let the clock pass a check and read the state,
 * or count running routines to prove that restarts and pooling leave a single check behind. The
 * last group drives AnimationEventRef and the animator states directly, without a battle.
 */
#include "game/creatures/npc_agressive_behaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

using States = NPCBehaviour::States;
// Seconds in one frame where a test steps by hand, so 250 frames make 5 s.
constexpr double kDt = 1.0 / 50;

// ---- NPCAgressiveBehaviour ---------------------------------------------------------------------

struct RangeCase {
    const char* name;
    // Squared units: 100 stands for a range of 10, so no square root is needed to compare.
    float range_sqr;
    // From the player, along x; the head is a unit off the root along z.
    float distance;
    bool battles;
};

class AgressiveRangeTest : public CreatureRig, public ::testing::WithParamInterface<RangeCase> {};

// The first look comes a full second after Init, not at once. The creature is therefore still Idle
// at 0.98 s whatever the distance, and the outcome is read at 1.02 s.
TEST_P(AgressiveRangeTest, LooksOnceASecondFromTheRoot) {
    auto* npc = MakeCreature<NPCAgressiveBehaviour>({GetParam().distance, -10, 0});
    npc->agrro_range_sqr = GetParam().range_sqr;
    npc->Init();
    Seconds(0.98);
    EXPECT_EQ(npc->state, States::Idle);
    Seconds(0.04);
    EXPECT_EQ(npc->state, GetParam().battles ? States::Agressive : States::Idle);
}

// Squared by hand: 9.9 gives 98.01, under 100, while 10.1 gives 102.01, over it. 19 gives 361,
// under 400. A range of 0 starts no battle even at half a unit.
INSTANTIATE_TEST_SUITE_P(Values, AgressiveRangeTest,
                         ::testing::Values(RangeCase{"Range100Inside", 100, 9.9f, true},
                                           RangeCase{"Range100Outside", 100, 10.1f, false},
                                           RangeCase{"Range0Never", 0, 0.5f, false},
                                           RangeCase{"Range400Inside", 400, 19, true}),
                         CaseName);

TEST_F(CreatureRig, AgressiveCreatureDropsBackWithinASecondOfThePlayerLeaving) {
    auto* npc = MakeCreature<NPCAgressiveBehaviour>({8, -10, 0});
    npc->agrro_range_sqr = 100;
    // Set far beyond the 30 units used below, so that the return to Idle comes from the range
    // check and not from the creature giving up the chase.
    npc->calm_down_distance = 1000;
    npc->Init();
    Seconds(1.02);
    ASSERT_EQ(npc->state, States::Agressive);
    // Placed relative to where the creature is now, because it has been chasing and is no longer
    // at its starting point. 30 units squared is 900, well over 100.
    MovePlayer(npc->transform()->position() + Vector3{0, 0, 30});
    Seconds(1.02);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_FALSE(npc->Agrro());
}

// The blow provokes at once, without waiting for a check. At 15 units the squared distance is 225,
// over 100, so the check due at 1 s ends the battle; the last reading is at 1.04 s.
TEST_F(CreatureRig, CreatureHurtFromOutsideTheRangeIsSentBackByTheNextCheck) {
    auto* npc = MakeCreature<NPCAgressiveBehaviour>({0, -10, 15});
    npc->agrro_range_sqr = 100;
    npc->Init();
    Seconds(0.5);
    npc->TakeDamage(3);
    EXPECT_EQ(npc->state, States::Agressive);
    Seconds(0.54);
    EXPECT_EQ(npc->state, States::Idle);
}

TEST_F(CreatureRig, CowardInsideTheRangeStaysInPanic) {
    auto* npc = MakeCreature<NPCAgressiveBehaviour>({5, -10, 0});
    npc->coward = true;
    // A range of 1000 units and a calm-down distance of 2000 keep the fleeing creature inside both
    // limits for the whole test.
    npc->agrro_range_sqr = 1e6f;
    npc->calm_down_distance = 2000;
    npc->Init();
    Seconds(1.02);
    ASSERT_EQ(npc->state, States::Panic);
    const Quaternion heading = npc->target_rotation;
    // These 5 s span several of the one-second checks, each of which finds the player in range and
    // must leave the panic as it is.
    for (int i = 0; i < 250; ++i) {
        Frames(1, kDt);
        ASSERT_EQ(npc->state, States::Panic) << "frame " << i;
    }
    // No new panic was entered: the heading drawn at the first one holds.
    EXPECT_EQ(npc->target_rotation, heading);
}

// The player is 30 units off, out of range, so no battle routine disturbs the count. An Init that
// started a second check without ending the first would raise the number of active routines.
TEST_F(CreatureRig, AgressiveInitRestartsOneCheck) {
    auto* npc = Spawn<NPCAgressiveBehaviour>({30, -10, 0});
    npc->agrro_range_sqr = 100;
    Seconds(1);
    const size_t running = world.routines().ActiveCount();
    npc->Init();
    Seconds(1);
    EXPECT_EQ(world.routines().ActiveCount(), running);
}

TEST_F(CreatureRig, KillingBlowStopsTheAgressiveCheck) {
    auto* npc = MakeCreature<NPCAgressiveBehaviour>({30, -10, 0});
    npc->agrro_range_sqr = 100;
    npc->Init();
    npc->TakeDamage(40);
    // One unit away is well within range, so a check that had outlived the creature would start a
    // battle during the next 2 s.
    MovePlayer({29, -10, 0});
    Seconds(2);
    EXPECT_EQ(npc->state, States::Idle);
    EXPECT_FALSE(npc->Agrro());
}

// ---- NPCAutoBattleRange ------------------------------------------------------------------------

class AutoBattleRangeTest : public CreatureRig {
protected:
    // Lays out a pool group whose sole member is the template. The range component has to be on it
    // before Pop, since creatures handed out are copies of the template, and the group has to be
    // complete before the pool's Init lists it.
    void SetUp() override {
        CreatureRig::SetUp();
        GameObject* group = world.CreateObject("Crab", level->pull->transform());
        NPCBehaviour* crab = MakeCreature({6, -10, 0}, "CrabTemplate");
        crab->transform()->SetParent(group->transform());
        crab->gameObject()->AddComponent<NPCAutoBattleRange>()->agrro_range_sqr = 100;
        crab->gameObject()->SetActive(false);
        level->pull->Init();
    }
    // Pop makes the copy active and the creature's own Init then resets it, the same two steps for
    // a fresh copy and for a reused one.
    NPCBehaviour* HandOut() {
        GameObject* obj = level->pull->Pop("Crab");
        auto* npc = obj->GetComponent<NPCBehaviour>();
        npc->Init();
        return npc;
    }
};

TEST_F(AutoBattleRangeTest, StartsTheBattleOfTheCreatureBesideIt) {
    NPCBehaviour* npc = HandOut();
    auto* range = npc->GetComponent<NPCAutoBattleRange>();
    EXPECT_EQ(range->linked_npc.get(), npc);
    Seconds(1.02);
    EXPECT_EQ(range->player.get(), player);
    EXPECT_EQ(npc->state, States::Agressive);
}

// Both counts are taken 1.5 s after a hand-out, so they compare the same moment of the cycle. A
// check left over from the first use would make the second count larger.
TEST_F(AutoBattleRangeTest, CreatureReturnedAndHandedOutAgainRunsOneCheck) {
    // Out of range, so that no battle stops or starts routines while they are counted.
    MovePlayer({60, -10, 0});
    NPCBehaviour* npc = HandOut();
    Seconds(1.5);
    const size_t first = world.routines().ActiveCount();
    level->pull->Return(npc->gameObject(), "Crab");
    Seconds(0.5);
    ASSERT_EQ(HandOut(), npc);
    Seconds(1.5);
    EXPECT_EQ(world.routines().ActiveCount(), first);
    EXPECT_EQ(npc->state, States::Idle);
    MovePlayer(npc->transform()->position() + Vector3{5, 0, 0});
    Seconds(1);
    EXPECT_EQ(npc->state, States::Agressive);
}

TEST_F(AutoBattleRangeTest, DisabledComponentStopsLookingAndEnabledStartsAgain) {
    NPCBehaviour* npc = HandOut();
    auto* range = npc->GetComponent<NPCAutoBattleRange>();
    // Two seconds would hold at least one check if disabling the component had not ended its
    // routine. Enabling it again starts a new full second of waiting.
    range->SetEnabled(false);
    Seconds(2);
    EXPECT_EQ(npc->state, States::Idle);
    range->SetEnabled(true);
    Seconds(1.02);
    EXPECT_EQ(npc->state, States::Agressive);
}

// ---- state callbacks and the relay -------------------------------------------------------------

TEST_F(CreatureRig, RelayCallsTheNthCallbackOnlyWhenThereAreThatMany) {
    AnimationEventRef* relay = world.CreateObject("Relay")->AddComponent<AnimationEventRef>();
    std::vector<int> calls(6, 0);
    // Attached to the relay's own object, with the counters kept in the test's vector so that one
    // comparison covers all six slots.
    struct Counter : Behaviour {
        std::vector<int>* calls = nullptr;
        void First() { ++(*calls)[0]; }
        void Second() { ++(*calls)[1]; }
    };
    auto* counter = relay->gameObject()->AddComponent<Counter>();
    counter->calls = &calls;
    relay->Init({AnimationEventRef::Callback::Of<&Counter::First>(counter, "First"),
                 AnimationEventRef::Callback::Of<&Counter::Second>(counter, "Second")});
    EXPECT_EQ(relay->_methods, (std::vector<std::string>{"First", "Second"}));
    // SendMessage returns 1 for all six because the relay has a receiver for each, even where no
    // callback stands behind it. Just the first two counters move.
    for (const char* method : {"Method1", "Method2", "Method3", "Method4", "Method5", "Method6"})
        EXPECT_EQ(relay->gameObject()->SendMessage(method), 1) << method;
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 0, 0, 0, 0}));

    // A second Init replaces the list instead of adding to it. Method1 now reaches Second, taking
    // that counter from 1 to 2, and Method2 has nothing to call.
    relay->Init({AnimationEventRef::Callback::Of<&Counter::Second>(counter, "Second")});
    relay->Method1();
    relay->Method2();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 0, 0, 0, 0}));
}

// The creature is made but Init is not called, so its relay holds no callback. The attack
// animation has to run through to Recover without a bite, a sound, an error or a warning about
// Method1.
TEST_F(CreatureRig, AttackStateOnAnObjectWhoseRelayHasNoCallbackDoesNothing) {
    NPCBehaviour* npc = MakeCreature({1, -10, 0});
    const int health = Stat(StatType::health);
    Anim(npc).Play("Attack");
    Seconds(1);
    ASSERT_EQ(Anim(npc).currentStateName(), "Recover");
    EXPECT_EQ(Stat(StatType::health), health);
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_TRUE(trace.Errors().empty());
    EXPECT_EQ(trace.WarningsMentioning("Method1"), 0);
}

TEST_F(CreatureRig, LeavingTheAttackStateResetsDamageTaken) {
    NPCBehaviour* npc = MakeCreature({1, -10, 0});
    Anim(npc).Play("Attack");
    // One frame lets the animator enter Attack first; the trigger is then set while inside the
    // state and stays set until the state is left.
    Frames(1, kDt);
    Anim(npc).SetTrigger("DamageTaken");
    ASSERT_TRUE(Anim(npc).parameters().at("DamageTaken").get<bool>());
    Seconds(0.6);
    ASSERT_EQ(Anim(npc).currentStateName(), "Recover");
    EXPECT_FALSE(Anim(npc).parameters().at("DamageTaken").get<bool>());
}

TEST_F(CreatureRig, MotionSpeedStatePlaysAtSpeedAndLeavesFullSpeedBehind) {
    std::string error;
    // Two looping states of 2 s each, with a transition to Rest once Stop is true. Swim alone
    // carries the speed behaviour, so Rest shows what that behaviour leaves behind.
    auto controller = AnimatorController::FromJson(
        {{"parameters",
          {{{"name", "Speed"}, {"type", "float"}, {"default", 1}}, {{"name", "Stop"}, {"type", "bool"}}}},
         {"states",
          {{{"name", "Swim"},
            {"length", 2.0},
            {"loop", true},
            {"behaviours", {"MotionSpeedSMB"}},
            {"transitions",
             {{{"to", "Rest"},
               {"conditions", {{{"parameter", "Stop"}, {"mode", "equals"}, {"value", true}}}}}}}},
           {{"name", "Rest"}, {"length", 2.0}, {"loop", true}}}}},
        "rig_swim", "animators/rig_swim.json", &error);
    ASSERT_TRUE(controller) << error;
    Animator* animator = world.CreateObject("Swimmer")->AddComponent<Animator>();
    animator->controller = controller;
    animator->SetFloat("Speed", 0.3f);
    Seconds(1);
    EXPECT_FLOAT_EQ(animator->speed, 0.3f);
    // 1 s at speed 0.3 covers 0.3 s of a 2 s state, which is 0.15 of its length.
    EXPECT_NEAR(animator->normalizedTime(), 0.15f, 0.01f);

    animator->SetBool("Stop", true);
    Frames(1, kDt);
    ASSERT_EQ(animator->currentStateName(), "Rest");
    EXPECT_EQ(animator->speed, 1);
    Seconds(1);
    // Rest starts from its beginning at full speed, so 1 s of its 2 s is half. The tolerance
    // leaves room for the frame that made the transition.
    EXPECT_NEAR(animator->normalizedTime(), 0.5f, 0.02f);
}

}  // namespace
}  // namespace bf::test
