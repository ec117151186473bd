/*
 * Plays the tutorial overlay with pointer taps in a built level and checks its step table, its
 * layout on screen and what it saves at the end. The rig adds a canvas to the player level;
 * StartLevel then builds the level, which shows the overlay unless the store says it is done.
 * Plain taps move from step to step, except on steps 10 and 15, where a control is moved under the
 * overlay and its press is awaited. Tests therefore reach late steps by tapping to 10, pressing
 * the icon and tapping on. Designer values must be changed before StartLevel, since the steps are
 * built from them.
 */
#include "game/missions/tutorial_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

using Step = TutorialController::TutorialStep;

// The level with its tutorial overlay on a canvas: the dolphin icon between two siblings, which
// opens the window; in the window the upgrade control, second of its siblings, which opens the
// upgrade panel; the overlay on its own canvas above, with the full-screen clicker, the popup with
// its message and the arrow. The designer's arrow values and popup positions are unlike any
// default: arrow value n is (100 + n, 50 + 2n, 5n).
class TutorialRig : public test::PlayerRig {
protected:
    void SetUp() override {
        // Comes first because the world, level and store used in this class are inherited.
        PlayerRig::SetUp();
        GameObject* root = world.CreateObject("Canvas");
        root->AddComponent<Canvas>();
        Stretch(root->AddComponent<RectTransform>());

        // Siblings on both sides of the icon make its place testable: put back at either end of
        // the list, it would have another index.
        Element("Before", root->transform(), {0, 1}, {40, -80}, {60, 60});
        whale = Control("WhaleMenu", root->transform(), {0, 1}, {70, -220}, {90, 90});
        Element("After", root->transform(), {0, 1}, {40, -400}, {60, 60});

        window = Element("Window", root->transform(), {0.5f, 0.5f}, {0, 0}, {800, 500});
        Element("Other", window->transform(), {0.5f, 0.5f}, {-300, -200}, {160, 60});
        upgrades = Control("Upgrades", window->transform(), {0.5f, 0.5f}, {300, -200}, {160, 60});
        upgradePanel = Element("UpgradePanel", window->transform(), {0.5f, 0.5f}, {0, 40}, {600, 300});
        // The panel and the window start off, so finding one active proves that its control's own
        // action ran.
        upgradePanel->gameObject()->SetActive(false);
        window->gameObject()->SetActive(false);
        OpensOnClick(*whale, *window);
        OpensOnClick(*upgrades, *upgradePanel);

        GameObject* overlay = world.CreateObject("Tutorial", root->transform());
        // Off until the level start shows it; a test that finds it active knows the start did so.
        overlay->SetActive(false);
        Stretch(overlay->AddComponent<RectTransform>());
        auto* canvas = overlay->AddComponent<Canvas>();
        // Puts the overlay in front of the root canvas, so a control left in its old place lies
        // behind the full-screen clicker.
        canvas->overrideSorting = true;
        canvas->sortingOrder = 10;
        tut = overlay->AddComponent<TutorialController>();
        RectTransform* clickerRect = Element("Clicker", overlay->transform(), {0, 0}, {0, 0}, {0, 0});
        Stretch(clickerRect);
        tut->clicker = clickerRect->gameObject()->AddComponent<Button>();
        tut->popup = Element("Popup", overlay->transform(), {0.5f, 0.5f}, {0, 0}, {500, 200});
        tut->message = Make<Text>("Message", tut->popup->transform());
        tut->arrow = Element("Arrow", overlay->transform(), {0.5f, 0.5f}, {0, 0}, {80, 40});
        tut->whale_menu = whale;
        tut->upgrages = upgrades;
        tut->window = window;
        // Values are looked up by step number, so 16 entries reach step 15; step 16 shows no arrow
        // and needs none. Entries 0, 13 and 14 only keep the numbering. Step 9, for example, gets
        // (109, 68, 45).
        for (int n = 0; n < 16; ++n)
            tut->arrow_values.push_back({100.0f + n, 50.0f + 2.0f * n, 5.0f * n});
        // Entry 0 serves steps 1 to 8, entry 1 serves 9, 10 and 12 to 16. Steps 0 and 11 use the
        // middle instead.
        tut->popup_positions = {{-210, 130}, {330, -60}};
        tutorial = overlay;
    }

