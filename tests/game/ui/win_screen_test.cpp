/*
 * Tests the win screen and the upgrade panel. The win screen's path runs from Show, which pauses
 * the game, through an animation event to a sum that counts up on real time; MoneyShownAt, tested
 * first by itself, gives the sum for a moment. The upgrade panel reads gold and levels from the
 * shared StaticData, and a purchase must change the gold, the level, the saved value, the player's
 * maximum and the panel together.
 */
#include "game/ui/win_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "game/ui/upgrade_box.h"
#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

struct MoneyCase {
    const char* name;
    float t;
    int32_t reward;
    int32_t shown;
};

class MoneyCount : public ::testing::TestWithParam<MoneyCase> {};

// The duration is 1 s, so t is also the share: 0.5 of 7 is 3.5 and shows 3, and 0.999 of 250 is
// 249.75 and shows 249. Past the end the share is capped, since 1.7 times 250 would show 425.
TEST_P(MoneyCount, IsTheShareOfTheRewardTruncatedAndTheWholeOnceTheTimeIsUp) {
    EXPECT_EQ(MoneyShownAt(GetParam().t, 1.0f, GetParam().reward), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(WinScreen, MoneyCount,
                         ::testing::Values(MoneyCase{"StartShowsZero", 0, 250, 0},
                                           MoneyCase{"HalfOf250", 0.5f, 250, 125},
                                           MoneyCase{"HalfOf7Truncated", 0.5f, 7, 3},
                                           MoneyCase{"JustBeforeTheEnd", 0.999f, 250, 249},
                                           MoneyCase{"AtTheEnd", 1.0f, 250, 250},
                                           MoneyCase{"PastTheEnd", 1.7f, 250, 250}),
                         CaseName);

// The win screen with an entry animation of 0.5 s (on real time) that asks for the sum halfway.
class WinScreenRig : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        BuildLevel();
        GameObject* obj = world.CreateObject("WinScreen");
        // Inactive until Show, so that the text and the animator are wired before the screen
        // starts.
        obj->SetActive(false);
        screen = obj->AddComponent<WinScreen>();
        screen->money = Make<Text>("Money", obj->transform());
        screen->money_anim_time = 2;
        auto* animator = obj->AddComponent<Animator>();
        // Show sets the time scale to 0, so an animator on scaled time would stand still and not
        // reach its event.
        animator->updateMode = AnimatorUpdateMode::UnscaledTime;
        std::string error;
        // The event time is a fraction of the state: 0.5 of 0.5 s is 0.25 s after entry. Hidden is
        // the default state and loops, so the animator rests there until WinScreen is played.
        animator->controller = AnimatorController::FromJson(
            {{"defaultState", "Hidden"},
             {"states",
              {{{"name", "Hidden"}, {"length", 1.0}, {"loop", true}},
               {{"name", "WinScreen"}, {"length", 0.5}, {"events", {{{"time", 0.5}, {"message", "AE_ShowMoney"}}}}}}}},
            "rig_win", "animators/rig_win.json", &error);
        ASSERT_TRUE(animator->controller) << error;
        screen->anim = animator;
    }
    std::string Money() const { return screen->money->text(); }
    WinScreen* screen = nullptr;
};

TEST_F(WinScreenRig, ShowPausesPlaysTheEventSoundAndCountsUpOnRealTimeWhilePaused) {
    constexpr double dt = 0.0625;  // exact in binary, so the sums of frame times are too
    screen->Show(300);
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_TRUE(screen->gameObject()->activeSelf());
    EXPECT_EQ(screen->reward, 300);
    ASSERT_EQ(trace.Events("sound").size(), 1u);
    EXPECT_EQ(trace.Events("sound")[0].value("clip", ""), "event");
    // Three frames are 0.1875 s, just short of the event at 0.25 s.
    Frames(3, dt);
    EXPECT_TRUE(screen->anim->IsInState("WinScreen"));
    EXPECT_EQ(Money(), "") << "the sum appears when the animation asks for it";
    Frames(1, dt);  // 0.25 s: halfway through the entry
    EXPECT_EQ(Money(), "0");
    Frames(16, dt);  // one second of the two
    EXPECT_EQ(Money(), "150");
    // The count has now run for 31 frames, 1.9375 s of its 2 s, and 300 times 0.96875 is 290.625.
    Frames(15, dt);
    EXPECT_EQ(Money(), "290") << "truncated, not rounded";
    Frames(1, dt);
    EXPECT_EQ(Money(), "300");
    // Further frames must not carry the sum past the reward.
    Frames(10, dt);
    EXPECT_EQ(Money(), "300");
    EXPECT_EQ(Time::timeScale, 0.0f) << "the screen stays until a button leads on";
}

// The panel in the started level, with rows whose buttons are scene objects; critical-bite
// sprites by name.
class UpgradeRig : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        BuildLevel();  // the progress loaded and the dolphin started with its stats
        GameObject* obj = world.CreateObject("Upgrades");
        obj->SetActive(false);
        box = obj->AddComponent<UpgradeBox>();
        Ref<UpgradeItem>* rows[] = {&box->health, &box->energy, &box->hunger, &box->water};
        for (Ref<UpgradeItem>* row : rows) {
            GameObject* r = world.CreateObject("Row", obj->transform());
            auto* item = r->AddComponent<UpgradeItem>();
            item->slider = Make<Slider>("Bar", r->transform());
            item->price_label = Make<Text>("Price", r->transform());
            item->button = world.CreateObject("Buy", r->transform());
            *row = item;
        }
        box->gold = Make<Text>("Gold", obj->transform());
        box->crit = Make<Image>("Crit", obj->transform());
        // The sprites carry just a name, which is enough to tell which of the two is shown.
        box->crit_locked.name = "lock";
        box->crit_unlocked.name = "bite";
    }
    // The rig fills the four named rows but not items, so a test must activate the panel before it
    // calls Row.
    UpgradeItem& Row(StatType s) { return *box->items.at(s); }
    UpgradeBox* box = nullptr;
};

