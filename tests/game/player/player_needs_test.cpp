#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/player/indicator.h"
#include "game/player/player_controller.h"
#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

class NeedsTest : public test::PlayerRig {
protected:
    // The level's start-up initialises the player, so death has its lose screen and advert.
    void Start() { BuildLevel(); }
    bool Dead() const { return lose->activeSelf(); }
};

TEST_F(NeedsTest, RestingRefillsEnergyOnEveryThirdFrameOfFortyMilliseconds) {
    Start();
    SetStat(StatType::energy, 50);
    std::vector<int> perFrame;
    for (int i = 0; i < 9; ++i) {
        world.Frame(0.04);
        perFrame.push_back(Stat(StatType::energy));
    }
    EXPECT_EQ(perFrame, (std::vector<int>{50, 50, 51, 51, 51, 52, 52, 52, 53}));
}

TEST_F(NeedsTest, SwimmingAtHalfSpeedUsesAPointAboutEveryTwoSeconds) {
    Start();
    Input::SetScriptAxes(0, 0.5f);
    Seconds(1.9);
    EXPECT_EQ(Stat(StatType::energy), 100);
    Seconds(0.2);
    EXPECT_EQ(Stat(StatType::energy), 99);
    Seconds(2.1);
    EXPECT_EQ(Stat(StatType::energy), 98);
}

TEST_F(NeedsTest, EmptyHungerEatsHealthButLeavesTheDolphinAliveUntilTheNextBite) {
    Start();
    SetStat(StatType::hunger, 1);
    Seconds(2.1);
    EXPECT_EQ(Stat(StatType::hunger), 0);
    EXPECT_EQ(Stat(StatType::health), 100);
    EXPECT_FALSE(Bar(StatType::hunger)->Panic());
    EXPECT_FALSE(TakeFlash());
    Seconds(2);
    EXPECT_EQ(Stat(StatType::health), 95);
    EXPECT_TRUE(Bar(StatType::hunger)->Panic());
    EXPECT_TRUE(Bar(StatType::hunger)->anim->GetBool("LOW"));
    EXPECT_TRUE(TakeFlash());

    SetStat(StatType::health, 3);
    Seconds(2);
    EXPECT_EQ(Stat(StatType::health), 0);
    EXPECT_FALSE(Dead());
    player->TakeDamege(1, nullptr);
    EXPECT_TRUE(Dead());

    // Food brings the warning off at the next tick.
    SetStat(StatType::hunger, 10);
    Time::timeScale = 1;
    Seconds(2);
    EXPECT_FALSE(Bar(StatType::hunger)->Panic());
}

TEST_F(NeedsTest, LowWaterWarnsFromTheTickThatBeganBelowTwenty) {
    Start();
    SetStat(StatType::water, 20);
    Seconds(5.1);
    EXPECT_EQ(Stat(StatType::water), 19);
    EXPECT_FALSE(Bar(StatType::water)->Panic());
    EXPECT_FALSE(TakeFlash());
    Seconds(5);
    EXPECT_EQ(Stat(StatType::water), 18);
    EXPECT_TRUE(Bar(StatType::water)->Panic());
    EXPECT_TRUE(TakeFlash());
}

TEST_F(NeedsTest, WaterRunningOutKillsTheDolphin) {
    Start();
    SetStat(StatType::water, 1);
    Seconds(4.9);
    EXPECT_FALSE(Dead());
    Seconds(0.2);
    EXPECT_EQ(Stat(StatType::water), 0);
    EXPECT_TRUE(Dead());
    EXPECT_EQ(Time::timeScale, 0);
    EXPECT_EQ(InterstitialsShown(), 1u);
    EXPECT_EQ(level->joystick->GetComponent<Image>()->color, (Color{0, 0, 0, 0}));
    EXPECT_TRUE(step->mute);
    // Paused: no further tick, so no second death.
    Seconds(10);
    EXPECT_EQ(InterstitialsShown(), 1u);
}

TEST_F(NeedsTest, AtTheSurfaceWaterComesBackEveryTenthOfASecondWithFlashesWhileLow) {
    SetHeight(-0.3f);
    Start();
    SetStat(StatType::water, 10);
    std::vector<std::pair<int, bool>> ticks;
    player->Stats()->OnValueChanged.Add([&](StatType t, int v) {
        if (t == StatType::water) ticks.push_back({v, TakeFlash()});
    });
    Seconds(1.15);
    ASSERT_GE(ticks.size(), 11u);
    // The first wait began at 100 points, the next nine below 20, the eleventh at 20.
    EXPECT_EQ(ticks[0], std::make_pair(11, false));
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(ticks[k], std::make_pair(11 + k, true)) << k;
    EXPECT_EQ(ticks[10], std::make_pair(21, false));
    EXPECT_FALSE(Bar(StatType::water)->Panic());
}

// Where the dolphin is when a wait begins decides the tick at its end, wherever it is by then.
TEST_F(NeedsTest, TheWaterTickFollowsWhereTheDolphinWasWhenItsWaitBegan) {
    Start();
    SetStat(StatType::water, 50);
    Seconds(1);
    SetHeight(-0.3f);  // surfaces a second into a five-second wait begun below
    Seconds(3.9);
    EXPECT_EQ(Stat(StatType::water), 50);
    Seconds(0.14);
    EXPECT_EQ(Stat(StatType::water), 49);
    Seconds(0.08);
    EXPECT_EQ(Stat(StatType::water), 50);  // the next wait began at the surface
    // Diving in the middle of a tenth-of-a-second wait begun at the surface still refills once.
    Seconds(0.04);
    SetHeight(-10);
    Seconds(0.06);
    EXPECT_EQ(Stat(StatType::water), 51);
    Seconds(4.9);
    EXPECT_EQ(Stat(StatType::water), 51);
    Seconds(0.1);
    EXPECT_EQ(Stat(StatType::water), 50);
}

TEST_F(NeedsTest, ABiteBeyondTheHealthLeftKillsFlashesAndNamesTheAttacker) {
    Start();
    // The event only carries the creature along; this stands for one without being read.
    int creature = 0;
    auto* sender = reinterpret_cast<NPCBehaviour*>(&creature);
    std::vector<NPCBehaviour*> attacked;
    player->OnAttackEnemy.Add([&](NPCBehaviour* n) { attacked.push_back(n); });
    SetStat(StatType::health, 20);
    TakeFlash();
    player->TakeDamege(30, sender);
    EXPECT_EQ(Stat(StatType::health), 0);
    EXPECT_TRUE(Dead());
    EXPECT_TRUE(TakeFlash());
    EXPECT_EQ(attacked, std::vector<NPCBehaviour*>{sender});
    EXPECT_EQ(InterstitialsShown(), 1u);
}

TEST_F(NeedsTest, BitesWithoutAttackerRaiseNothingAndNegativeDamageHeals) {
    Start();
    int raised = 0;
    player->OnAttackEnemy.Add([&](NPCBehaviour*) { ++raised; });
    player->TakeDamege(30, nullptr);
    EXPECT_EQ(Stat(StatType::health), 70);
    EXPECT_FLOAT_EQ(Bar(StatType::health)->Value(), 0.7f);
    player->TakeDamege(-50, nullptr);
    EXPECT_EQ(Stat(StatType::health), 100);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(Dead());
}

TEST_F(NeedsTest, AnUpgradeRaisesTheMaximumAndFillsTheStat) {
    Start();
    SetStat(StatType::health, 30);
    StaticData::StatLevels[StatType::health] = 2;
    player->StatIncreased(StatType::health);
    EXPECT_EQ(player->Stats()->GetMaxValue(StatType::health), 120);
    EXPECT_EQ(Stat(StatType::health), 120);
    EXPECT_FLOAT_EQ(Bar(StatType::health)->Value(), 1);
    // Also reachable by name, as the upgrade panel's data calls it.
    StaticData::StatLevels[StatType::water] = 3;
    EXPECT_TRUE(CallMethod(player, "StatIncreased", Value(static_cast<int>(StatType::water))));
    EXPECT_EQ(Stat(StatType::water), 140);
}

TEST_F(NeedsTest, TheWarningAnimationHearsOnlyChanges) {
    Indicator* bar = Bar(StatType::water);
    bar->SetPanic(true);
    EXPECT_TRUE(bar->anim->GetBool("LOW"));
    bar->anim->SetBool("LOW", false);
    bar->SetPanic(true);
    EXPECT_FALSE(bar->anim->GetBool("LOW"));
    bar->SetPanic(false);
    EXPECT_FALSE(bar->Panic());
    bar->SetValue(0.25f);
    EXPECT_FLOAT_EQ(bar->fill->fillAmount(), 0.25f);
}

}  // namespace
}  // namespace bf
