// Overlays in the real level hold the game's input: under the pause menu, the dolphin's window,
// the lose screen or an advert neither the shortcut keys nor the script's presses reach the
// buttons beneath, and Escape opens and closes the pause menu only where its buttons can be
// reached.
#include <ostream>
#include <string>

#include "game/flow/level_controller.h"
#include "game/monetisation/ads_manager.h"
#include "game/player/player_controller.h"
#include "platform/ads/ad_sdk.h"
#include "platform/core/automation.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

enum class Overlay { None, PauseMenu, DolphinWindow, LoseScreen, Advert };
enum class Via { Keys, ScriptPress };

class OverlayScenario : public LevelScenario {
protected:
    void TapKey(const char* key) {
        Input::SetKey(key, true);
        Frames(1);
        Input::SetKey(key, false);
        Frames(1);
    }
    bool Press(const char* path) {
        std::string why;
        return Automation::Press()(Find(path), why);
    }
    void Die() { ASSERT_TRUE(CallMethod(&Player(), "Death", {})); }
    void ShowAdvert() {
        // The simulated network may not fill the first load; the manager retries.
        const std::string unit = KoAdsManager::Instance->interstitialId;
        for (int i = 0; i < 600 && !AdSdk::IsReady(AdFormat::Interstitial, unit); ++i)
            Frames(1);
        KoAdsManager::Instance->ShowInterstitial();
        Frames(1);
        ASSERT_TRUE(AdSdk::houseAdvert().showing);
    }
    void Bring(Overlay o) {
        switch (o) {
            case Overlay::None:
                break;
            case Overlay::PauseMenu:
                ASSERT_TRUE(Press("HUD/Pause"));
                ASSERT_TRUE(Find("HUD/PauseMenu").activeSelf());
                break;
            case Overlay::DolphinWindow:
                ASSERT_TRUE(Press("HUD/WhaleMenu"));
                ASSERT_TRUE(Find("HUD/DolphinWindow").activeSelf());
                break;
            case Overlay::LoseScreen:
                Die();
                AdSdk::CloseHouseAdvert();  // the advert that death asks for, closed: the lose screen alone
                Frames(1);
                ASSERT_TRUE(Find("HUD/LoseScreen").activeSelf());
                break;
            case Overlay::Advert:
                ShowAdvert();
                break;
        }
    }
    int Energy() { return Player().Stats()->GetCurrentValue(StatType::energy); }
};

struct HoldCase {
    const char* name;
    Overlay overlay;
    Via via;
    friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }
};

class OverlaysHoldInput : public OverlayScenario, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(OverlaysHoldInput, ADashAndAJumpUnderAnOverlayDoNothing) {
    const HoldCase c = GetParam();
    Run(1.0);
    ASSERT_NO_FATAL_FAILURE(Bring(c.overlay));
    const bool through = c.overlay == Overlay::None;
    ASSERT_EQ(Energy(), 100);
    Run(1.0);
    if (c.via == Via::Keys) {
        TapKey("Left Shift");
    } else {
        EXPECT_EQ(Press("HUD/Dash"), through);
    }
    EXPECT_EQ(Player().speed_multipler, through ? Player().dash_multipler : 1.0f);
    Run(0.5);
    if (c.via == Via::Keys) {
        TapKey("Space");
    } else {
        EXPECT_EQ(Press("HUD/Jump"), through);
    }
    EXPECT_EQ(Player().jumping, through);
    // Resting at the surface refills energy, so the prices show only where nothing went through.
    if (!through) {
        EXPECT_EQ(Energy(), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlaysHoldInput,
    ::testing::Values(HoldCase{"NothingUpKeys", Overlay::None, Via::Keys},
                      HoldCase{"NothingUpScriptPress", Overlay::None, Via::ScriptPress},
                      HoldCase{"PauseMenuKeys", Overlay::PauseMenu, Via::Keys},
                      HoldCase{"PauseMenuScriptPress", Overlay::PauseMenu, Via::ScriptPress},
                      HoldCase{"DolphinWindowKeys", Overlay::DolphinWindow, Via::Keys},
                      HoldCase{"DolphinWindowScriptPress", Overlay::DolphinWindow, Via::ScriptPress},
                      HoldCase{"LoseScreenKeys", Overlay::LoseScreen, Via::Keys},
                      HoldCase{"LoseScreenScriptPress", Overlay::LoseScreen, Via::ScriptPress},
                      HoldCase{"AdvertKeys", Overlay::Advert, Via::Keys},
                      HoldCase{"AdvertScriptPress", Overlay::Advert, Via::ScriptPress}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(OverlayScenario, EscapeTogglesThePauseMenu) {
    Run(0.5);
    TapKey("Escape");
    EXPECT_TRUE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    TapKey("Escape");
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
    TapKey("Escape");
    EXPECT_TRUE(Find("HUD/PauseMenu").activeSelf());
}

TEST_F(OverlayScenario, EscapeDoesNothingOverAnAdvertOrTheLoseScreen) {
    ASSERT_NO_FATAL_FAILURE(ShowAdvert());
    TapKey("Escape");
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
    AdSdk::CloseHouseAdvert();
    ASSERT_NO_FATAL_FAILURE(Bring(Overlay::LoseScreen));
    TapKey("Escape");
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf()) << "no pause menu under the lose screen";
    EXPECT_TRUE(Find("HUD/LoseScreen").activeSelf());
}

// Tab opens the dolphin's window over a paused level; Escape then closes it and resumes, and
// never reaches the pause menu's button under it.
TEST_F(OverlayScenario, TabOpensTheDolphinWindowAndEscapeClosesIt) {
    Run(0.5);
    TapKey("Tab");
    EXPECT_TRUE(Find("HUD/DolphinWindow").activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    TapKey("Escape");
    EXPECT_FALSE(Find("HUD/DolphinWindow").activeSelf());
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
    // Under the pause menu the icon is out of reach.
    TapKey("Escape");
    TapKey("Tab");
    EXPECT_FALSE(Find("HUD/DolphinWindow").activeSelf());
    EXPECT_TRUE(Find("HUD/PauseMenu").activeSelf());
}

TEST_F(OverlayScenario, ThePauseMenusQuitSavesAndEndsTheGame) {
    Run(0.5);
    TapKey("Escape");
    EXPECT_FALSE(platform->quitRequested());
    store->SetInt("GoldCurrent", -1);  // what Quit must write again
    ASSERT_TRUE(Press("HUD/PauseMenu/Quit"));
    EXPECT_TRUE(platform->quitRequested());
    EXPECT_EQ(trace->Events("quit").size(), 1u);
    EXPECT_EQ(store->GetInt("GoldCurrent", -1), 0);
}

}  // namespace
}  // namespace bf::test
