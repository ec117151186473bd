#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/monetisation/ads_manager.h"
#include "game/player/player_controller.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/services/rate_prompt.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

using VolcanoIsland = LevelScenario;

class VolcanoIslandFirstStart : public LevelScenario {
protected:
    VolcanoIslandFirstStart() { first_start = true; }
};

TEST_F(VolcanoIslandFirstStart, WritesTheElevenKeysWithFirstStartValues) {
    const std::pair<const char*, int> expected[] = {
        {"GoldCurrent", 0},       {"GoldTotal", 0},   {"PlayerLevel", 1}, {"HigestLevel", 1},
        {"TutorialCompleted", 0}, {"ChildCount", 0},  {"AllyCount", 0},   {"HealthLevel", 1},
        {"EnergyLevel", 1},       {"HungerLevel", 1}, {"WaterLevel", 1}};
    for (auto& [key, value] : expected) {
        ASSERT_TRUE(store->HasKey(key)) << key;
        EXPECT_EQ(store->GetInt(key, -1), value) << key;
    }
    EXPECT_EQ(Player().Stats()->GetMaxValue(StatType::energy), 100);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::health), 100);
}

TEST_F(VolcanoIsland, SwimmingDrainsEnergyFloorsTheSpeedAndRestRefillsIt) {
    // Head away from the island into open water, at the surface.
    Player().transform()->SetEulerAngles({0, 180, 0});
    Input::SetScriptAxes(0, 1);
    Run(10.05);
    const float base = Player().base_speed;
    // One point per second at full speed while the energy stays above 30 %.
    EXPECT_NEAR(Player().Stats()->GetCurrentValue(StatType::energy), 90, 1);
    EXPECT_GT(Player().motion_speed, 0.85f * base);
    // The drain slows with the speed it allows, until the 30 % floor holds the speed up.
    Run(120);
    int low = Player().Stats()->GetCurrentValue(StatType::energy);
    EXPECT_LT(low, 30);
    EXPECT_NEAR(Player().motion_speed, 0.3f * base, 1e-3);
    Input::SetScriptAxes(0, 0);
    Run(2);
    EXPECT_EQ(Player().motion_speed, 0.0f);
    // Standing still: one point each frame whose shared timer passes 0.1 s (every 7th frame at 60 fps).
    int rested = Player().Stats()->GetCurrentValue(StatType::energy);
    EXPECT_GT(rested, low + 10);
    Run(1.0);
    EXPECT_NEAR(Player().Stats()->GetCurrentValue(StatType::energy) - rested, 60 / 7.0, 1.01);
}

TEST_F(VolcanoIsland, StayingDeepUntilTheWaterRunsOutEndsInDeath) {
    Player().transform()->SetPosition({0, -40, -230});
    Run(0.2);  // the tick that began at the surface ends; the under-water ticks begin
    (*Player().Stats())[StatType::water] = 2;  // the last two points of a long dive
    Run(5.0);                                  // the first five-second tick under water ends at 5.1 s
    EXPECT_FALSE(Find("HUD/LoseScreen").activeSelf());
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::water), 1);
    Run(5.2);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::water), 0);
    EXPECT_TRUE(Find("HUD/LoseScreen").activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_EQ(Count("ad", "op", "show"), 1u);
    // Paused: the needs stand still.
    int hunger = Player().Stats()->GetCurrentValue(StatType::hunger);
    Run(5);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::hunger), hunger);
}

TEST_F(VolcanoIsland, AJumpRunsFromTwoUnitsDeepButNotFromThree) {
    const int price = Player().jump_energy_price;
    ASSERT_GT(price, 0);
    Player().transform()->SetPosition({0, -3, -230});
    Player().Jump();
    Frames(2);
    EXPECT_FALSE(Player().jumping);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::energy), 100);

    Player().transform()->SetPosition({0, -2, -230});
    Player().Jump();
    Frames(2);
    EXPECT_TRUE(Player().jumping);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::energy), 100 - price);
    float peak = -100;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        peak = std::max(peak, Player().position().y);
    }
    // The designed leap clears the surface and comes back under it: the dolphin swims on.
    EXPECT_GT(peak, Player().water_level + 1);
    EXPECT_FALSE(Player().jumping);
    EXPECT_LE(Player().position().y, Player().water_level);
    Run(3);
    EXPECT_FALSE(Find("HUD/LoseScreen").activeSelf());
}

TEST_F(VolcanoIsland, RestartReloadsTheLevelKeepsProgressAndOneAdsManager) {
    Run(0.5);
    KoAdsManager* first = KoAdsManager::Instance.get();
    ASSERT_TRUE(first);
    StaticData::GoldCurrent = 55;  // progress in memory, not yet saved
    Ref<GameObject> oldPlayer(Player().gameObject());
    Level().Restart();
    Frames(2);
    EXPECT_FALSE(oldPlayer);  // the scene was loaded afresh
    EXPECT_EQ(Count("scene", "name", "volcano_island"), 2u);
    EXPECT_EQ(KoAdsManager::Instance.get(), first);
    EXPECT_EQ(world->FindObjectsOfType<KoAdsManager>().size(), 1u);
    EXPECT_EQ(StaticData::GoldCurrent, 55);
    EXPECT_EQ(Find("HUD/Gold").GetComponent<Text>()->text(), "55");  // the new level's gold label
    EXPECT_EQ(Time::timeScale, 1.0f);
}

}  // namespace
}  // namespace bf::test

namespace bf::test {
namespace {
TEST_F(LevelScenario, TheRatePromptOverlayShowsAndRemembersNever) {
    RatePrompt::Show();
    Frames(1);
    EXPECT_TRUE(Find("RatePrompt/Panel").activeSelf());
    std::string why;
    ASSERT_TRUE(UI::PressButton(Find("RatePrompt/Panel/Never"), &why)) << why;
    Frames(1);
    EXPECT_FALSE(Find("RatePrompt/Panel").activeSelf());
    EXPECT_EQ(store->GetInt(RatePrompt::kDeclinedKey), 1);
    RatePrompt::Show();  // declined: never asked again
    Frames(1);
    EXPECT_FALSE(Find("RatePrompt/Panel").activeSelf());
}
}  // namespace
}  // namespace bf::test