// The bar shows level / 10 and the price is 100 times (level + 1): level 1 gives 0.1 and 200,
// level 3 gives 0.3 and 400. The icon changes between player levels 20 and 21, and Show brings an
// open panel up to date.
TEST_F(UpgradeRig, AtCreationThePanelShowsEachLevelItsPriceTheGoldAndTheLockedIcon) {
    StaticData::GoldCurrent = 321;
    StaticData::StatLevels[StatType::hunger] = 3;
    StaticData::PlayerLevel = 20;
    box->gameObject()->SetActive(true);
    EXPECT_TRUE(box->gameObject()->activeSelf());
    EXPECT_EQ(box->gold->text(), "321");
    EXPECT_NEAR(Row(StatType::health).slider->value(), 0.1f, 1e-6);
    EXPECT_EQ(Row(StatType::health).price_label->text(), "200");
    EXPECT_NEAR(Row(StatType::hunger).slider->value(), 0.3f, 1e-6);
    EXPECT_EQ(Row(StatType::hunger).price_label->text(), "400");
    EXPECT_EQ(box->crit->sprite.name, "lock");
    StaticData::PlayerLevel = 21;
    box->Show();
    EXPECT_EQ(box->crit->sprite.name, "bite");
}

TEST_F(UpgradeRig, GoldEarnedWhileThePanelIsUpShowsAtOnceAndAHiddenPanelStaysHidden) {
    StaticData::GoldCurrent = 150;
    box->gameObject()->SetActive(true);
    ASSERT_EQ(box->gold->text(), "150");
    // A mission's reward, paid while the win screen with the panel is already up.
    StaticData::AddGold(80);
    EXPECT_EQ(box->gold->text(), "230");
    EXPECT_EQ(Row(StatType::health).price_label->text(), "200");
    box->gameObject()->SetActive(false);
    // The gold is counted although the panel is hidden, 230 + 15 = 245, but the label keeps 230
    // until Show.
    StaticData::AddGold(15);
    EXPECT_FALSE(box->gameObject()->activeSelf()) << "a kill's reward does not open the panel";
    EXPECT_EQ(box->gold->text(), "230");
    box->Show();
    EXPECT_EQ(box->gold->text(), "245");
}

struct BuyCase {
    const char* name;
    int32_t gold;
    bool bought;
};

class UpgradeBuy : public UpgradeRig, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(UpgradeBuy, BuysAtThePriceAndRefusesBelowIt) {
    box->gameObject()->SetActive(true);
    // Assigning GoldCurrent directly doesn't refresh the label as AddGold does, so after a refusal
    // the label must still hold this earlier text.
    const std::string shownBefore = box->gold->text();
    StaticData::GoldCurrent = GetParam().gold;
    box->IncreaseStat(static_cast<int32_t>(StatType::energy));
    const bool bought = GetParam().bought;
    EXPECT_EQ(StaticData::GoldCurrent, bought ? GetParam().gold - 200 : GetParam().gold);
    EXPECT_EQ(StaticData::StatLevels[StatType::energy], bought ? 2 : 1);
    // The new level must also be saved. The fallback of -1 would appear if the key were absent, so
    // a refusal expects a stored 1.
    EXPECT_EQ(store->GetInt("EnergyLevel", -1), bought ? 2 : 1);
    EXPECT_EQ(player->Stats()->GetMaxValue(StatType::energy), bought ? 120 : 100);
    EXPECT_NEAR(Row(StatType::energy).slider->value(), bought ? 0.2f : 0.1f, 1e-6);
    EXPECT_EQ(Row(StatType::energy).price_label->text(), bought ? "300" : "200");
    // A refused purchase changes nothing, the panel included.
    EXPECT_EQ(box->gold->text(), bought ? std::to_string(StaticData::GoldCurrent) : shownBefore);
}

// 199 and 200 lie on either side of the first price. 1000 would pay for more than one level, but
// one call buys one.
INSTANTIATE_TEST_SUITE_P(Upgrades, UpgradeBuy,
                         ::testing::Values(BuyCase{"Gold199", 199, false}, BuyCase{"Gold200", 200, true},
                                           BuyCase{"Gold1000", 1000, true}),
                         CaseName);

// Level 9 costs 1000, which leaves 4000. That would cover the 1100 still on the label, so the
// second call is refused because of the level and not the gold.
TEST_F(UpgradeRig, TheLastLevelFillsTheBarHidesTheButtonAndBuysNothingMore) {
    box->gameObject()->SetActive(true);
    StaticData::StatLevels[StatType::water] = 9;
    StaticData::GoldCurrent = 5000;
    box->IncreaseStat(static_cast<int32_t>(StatType::water));
    EXPECT_EQ(StaticData::StatLevels[StatType::water], 10);
    EXPECT_EQ(StaticData::GoldCurrent, 5000 - 1000);
    EXPECT_NEAR(Row(StatType::water).slider->value(), 1.0f, 1e-6);
    EXPECT_FALSE(Row(StatType::water).button->activeSelf());
    EXPECT_EQ(Row(StatType::water).price_label->text(), "1100");
    box->IncreaseStat(static_cast<int32_t>(StatType::water));
    EXPECT_EQ(StaticData::StatLevels[StatType::water], 10);
    EXPECT_EQ(StaticData::GoldCurrent, 4000);
}

}  // namespace
}  // namespace bf