    static void Stretch(RectTransform* r) {
        // Anchors on opposite corners with no size difference make the rectangle as large as its
        // parent.
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->sizeDelta = {0, 0};
    }
    RectTransform* Element(const std::string& name, Transform* parent, Vector2 anchor, Vector2 at,
                           Vector2 size) {
        GameObject* obj = world.CreateObject(name, parent);
        auto* r = obj->AddComponent<RectTransform>();
        // With both anchors on one point, sizeDelta is the size itself and the position is an
        // offset from that point.
        r->anchorMin = r->anchorMax = anchor;
        r->anchoredPosition = at;
        r->sizeDelta = size;
        obj->AddComponent<Image>();
        return r;
    }
    RectTransform* Control(const std::string& name, Transform* parent, Vector2 anchor, Vector2 at,
                           Vector2 size) {
        RectTransform* r = Element(name, parent, anchor, at, size);
        r->gameObject()->AddComponent<Button>();
        return r;
    }
    // The control's own action, set up in data as the scene sets it up.
    static void OpensOnClick(RectTransform& control, RectTransform& target) {
        // The bound argument is true, so pressing again leaves the target open instead of toggling
        // it.
        control.GetComponent<Button>()->onClick.bindings.push_back(
            MethodBinding{target.gameObject(), "GameObject", "SetActive", Value(true)});
    }

    // The level starts (and shows the tutorial unless the store says it is done) and runs a frame.
    void StartLevel() {
        BuildLevel();
        Frames(1);
    }
    // A press and release of the primary pointer at a point (reference pixels), then a frame.
    void TapAt(Vector2 at) {
        // Down and up fall before the same frame, so one call is one complete tap and can advance
        // at most one step.
        Input::PointerDown(at);
        Input::PointerUp(at);
        Frames(1);
    }
    void Tap() { TapAt(kAway); }
    // The rectangle is read at the moment of the tap, so this also hits a control that now sits
    // under the overlay.
    void TapOn(const RectTransform& r) { TapAt(r.GetWorldRect().center()); }
    void TapUntil(int32_t n) {
        // The limit ends the loop when a step waits for a control, because taps away from it would
        // never advance. The assertion then fails, but it only leaves this helper and the calling
        // test carries on.
        for (int i = 0; i < 20 && tut->step < n; ++i)
            Tap();
        ASSERT_EQ(tut->step, n);
    }
    bool Up() const { return tut->gameObject()->activeSelf(); }
    std::string Shown() const { return tut->message->text(); }

    // Far from the icon and the upgrade control, on the popup's level but not on it.
    static constexpr Vector2 kAway{1200, 40};
    TutorialController* tut = nullptr;
    RectTransform* whale = nullptr;
    RectTransform* window = nullptr;
    RectTransform* upgrades = nullptr;
    RectTransform* upgradePanel = nullptr;
};

// ---- the texts ---------------------------------------------------------------------------------

