// The tutorial of a first start in the real level: tapped through to the end it is saved and not
// shown at the next start; left halfway it comes back from its first step; while it is up the
// game's keys and presses do not reach the HUD beneath; and on screens of two shapes each arrow
// points at the control its step is about, with the popup whole on the screen.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game/flow/level_controller.h"
#include "game/missions/tutorial_controller.h"
#include "game/player/player_controller.h"
#include "platform/core/automation.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class LevelTutorial : public LevelScenario {
protected:
    LevelTutorial() { first_start = true; }

    TutorialController& Tutorial() {
        auto* t = Find("HUD/Tutorial").GetComponent<TutorialController>();
        if (!t) throw std::runtime_error("HUD/Tutorial carries no tutorial");
        return *t;
    }
    bool Up() { return Find("HUD/Tutorial").activeSelf(); }
    std::string Message() { return Find("HUD/Tutorial/Popup/Message").GetComponent<Text>()->text(); }
    // A press and release of the primary pointer at a point of the reference canvas, then a frame.
    void TapAt(Vector2 at) {
        Input::PointerDown(at);
        Input::PointerUp(at);
        Frames(1);
    }
    void Tap() { TapAt(Screen::referenceSize() * 0.5f); }
    void TapKey(const char* key) {
        Input::SetKey(key, true);
        Frames(1);
        Input::SetKey(key, false);
        Frames(1);
    }
    bool Press(const std::string& path) {
        std::string why;
        return Automation::Press()(Find(path), why);
    }
};

TEST_F(LevelTutorial, TappedThroughToTheEndItIsSavedAndTheNextStartShowsNoTutorial) {
    const int whaleIndex = Find("HUD/WhaleMenu").transform()->GetSiblingIndex();
    const int upgradeIndex =
        Find("HUD/DolphinWindow/Page/Upgrades/Health/Buy").transform()->GetSiblingIndex();
    Frames(1);
    ASSERT_TRUE(Up());
    EXPECT_EQ(Message(), "Welcome to the Brinefall, now you are officially a dolphine. Enjoy!");
    Tap();
    EXPECT_EQ(Message(),
              "It\xE2\x80\x99s easy to control your dolphine. Use the left joystick to move it left/right or "
              "forward/backward.");
    while (Tutorial().step < 10) {
        Tap();
        EXPECT_EQ(Message(), Tutorial().messages[static_cast<size_t>(Tutorial().step)]);
    }
    // The dolphin icon's step: taps away from it do nothing; the icon, lifted above the overlay,
    // opens the dolphin's window and goes back to its place in the HUD.
    ASSERT_TRUE(Tutorial().whale_menu);
    RectTransform& whale = *Tutorial().whale_menu;
    EXPECT_EQ(whale.gameObject()->Path(), "HUD/Tutorial/WhaleMenu");
    Tap();
    TapAt({40, 40});
    EXPECT_EQ(Tutorial().step, 10);
    EXPECT_FALSE(Find("HUD/DolphinWindow").activeSelf());
    TapAt(whale.GetWorldRect().center());
    EXPECT_EQ(Tutorial().step, 11);
    EXPECT_TRUE(Find("HUD/DolphinWindow").activeSelf());
    EXPECT_EQ(whale.gameObject()->Path(), "HUD/WhaleMenu");
    EXPECT_EQ(whale.transform()->GetSiblingIndex(), whaleIndex);
    for (int32_t n = 12; n <= 15; ++n) {
        Tap();
        ASSERT_EQ(Tutorial().step, n);
        EXPECT_EQ(Message(), Tutorial().messages[static_cast<size_t>(n)]);
    }
    // The upgrade control's step, likewise: taps do nothing, its press runs its own action and
    // shows the last step, and it goes back to its place in the window.
    ASSERT_TRUE(Tutorial().upgrages);
    RectTransform& upgrade = *Tutorial().upgrages;
    EXPECT_EQ(upgrade.gameObject()->Path(), "HUD/Tutorial/Buy");
    Tap();
    EXPECT_EQ(Tutorial().step, 15);
    TapAt(upgrade.GetWorldRect().center());
    EXPECT_EQ(Tutorial().step, 16);
    EXPECT_EQ(upgrade.gameObject()->Path(), "HUD/DolphinWindow/Page/Upgrades/Health/Buy");
    EXPECT_EQ(upgrade.transform()->GetSiblingIndex(), upgradeIndex);
    EXPECT_EQ(Message(), "Good luck!");
    EXPECT_EQ(store->GetInt("TutorialCompleted", -1), 0) << "nothing saved before the last tap";
    Tap();
    EXPECT_FALSE(Up());
    EXPECT_FALSE(Find("HUD/DolphinWindow").activeSelf()) << "the window the steps opened is closed";
    EXPECT_EQ(store->GetInt("TutorialCompleted", -1), 1);
    EXPECT_EQ(Time::timeScale, 1.0f) << "the game resumes";

    Level().Restart();
    Frames(2);
    EXPECT_FALSE(Up()) << "the next level start shows no tutorial";
    EXPECT_TRUE(Press("HUD/Jump")) << "the HUD takes presses again";
}

