#include "game/companions/ally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/companions/ally_rig.h"

namespace bf::test {
namespace {

constexpr double kDt = 1.0 / 50;
// The player swims at (0, -10, 0); companions start 30 units off, well out of follow range.
const Vector3 kFar{30, -10, 0};

// ---- joining the herd ------------------------------------------------------------------------

TEST_F(AllyRig, AWildAllyNeitherTurnsNorMovesWhateverThePlayerDoes) {
    Ally* a = MakeAlly(kFar);
    a->transform()->SetRotation(Quat::Euler(0, 45, 0));
    NPCBehaviour* npc = StillCreature({25, -10, 0});
    player->OnAttackEnemy(npc);
    MovePlayer({-20, -10, 5});
    Seconds(3, kDt);
    EXPECT_FALSE(a->ally);
    EXPECT_FALSE(a->AttackingEnemy());
    EXPECT_EQ(a->transform()->position(), kFar);
    EXPECT_LT(Quat::Angle(a->transform()->rotation(), Quat::Euler(0, 45, 0)), 1e-3f);
    EXPECT_EQ(a->interractale_type(), InterractableType::Ally);
    EXPECT_EQ(a->GetMB(), a);
}

TEST_F(AllyRig, AddToHerdTamesListensRaisesOnTameAndRegistersTheBite) {
    Ally* a = MakeAlly(kFar);
    std::vector<Ally*> tamed;
    a->OnTame.Add([&](Ally* who) {
        // Raised after the player is taken and before the bite is registered.
        EXPECT_TRUE(who->ally);
        EXPECT_EQ(who->player.get(), player);
        EXPECT_TRUE(who->anim_event->_methods.empty());
        tamed.push_back(who);
    });
    a->AddToHerd();
    EXPECT_EQ(tamed, std::vector<Ally*>{a});
    EXPECT_EQ(a->anim_event->_methods, std::vector<std::string>{"AE_Attack"});
    EXPECT_FALSE(a->child_flag);
    EXPECT_EQ(a->interractale_type(), InterractableType::Ally);

    // Listening to the player's fights: the creature that bites the player becomes its enemy.
    NPCBehaviour* npc = StillCreature({25, -10, 0});
    player->TakeDamege(3, npc);
    EXPECT_EQ(a->enemy.get(), npc);
    EXPECT_TRUE(a->AttackingEnemy());
}

TEST_F(AllyRig, AWildAllyThatHasHadItsBabyKeepsTheMarkWhenTamed) {
    Ally* a = MakeAlly(kFar);
    a->MakeBaby();
    EXPECT_TRUE(a->child_flag);
    EXPECT_FALSE(a->ally);
    a->AddToHerd();
    EXPECT_TRUE(a->child_flag);
    EXPECT_TRUE(a->ally);
}

TEST_F(AllyRig, TamingTwiceListensOnce) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    a->AddToHerd();
    EXPECT_EQ(player->OnAttackEnemy.size(), 1u);
    NPCBehaviour* npc = StillCreature({25, -10, 0});
    player->OnAttackEnemy(npc);
    EXPECT_EQ(a->enemy.get(), npc);
}

// ---- following -------------------------------------------------------------------------------

TEST_F(AllyRig, ATamedAllyFarFromThePlayerSwimsToItUntilACheckFindsItInRange) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    // The first frame gives it the player as its target; the first check comes after 1 s.
    Frames(1, kDt);
    EXPECT_EQ(a->target.get(), player->transform());
    EXPECT_FALSE(a->out_of_range);
    Seconds(1, kDt);
    EXPECT_TRUE(a->out_of_range);
    EXPECT_FALSE(a->anim->GetBool("InterractRange"));
    const float before = SqrDistance(a, player);
    Seconds(0.5, kDt);
    EXPECT_LT(SqrDistance(a, player), before);

    // 30 units at 5 per second with checks once a second: within 12 units after at most 5 s,
    // and it stays put from the check that finds it there.
    Seconds(4, kDt);
    EXPECT_FALSE(a->out_of_range);
    EXPECT_TRUE(a->anim->GetBool("InterractRange"));
    const Vector3 stopped = a->transform()->position();
    EXPECT_LE(SqrDistance(a, player), kFollowRangeSqr);
    Seconds(2, kDt);
    EXPECT_EQ(a->transform()->position(), stopped);
}

TEST_F(AllyRig, TurningLooksAtTheTargetAtTheDesignedRate) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    Frames(1, kDt);
    // The player lies along −x from the ally.
    const Quaternion look = Quat::LookRotation(Vector3{-30, 0, 0});
    EXPECT_LT(Quat::Angle(a->target_rotation, look), 1e-3f);
    // One frame turns it by fixedDeltaTime × rotation_speed of the way from identity.
    const Quaternion expected = Quat::Slerp(Quat::identity, look, Time::fixedDeltaTime * kRotationSpeed);
    EXPECT_LT(Quat::Angle(a->transform()->rotation(), expected), 0.01f);
    Seconds(3, kDt);
    EXPECT_LT(Angle(a->transform()->forward(), Normalized(player->position() - a->transform()->position())), 2.0f);
}