TEST(TutorialMessages, AreSeventeenByteForByteWithTypographicApostrophesAndTheirTrailingBlanks) {
    // A bare controller without a scene is enough, since the texts are defaults of the type.
    TutorialController tut;
    ASSERT_EQ(tut.messages.size(), 17u);
    EXPECT_EQ(tut.messages[0], "Welcome to the Brinefall, now you are officially a dolphine. Enjoy!");
    // U+2019 is E2 80 99 in UTF-8.
    EXPECT_EQ(tut.messages[1],
              "It\xE2\x80\x99s easy to control your dolphine. Use the left joystick to move it left/right or "
              "forward/backward.");
    EXPECT_EQ(tut.messages[2], "Use attack button to attack enemies. ");
    // A hex escape swallows each hex digit that follows it. The letter after the apostrophe here
    // is s, which is not one, so the literal needs no break at that point.
    EXPECT_EQ(tut.messages[6],
              "Health indicator is very important, if it\xE2\x80\x99s getting low your dolphine feels bad, "
              "and will "
              "die if indicator will get to zero. ");
    EXPECT_EQ(tut.messages[10], "Hit the dolphine icon to access main menu");
    EXPECT_EQ(tut.messages[13],
              "To make companions you must reach 5th level. To make babies you must reach 10th level.");
    EXPECT_EQ(tut.messages[16], "Good luck!");
    for (size_t i = 0; i < tut.messages.size(); ++i) {
        const std::string& m = tut.messages[i];
        const bool blank = i == 2 || i == 5 || i == 6 || i == 8;
        // Compared both ways: a missing blank on 2, 5, 6 or 8 fails, and so does an added one on
        // another message. The test for empty comes first because back() needs a character.
        EXPECT_EQ(!m.empty() && m.back() == ' ', blank) << "message " << i;
        EXPECT_EQ(m.find('\''), std::string::npos) << "message " << i << " has a typewriter apostrophe";
    }
}

// ---- the step table ----------------------------------------------------------------------------

enum class Press { None, WhaleMenu, Upgrades };

// The popup entry is optional because 0 is a real index and could not also mean no entry.
struct StepCase {
    const char* name;
    int32_t step;
    bool arrow;                        // shown, at arrow value `step`
    std::optional<size_t> popupEntry;  // none: (0, 0)
    Press press;
    // GoogleTest finds this by argument lookup and prints the case name; otherwise it would dump
    // the bytes of the struct.
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class TutorialSteps : public TutorialRig, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TutorialSteps, TakeTheirMessageArrowPopupAndControlFromTheTable) {
    const StepCase c = GetParam();
    // Builds the table directly, without starting the level, so the steps are read before showing
    // them has moved anything.
    ASSERT_TRUE(tut->InitSteps());
    ASSERT_EQ(tut->steps.size(), 17u);
    const Step& s = tut->steps[static_cast<size_t>(c.step)];
    EXPECT_EQ(s.message, tut->messages[static_cast<size_t>(c.step)]);
    EXPECT_EQ(s.show_arrow, c.arrow);
    // A step without an arrow must hold zeros even where the designer gave a value, as for 13. The
    // condition also keeps step 16 from reading past the 16 entries.
    const Vector3 arrowValue = c.arrow ? tut->arrow_values[static_cast<size_t>(c.step)] : Vector3{0, 0, 0};
    EXPECT_EQ(s.arrow_value, arrowValue);
    // One vector carries both parts: x and y are the place, z is the turn in degrees. Step 9
    // splits into (109, 68) and (0, 0, 45).
    EXPECT_EQ(s.ArrowPosition(), (Vector2{arrowValue.x, arrowValue.y}));
    EXPECT_EQ(s.ArrowRotation(), (Vector3{0, 0, arrowValue.z}));
    EXPECT_EQ(s.popup_position, (c.popupEntry ? tut->popup_positions[*c.popupEntry] : Vector2{0, 0}));
    const RectTransform* control = c.press == Press::WhaleMenu  ? whale
                                   : c.press == Press::Upgrades ? upgrades
                                                                : nullptr;
    EXPECT_EQ(s.refered_object.get(), control);
    EXPECT_FALSE(s.icons_parent);
}