TEST_F(LevelTutorial, ALevelLeftHalfwaySavesNothingAndTheNextStartBeginsAgainAtTheFirstStep) {
    Frames(1);
    for (int i = 0; i < 5; ++i)
        Tap();
    ASSERT_EQ(Tutorial().step, 5);
    Level().Restart();
    Frames(2);
    ASSERT_TRUE(Up());
    EXPECT_EQ(Tutorial().step, 0);
    EXPECT_EQ(Message(), Tutorial().messages[0]);
    EXPECT_EQ(store->GetInt("TutorialCompleted", -1), 0);
}

// Under the overlay the shortcut keys and the script's presses reach nothing, and keys are no
// taps: the step stays. Once the tutorial is done the same key jumps.
TEST_F(LevelTutorial, WhileItIsUpKeysAndPressesDoNotReachTheHud) {
    Run(1.0);
    ASSERT_TRUE(Up());
    TapKey("Space");
    EXPECT_FALSE(Player().jumping);
    TapKey("Left Shift");
    EXPECT_EQ(Player().speed_multipler, 1.0f);
    TapKey("Escape");
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_FALSE(Press("HUD/Jump"));
    EXPECT_FALSE(Press("HUD/Pause"));
    // The keys that stand in for the joystick and the height slider move nothing either.
    const Vector3 at = Player().position();
    const float height = Find("HUD/HeightSlider").GetComponent<Slider>()->value();
    Input::SetKey("w", true);
    Input::SetKey("r", true);
    Run(1.0);
    EXPECT_LT(glm::length(Vector2{Player().position().x - at.x, Player().position().z - at.z}), 0.1f);
    EXPECT_EQ(Find("HUD/HeightSlider").GetComponent<Slider>()->value(), height);
    Input::SetKey("w", false);
    Input::SetKey("r", false);
    Frames(1);
    EXPECT_EQ(Tutorial().step, 0) << "keys are no taps";
    for (int i = 0; i < 10; ++i)
        Tap();
    ASSERT_EQ(Tutorial().step, 10);
    TapAt(Tutorial().whale_menu->GetWorldRect().center());
    for (int i = 0; i < 4; ++i)
        Tap();
    ASSERT_EQ(Tutorial().step, 15);
    TapAt(Tutorial().upgrages->GetWorldRect().center());
    Tap();
    ASSERT_FALSE(Up());
    Frames(1);
    Run(0.5);
    TapKey("Space");
    EXPECT_TRUE(Player().jumping);
}

// ---- the arrows and the popup on screens of two shapes -----------------------------------------

struct ScreenShape {
    const char* name;
    int width, height;
    friend void PrintTo(const ScreenShape& s, std::ostream* os) { *os << s.name; }
};