// ---- fighting --------------------------------------------------------------------------------

TEST_F(AllyRig, AFightKeepsTheFirstEnemyAndEachReportRestartsTheCoolDown) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    NPCBehaviour* first = StillCreature({20, -10, 10}, "A");
    NPCBehaviour* second = StillCreature({20, -10, -10}, "B");
    player->OnAttackEnemy(first);
    EXPECT_EQ(a->enemy.get(), first);
    EXPECT_EQ(a->target.get(), first->transform());
    EXPECT_TRUE(a->anim->GetBool("Agrro"));
    EXPECT_FLOAT_EQ(a->current_agrro_time, kAgrroTime);

    Seconds(2, kDt);
    EXPECT_NEAR(a->current_agrro_time, kAgrroTime - 2, 1e-3);
    player->OnAttackEnemy(second);
    EXPECT_EQ(a->enemy.get(), first);
    EXPECT_EQ(a->target.get(), first->transform());
    EXPECT_FLOAT_EQ(a->current_agrro_time, kAgrroTime);

    // 2 s after the report on B the fight goes on, although 4 s have passed since the first.
    Seconds(2, kDt);
    EXPECT_EQ(a->enemy.get(), first);
    EXPECT_TRUE(a->anim->GetBool("Agrro"));
}

TEST_F(AllyRig, AfterTheAgrroTimeWithoutAReportItDropsItsEnemyAndFollowsThePlayer) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    NPCBehaviour* npc = StillCreature({20, -10, 10});
    player->OnAttackEnemy(npc);
    Seconds(kAgrroTime - 0.1, kDt);
    EXPECT_TRUE(a->AttackingEnemy());
    Seconds(0.2, kDt);
    EXPECT_FALSE(a->AttackingEnemy());
    EXPECT_EQ(a->enemy.get(), nullptr);
    EXPECT_EQ(a->target.get(), player->transform());
    EXPECT_FALSE(a->anim->GetBool("Agrro"));
}

TEST_F(AllyRig, AReportWithoutACreatureStartsNoFight) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    Frames(1, kDt);
    player->OnAttackEnemy(nullptr);
    EXPECT_FALSE(a->AttackingEnemy());
    EXPECT_EQ(a->target.get(), player->transform());
    EXPECT_FALSE(a->anim->GetBool("Agrro"));
}

struct RangeCase {
    const char* name;
    bool fighting;
    // Units from the ally to its target when the check runs.
    float distance;
    bool out_of_range;
};

class AllyRange : public AllyRig, public ::testing::WithParamInterface<RangeCase> {};

// The range is the attack range while fighting and the follow range otherwise; the check runs
// once a second on squared distances.
TEST_P(AllyRange, TheCheckUsesTheRangeOfWhatItIsDoing) {
    const RangeCase& c = GetParam();
    Ally* a = MakeAlly({c.distance, -10, 0});
    a->move_speed = 0;
    a->AddToHerd();
    if (c.fighting) {
        // The creature sits where the player is, the player itself far away.
        NPCBehaviour* npc = StillCreature({0, -10, -1});
        npc->transform()->SetPosition({0, -10, 0});
        MovePlayer({0, -10, 200});
        player->OnAttackEnemy(npc);
    }
    Seconds(1.01, kDt);
    EXPECT_EQ(a->out_of_range, c.out_of_range);
    EXPECT_EQ(a->anim->GetBool("InterractRange"), !c.out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AllyRange,
    ::testing::Values(RangeCase{"FollowingWithinFollowRange", false, 11.5f, false},
                      RangeCase{"FollowingJustBeyondFollowRange", false, 12.5f, true},
                      RangeCase{"FightingWithinAttackRange", true, 6.5f, false},
                      RangeCase{"FightingWithinFollowButBeyondAttackRange", true, 9, true}),
    CaseName);

TEST_F(AllyRig, WhileFightingItStopsWithinTheAttackRangeOfItsEnemy) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    NPCBehaviour* npc = StillCreature({30, -10, 30});
    // Reports keep the fight going while it swims the 30 units; the bites are not what is looked
    // at here, so the creature is not hurt into moving.
    a->damage = 0;
    int seconds = 0;
    for (; seconds < 15 && (seconds < 2 || a->out_of_range); ++seconds) {
        player->OnAttackEnemy(npc);
        Seconds(1, kDt);
    }
    ASSERT_FALSE(a->out_of_range) << "still swimming after " << seconds << " s";
    EXPECT_LE(SqrDistance(a, npc), kAttackRangeSqr);
    // Well outside the follow range of the player: the attack range is the one that counts.
    EXPECT_GT(SqrDistance(a, player), kFollowRangeSqr);
    const Vector3 stopped = a->transform()->position();
    player->OnAttackEnemy(npc);
    Seconds(0.9, kDt);
    EXPECT_EQ(a->transform()->position(), stopped);
}

TEST_F(AllyRig, ABiteWithoutAnEnemyDoesNothingAndStartsNoPause) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    a->AE_Attack();
    EXPECT_EQ(a->current_attack_cd, 0);
    a->anim_event->Method1();
    EXPECT_EQ(a->current_attack_cd, 0);
}

TEST_F(AllyRig, ABiteThroughTheRelayHurtsTheEnemyAndPausesTheNextAttack) {
    Ally* a = MakeAlly(kFar);
    // Where it is, 5 units from the creature, it never comes in range to play its bite.
    a->move_speed = 0;
    a->AddToHerd();
    NPCBehaviour* npc = StillCreature({25, -10, 0});
    player->OnAttackEnemy(npc);
    a->anim_event->Method1();
    EXPECT_EQ(npc->hp, 40 - kDamage);
    EXPECT_FLOAT_EQ(a->current_attack_cd, kAttackCd);
    // No trigger while the pause lasts; the frame after it ends sets it again.
    a->anim->ResetTrigger("AttackEnable");
    Seconds(kAttackCd - 0.1, kDt);
    EXPECT_FALSE(AttackEnabled(a));
    Seconds(0.2, kDt);
    EXPECT_LE(a->current_attack_cd, 0);
    EXPECT_TRUE(AttackEnabled(a));
}

TEST_F(AllyRig, ADeadEnemyStaysTheEnemyUntilTheCoolDownAndBitesOnItDoNothing) {
    Ally* a = MakeAlly(kFar);
    a->AddToHerd();
    NPCBehaviour* npc = StillCreature({25, -10, 0});
    player->OnAttackEnemy(npc);
    npc->TakeDamage(1000);
    ASSERT_TRUE(npc->Dead());
    a->AE_Attack();
    EXPECT_EQ(npc->hp, 0);
    EXPECT_EQ(a->enemy.get(), npc);
    Seconds(kAgrroTime + 0.1, kDt);
    EXPECT_FALSE(a->AttackingEnemy());
}

// The road of a companion's fight: an angry creature comes for the player and bites it; the
// companion takes it as its enemy, swims to it and its attack animation bites it through the
// relay, in the rhythm of the attack pause. Each bite of the creature keeps the fight going
// until the creature dies; agrro_time after the last report the companion comes back.
TEST_F(AllyRig, TheCompanionBitesTheCreatureBitingThePlayerAndComesBack) {
    Ally* a = MakeAlly({0, -10, -25}, "Companion");
    a->AddToHerd();
    // Inside its calm-down distance of 20 from the player.
    NPCBehaviour* npc = StillCreature({0, -10, 15});
    npc->ToBattleState();
    const int health = Stat(StatType::health);
    for (int frame = 0; frame < 500 && !a->enemy; ++frame)
        Frames(1, kDt);
    ASSERT_EQ(a->enemy.get(), npc);
    EXPECT_LT(Stat(StatType::health), health);

    std::vector<double> bites;
    int hp = npc->hp;
    double t = 0;
    for (; t < 30 && !npc->Dead(); t += kDt) {
        Frames(1, kDt);
        if (npc->hp != hp) {
            EXPECT_EQ(hp - npc->hp, std::min(hp, kDamage)) << "at " << t << " s";
            bites.push_back(t);
            hp = npc->hp;
        }
    }
    ASSERT_TRUE(npc->Dead()) << bites.size() << " bites in 30 s";
    // 40 health at 9 a bite, each after the pause of the one before.
    ASSERT_EQ(bites.size(), 5u);
    for (size_t i = 1; i < bites.size(); ++i)
        EXPECT_GE(bites[i] - bites[i - 1], kAttackCd - kDt) << "bite " << i;
    EXPECT_EQ(a->enemy.get(), npc);

    // The dead creature bites no more: agrro_time later the companion gives up and swims back.
    Seconds(kAgrroTime + 0.1, kDt);
    EXPECT_FALSE(a->AttackingEnemy());
    EXPECT_EQ(a->target.get(), player->transform());
    EXPECT_FALSE(a->anim->GetBool("Agrro"));
    Seconds(10, kDt);
    EXPECT_FALSE(a->out_of_range);
    EXPECT_LE(SqrDistance(a, player), kFollowRangeSqr);
}

}  // namespace
}  // namespace bf::test