// Covers steps 0 to 16 without a gap. Only 10 and 15 name a control; 0, 13, 14 and 16 have no
// arrow.
INSTANTIATE_TEST_SUITE_P(
    Table, TutorialSteps,
    ::testing::Values(
        StepCase{"Welcome0", 0, false, std::nullopt, Press::None},
        StepCase{"Joystick1", 1, true, 0, Press::None}, StepCase{"Attack2", 2, true, 0, Press::None},
        StepCase{"Jump3", 3, true, 0, Press::None}, StepCase{"Speed4", 4, true, 0, Press::None},
        StepCase{"Indicators5", 5, true, 0, Press::None}, StepCase{"Health6", 6, true, 0, Press::None},
        StepCase{"Energy7", 7, true, 0, Press::None}, StepCase{"Thirst8", 8, true, 0, Press::None},
        StepCase{"Gold9", 9, true, 1, Press::None}, StepCase{"DolphinIcon10", 10, true, 1, Press::WhaleMenu},
        StepCase{"ParametersInTheMiddle11", 11, true, std::nullopt, Press::None},
        StepCase{"Herd12", 12, true, 1, Press::None}, StepCase{"LevelsNoArrow13", 13, false, 1, Press::None},
        StepCase{"AnotherDolphinNoArrow14", 14, false, 1, Press::None},
        StepCase{"Upgrades15", 15, true, 1, Press::Upgrades},
        StepCase{"GoodLuckNoArrow16", 16, false, 1, Press::None}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- on screen ---------------------------------------------------------------------------------

TEST_F(TutorialRig, TheLevelStartShowsStepZeroWithoutArrowAndAStepPutsItsArrowAndPopupOnScreen) {
    StartLevel();
    ASSERT_TRUE(Up());
    EXPECT_EQ(tut->step, 0);
    EXPECT_EQ(Shown(), tut->messages[0]);
    EXPECT_FALSE(tut->arrow->gameObject()->activeSelf());
    EXPECT_EQ(tut->popup->anchoredPosition, (Vector2{0, 0}));
    Tap();
    EXPECT_EQ(tut->step, 1);
    EXPECT_EQ(Shown(), tut->messages[1]);
    ASSERT_TRUE(tut->arrow->gameObject()->activeSelf());
    // Step 1 gives 100 + 1 and 50 + 2, with a turn of 5 * 1 degrees.
    EXPECT_EQ(tut->arrow->anchoredPosition, (Vector2{101, 52}));
    EXPECT_NEAR(tut->arrow->transform()->eulerAngles().z, 5, 1e-3);
    EXPECT_EQ(tut->popup->anchoredPosition, (Vector2{-210, 130}));
    // Step 9 is the first to use popup entry 1, and its turn is 5 * 9 = 45, so both must have been
    // set anew since step 1.
    TapUntil(9);
    EXPECT_NEAR(tut->arrow->transform()->eulerAngles().z, 45, 1e-3);
    EXPECT_EQ(tut->popup->anchoredPosition, (Vector2{330, -60}));
}

// An arrow value is measured from the anchor its step names; a step past the anchors' end keeps
// the anchor the arrow has.
TEST_F(TutorialRig, AnArrowTakesTheAnchorOfItsStepWhereOneIsGiven) {
    // Indexed by step like the arrow values, but only three long, so it covers steps 0 to 2.
    tut->arrow_anchors = {{0.5f, 0.5f}, {0, 0}, {1, 0}};
    StartLevel();
    Tap();
    EXPECT_EQ(tut->arrow->anchorMin, (Vector2{0, 0}));
    EXPECT_EQ(tut->arrow->anchorMax, (Vector2{0, 0}));
    const Rect at = tut->arrow->GetWorldRect();
    // From the lower left anchor the value is the screen position itself: (101, 52).
    EXPECT_NEAR(at.center().x, 101, 1e-3);
    EXPECT_NEAR(at.center().y, 52, 1e-3);
    Tap();
    EXPECT_EQ(tut->arrow->anchorMin, (Vector2{1, 0}));
    // From the right edge the same kind of value counts onward from the screen's width, here by
    // 102.
    EXPECT_NEAR(tut->arrow->GetWorldRect().center().x, Screen::referenceSize().x + 102, 1e-3);
    // Step 3 has no anchor of its own. The arrow keeps (1, 0) from step 2 but still takes its own
    // value, 100 + 3 and 50 + 6.
    Tap();
    EXPECT_EQ(tut->arrow->anchorMax, (Vector2{1, 0}));
    EXPECT_EQ(tut->arrow->anchoredPosition, (Vector2{103, 56}));
}

TEST_F(TutorialRig, TapsAnywhereAdvanceTheStepsWithoutAControl) {
    StartLevel();
    // Ten taps lead from step 0 to 10. The loop ends there because step 10 is the first that waits
    // for a control.
    for (int32_t n = 1; n <= 10; ++n) {
        Tap();
        EXPECT_EQ(tut->step, n);
        EXPECT_EQ(Shown(), tut->messages[static_cast<size_t>(n)]);
    }
    // Keys and a held pointer are no taps.
    Input::SetKey("space", true);
    Input::PointerDown(kAway);
    Frames(2);
    EXPECT_EQ(tut->step, 10);
    Input::SetKey("space", false);
    Input::PointerUp(kAway);
    Frames(1);
}

// The icon's step: taps elsewhere do nothing; the icon sits above the overlay; its press opens the
// window and shows step 11 (not 12: the release that pressed it is no tap), and the icon is back
// at its place among its siblings.
TEST_F(TutorialRig, OnTheIconsStepOnlyTheIconAdvancesAndGoesBackWhereItWas) {
    // Parent, index and place are noted before the level starts; on step 10 the icon already
    // belongs to the overlay.
    Transform* parent = whale->transform()->parent();
    const int index = whale->transform()->GetSiblingIndex();
    const Rect onScreen = whale->GetWorldRect();
    StartLevel();
    TapUntil(10);
    EXPECT_EQ(whale->transform()->parent(), tut->transform());
    // The last sibling is drawn on top, so the icon must come after the clicker and the popup.
    EXPECT_EQ(whale->transform()->GetSiblingIndex(), tut->transform()->childCount() - 1)
        << "drawn above the overlay";
    // The parent changes but the place on screen must not, or the icon would jump away from where
    // the player saw it.
    EXPECT_NEAR(whale->GetWorldRect().x, onScreen.x, 1e-3);
    EXPECT_NEAR(whale->GetWorldRect().y, onScreen.y, 1e-3);
    // With the clicker disabled, a tap beside the icon has nothing to advance the step.
    EXPECT_FALSE(tut->clicker->enabled());
    for (Vector2 at : {kAway, Vector2{640, 360}, Vector2{10, 10}}) {
        TapAt(at);
        EXPECT_EQ(tut->step, 10);
    }
    EXPECT_FALSE(window->gameObject()->activeSelf());

    TapOn(*whale);
    EXPECT_TRUE(window->gameObject()->activeSelf()) << "the icon's own action";
    EXPECT_EQ(tut->step, 11);
    EXPECT_EQ(Shown(), tut->messages[11]);
    EXPECT_EQ(tut->popup->anchoredPosition, (Vector2{0, 0})) << "step 11 sits in the middle";
    EXPECT_EQ(whale->transform()->parent(), parent);
    EXPECT_EQ(whale->transform()->GetSiblingIndex(), index);
    // The offset from the old anchor has to be restored along with the parent and index. The small
    // tolerance allows for rounding on the way to the overlay and back.
    EXPECT_NEAR(whale->anchoredPosition.x, 70, 1e-3);
    EXPECT_NEAR(whale->anchoredPosition.y, -220, 1e-3);
    EXPECT_TRUE(tut->clicker->enabled());
    // The tutorial no longer listens to the icon.
    whale->GetComponent<Button>()->Press();
    EXPECT_EQ(tut->step, 11);
    // Step 11 names no control, so the re-enabled clicker takes an ordinary tap again.
    Tap();
    EXPECT_EQ(tut->step, 12);
    EXPECT_EQ(tut->popup->anchoredPosition, (Vector2{330, -60}));
}

TEST_F(TutorialRig, OnTheUpgradeStepOnlyTheUpgradeControlAdvancesAndGoesBackWhereItWas) {
    const int index = upgrades->transform()->GetSiblingIndex();
    // The control sits between Other at 0 and the panel at 2, so a return to either end would be
    // noticed.
    ASSERT_EQ(index, 1);
    StartLevel();
    TapUntil(10);
    // Needed twice over: it gets past step 10 and opens the window that holds the upgrade control.
    TapOn(*whale);
    TapUntil(15);
    EXPECT_EQ(upgrades->transform()->parent(), tut->transform());
    TapAt(kAway);
    // The icon was awaited on step 10 only; pressing it now must neither advance the step nor open
    // the upgrade panel.
    TapOn(*whale);
    EXPECT_EQ(tut->step, 15);
    EXPECT_FALSE(upgradePanel->gameObject()->activeSelf());
    TapOn(*upgrades);
    EXPECT_TRUE(upgradePanel->gameObject()->activeSelf());
    EXPECT_EQ(tut->step, 16);
    EXPECT_EQ(Shown(), "Good luck!");
    EXPECT_FALSE(tut->arrow->gameObject()->activeSelf());
    EXPECT_EQ(upgrades->transform()->parent(), window->transform());
    EXPECT_EQ(upgrades->transform()->GetSiblingIndex(), index);
    EXPECT_NEAR(upgrades->anchoredPosition.x, 300, 1e-3);
    EXPECT_NEAR(upgrades->anchoredPosition.y, -200, 1e-3);
}

TEST_F(TutorialRig, TheLastTapSavesTheTutorialSwitchesTheOverlayAndWindowOffAndResumes) {
    StartLevel();
    TapUntil(10);
    TapOn(*whale);
    TapUntil(15);
    TapOn(*upgrades);
    // Paused on purpose, so that the time scale of 1 and the white joystick below prove that
    // finishing resumes the level.
    level->Pause();
    // The default of -1 tells a missing key from a stored 0: the level start has written 0, and
    // completion is not saved before the last tap.
    EXPECT_EQ(store->GetInt("TutorialCompleted", -1), 0);
    Tap();
    // The last step is 16, so 17 means one past the end and marks the tutorial as finished.
    EXPECT_EQ(tut->step, 17);
    EXPECT_FALSE(Up());
    EXPECT_FALSE(window->gameObject()->activeSelf());
    EXPECT_TRUE(StaticData::TutorialCompleted);
    EXPECT_EQ(store->GetInt("TutorialCompleted", -1), 1);
    EXPECT_EQ(Time::timeScale, 1);
    EXPECT_EQ(level->joystick->GetComponent<Image>()->color, Color::White());
    // Nothing is left listening to taps or to the controls.
    Tap();
    TapOn(*whale);
    EXPECT_EQ(tut->step, 17);
    for (auto& e : trace.Errors())
        ADD_FAILURE() << e;
}

TEST_F(TutorialRig, ShowingAgainOnStepZeroShowsStepZeroAgainAndNothingElse) {
    StartLevel();
    const Vector2 popupAt = tut->popup->anchoredPosition;
    // Showing twice must not append a second set of steps, so the size stays 17.
    tut->Show();
    Frames(1);
    EXPECT_TRUE(Up());
    EXPECT_EQ(tut->step, 0);
    EXPECT_EQ(tut->steps.size(), 17u);
    EXPECT_EQ(Shown(), tut->messages[0]);
    EXPECT_FALSE(tut->arrow->gameObject()->activeSelf());
    EXPECT_EQ(tut->popup->anchoredPosition, popupAt);
    EXPECT_TRUE(tut->clicker->enabled());
    // Advancing by exactly one shows that the second Show did not add another listener for taps;
    // two would lead to step 2.
    Tap();
    EXPECT_EQ(tut->step, 1);
}

// Shown again while the icon waits, the icon's former place is kept (not the overlay it now sits
// under) and one press still advances one step.
TEST_F(TutorialRig, ShowingAgainWhileTheIconWaitsKeepsItsFormerPlace) {
    Transform* parent = whale->transform()->parent();
    const int index = whale->transform()->GetSiblingIndex();
    StartLevel();
    TapUntil(10);
    // The icon is a child of the overlay at this moment, so noting its place again would send it
    // back to the wrong parent.
    tut->Show();
    EXPECT_EQ(tut->previous_parent.get(), parent);
    EXPECT_EQ(tut->previous_sibling_index, index);
    // A listener added twice would carry this one press on to step 12.
    TapOn(*whale);
    EXPECT_EQ(tut->step, 11);
    EXPECT_EQ(whale->transform()->parent(), parent);
    EXPECT_EQ(whale->transform()->GetSiblingIndex(), index);
}

// A designer's control without a button could never be pressed: the step goes on with a tap, and
// the control stays where it is.
TEST_F(TutorialRig, AControlWithoutAButtonLeavesItsStepToATapWithAnError) {
    RectTransform* plain = Element("Plain", window->transform(), {0.5f, 0.5f}, {0, -100}, {100, 40});
    // Replaced before the level starts, because the step takes its control from this field when
    // the table is built.
    tut->upgrages = plain;
    StartLevel();
    TapUntil(10);
    TapOn(*whale);
    TapUntil(15);
    EXPECT_EQ(plain->transform()->parent(), window->transform());
    // The clicker stays on, unlike on a step with a usable control; without it the tutorial would
    // be stuck here.
    EXPECT_TRUE(tut->clicker->enabled());
    Tap();
    EXPECT_EQ(tut->step, 16);
    const auto errors = trace.Errors();
    // Exactly one error is expected, and it carries the control's full path so that a designer can
    // find the object.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Canvas/Window/Plain"), std::string::npos) << errors[0];
}

struct ShortCase {
    const char* name;
    size_t arrows, popups;
    friend void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
};

class TutorialShortArrays : public TutorialRig, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(TutorialShortArrays, LeaveTheOverlayOffWithAnErrorNamingWhatIsMissing) {
    // Shortened before StartLevel, so the attempt to show the overlay already meets the missing
    // entries.
    tut->arrow_values.resize(GetParam().arrows);
    tut->popup_positions.resize(GetParam().popups);
    StartLevel();
    EXPECT_FALSE(Up());
    // No partly filled table may remain when the arrays are too short.
    EXPECT_TRUE(tut->steps.empty());
    const auto errors = trace.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Canvas/Tutorial"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("has " + std::to_string(GetParam().arrows) + " and " +
                             std::to_string(GetParam().popups)),
              std::string::npos)
        << errors[0];
}