// The control each step with an arrow is about.
struct Pointed {
    int32_t step;
    const char* path;
};
const Pointed kPointed[] = {{1, "HUD/Joystick"},
                            {2, "HUD/Attack"},
                            {3, "HUD/Jump"},
                            {4, "HUD/Dash"},
                            {5, "HUD/Bars/Energy"},
                            {6, "HUD/Bars/Health"},
                            {7, "HUD/Bars/Energy"},
                            {8, "HUD/Bars/Water"},
                            {9, "HUD/Gold"},
                            {10, "HUD/Tutorial/WhaleMenu"},
                            {11, "HUD/DolphinWindow/Page/Panel/Health"},
                            {12, "HUD/DolphinWindow/Page/Panel/HerdTitle"},
                            {15, "HUD/Tutorial/Buy"}};

float DistanceToRect(Vector2 p, const Rect& r) {
    const float dx = std::max({r.xMin() - p.x, 0.0f, p.x - r.xMax()});
    const float dy = std::max({r.yMin() - p.y, 0.0f, p.y - r.yMax()});
    return std::sqrt(dx * dx + dy * dy);
}

bool Inside(const Rect& inner, Vector2 screen) {
    return inner.xMin() >= 0 && inner.yMin() >= 0 && inner.xMax() <= screen.x && inner.yMax() <= screen.y;
}

class TutorialLayout : public LevelTutorial, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void TearDown() override {
        Screen::SetSize(1280, 720);
        LevelTutorial::TearDown();
    }
};

// The arrow's tip (its pivot) lies at most 40 units from the control and the arrow points at the
// control's centre; the whole arrow and the popup stay on the screen, and the popup leaves the
// control uncovered.
TEST_P(TutorialLayout, EachArrowPointsAtItsControlAndThePopupStaysClearOfIt) {
    Screen::SetSize(GetParam().width, GetParam().height);
    Frames(1);
    const Vector2 screen = Screen::referenceSize();
    for (const Pointed& p : kPointed) {
        while (Tutorial().step < p.step) {
            const int32_t at = Tutorial().step;
            if (at == 10) {
                TapAt(Tutorial().whale_menu->GetWorldRect().center());
            } else if (at == 15) {
                TapAt(Tutorial().upgrages->GetWorldRect().center());
            } else {
                Tap();
            }
            ASSERT_EQ(Tutorial().step, at + 1);
        }
        ASSERT_EQ(Tutorial().step, p.step);
        SCOPED_TRACE("step " + std::to_string(p.step) + " about " + p.path);
        auto* arrow = Find("HUD/Tutorial/Arrow").GetComponent<RectTransform>();
        ASSERT_TRUE(arrow->gameObject()->activeSelf());
        const Rect target = Find(p.path).GetComponent<RectTransform>()->GetWorldRect();
        const glm::mat3 m = arrow->localToWorldMatrix();
        const Rect local = arrow->rect();
        const glm::vec3 tip3 = m * glm::vec3(0, 0, 1);
        const glm::vec3 tail3 = m * glm::vec3(local.xMin(), local.center().y, 1);
        const Vector2 tip{tip3.x, tip3.y}, tail{tail3.x, tail3.y};
        EXPECT_LE(DistanceToRect(tip, target), 40.0f);
        const Vector2 along = glm::normalize(tip - tail);
        const Vector2 toCentre = glm::normalize(target.center() - tail);
        EXPECT_GT(glm::dot(along, toCentre), std::cos(glm::radians(25.0f))) << "the arrow turns away from it";
        EXPECT_TRUE(Inside(arrow->GetWorldRect(), screen)) << "the arrow leaves the screen";
        const Rect popup = Find("HUD/Tutorial/Popup").GetComponent<RectTransform>()->GetWorldRect();
        EXPECT_TRUE(Inside(popup, screen)) << "the popup leaves the screen";
        const bool covers = popup.xMin() < target.xMax() && target.xMin() < popup.xMax() &&
                            popup.yMin() < target.yMax() && target.yMin() < popup.yMax();
        EXPECT_FALSE(covers) << "the popup covers the control";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, TutorialLayout,
                         ::testing::Values(ScreenShape{"Reference1280x720", 1280, 720},
                                           ScreenShape{"Short1280x400", 1280, 400}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf::test