// 16 arrow values and 2 popup positions are the least that will do. The first two cases are each
// one short in a single array, which shows that both lengths are checked.
INSTANTIATE_TEST_SUITE_P(Tutorial, TutorialShortArrays,
                         ::testing::Values(ShortCase{"FifteenArrowValues", 15, 2},
                                           ShortCase{"OnePopupPosition", 16, 1}, ShortCase{"Nothing", 0, 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- the level start ---------------------------------------------------------------------------

struct StoredCase {
    const char* name;
    // Empty means that the key was never written, which is a different start from a stored 0.
    std::optional<int> stored;
    bool shown;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class TutorialAtLevelStart : public TutorialRig, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(TutorialAtLevelStart, ShowsUnlessTheStoreSaysCompleted) {
    if (GetParam().stored) {
        // A progress saved before, so that the first start's defaults do not overwrite the key.
        store->SetInt("GoldCurrent", 5);
        // Written before StartLevel, since the decision to show the overlay is made while the
        // level starts.
        store->SetInt("TutorialCompleted", *GetParam().stored);
    }
    StartLevel();
    EXPECT_EQ(Up(), GetParam().shown);
    // The step stays at 0 in both outcomes: a completed tutorial is left off, not run through to
    // its end.
    EXPECT_EQ(tut->step, 0);
}

// Only a stored 1 counts as completed; 2 still shows the tutorial, so the value is not treated as
// a plain zero or nonzero flag.
INSTANTIATE_TEST_SUITE_P(Tutorial, TutorialAtLevelStart,
                         ::testing::Values(StoredCase{"FirstStart", std::nullopt, true},
                                           StoredCase{"StoredZero", 0, true},
                                           StoredCase{"StoredTwo", 2, true},
                                           StoredCase{"StoredOne", 1, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf
