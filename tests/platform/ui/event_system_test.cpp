// Which element a tap reaches: drawing order, covering, raycast switches, interactable, canvases,
// and the script's presses, which reach only what a tap at the button's centre would.
#include <gtest/gtest.h>

#include "platform/core/automation.h"
#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

using Tapping = test::UiFixture;

// A point in reference pixels, y upwards, and the one button expected to click there.
struct TapCase {
    Vector2 at;
    const char* clicked;  // nullptr: nothing clicks
};

TEST_F(Tapping, TheTopmostTargetUnderThePointerTakesTheClick) {
    // A is covered by its later sibling B where they overlap; F is a child drawn over its parent
    // E; D lies on a canvas created after this one but sorted below it, so C covers D.
    MakeButton("A", root(), {0, 0, 200, 200});
    MakeButton("B", root(), {100, 100, 200, 200});
    MakeButton("C", root(), {250, 0, 100, 100});
    Button* e = MakeButton("E", root(), {400, 0, 200, 200});
    // The rectangle is relative to E, so F spans 450 to 500 across and 50 to 100 up. The tap at
    // (475, 75) is inside both, the one at (410, 10) in E alone.
    MakeButton("F", e->transform(), {50, 50, 50, 50});
    GameObject* back = w.CreateObject("Back");
    back->AddComponent<RectTransform>();
    back->AddComponent<Canvas>()->sortingOrder = -1;
    // D has the same rectangle as C, so the tap at (275, 25) is decided by the canvas order alone.
    MakeButton("D", back->transform(), {250, 0, 100, 100});

    // A spans 0 to 200 and B 100 to 300 on both axes: (150, 150) lies in both and must go to B,
    // while (250, 250) lies in B alone. The last point is outside every button.
    const TapCase cases[] = {
        {{50, 50}, "A"},  {{150, 150}, "B"}, {{250, 250}, "B"},     {{275, 25}, "C"},
        {{475, 75}, "F"}, {{410, 10}, "E"},  {{900, 600}, nullptr},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tap at " << c.at.x << "," << c.at.y);
        clicks.clear();
        Tap(c.at);
        // Adding up the clicks of all buttons catches a tap that reaches the right one and also
        // the one it covers.
        int total = 0;
        for (auto& [name, n] : clicks)
            total += n;
        EXPECT_EQ(total, c.clicked ? 1 : 0);
        if (c.clicked) {
            EXPECT_EQ(clicks[c.clicked], 1);
        }
    }
}

struct GlassCase {
    bool raycastTarget;
    bool enabled;
    bool active;
    bool buttonClicks;
};

// Glass is a later sibling of Under and larger than it, so it lies over the tapped point in each
// case.
TEST_F(Tapping, OnlyActiveEnabledRaycastTargetsCoverWhatIsBelow) {
    MakeButton("Under", root(), {0, 0, 200, 200});
    RectTransform* glass = Element("Glass", root(), {0, 0, 400, 400});
    auto* image = glass->gameObject()->AddComponent<Image>();

    // The first row has all three switches on; each other row turns off exactly one, which shows
    // that any one of them is enough to let the tap through.
    const GlassCase cases[] = {
        {true, true, true, false},  // a plain image on top blocks the button
        {false, true, true, true},  // not a raycast target
        {true, false, true, true},  // component disabled
        {true, true, false, true},  // object inactive
    };
    for (const GlassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "raycastTarget " << c.raycastTarget << " enabled " << c.enabled
                                        << " active " << c.active);
        // All three are set in every round, so no case inherits a switch from the one before.
        image->raycastTarget = c.raycastTarget;
        image->SetEnabled(c.enabled);
        glass->gameObject()->SetActive(c.active);
        clicks.clear();
        Tap({100, 100});
        EXPECT_EQ(clicks["Under"], c.buttonClicks ? 1 : 0);
    }
}

TEST_F(Tapping, ANonInteractableButtonDoesNotClickAndStillCoversWhatIsBelow) {
    MakeButton("Below", root(), {0, 0, 200, 200});
    Button* above = MakeButton("Above", root(), {0, 0, 200, 200});
    above->interactable = false;
    Tap({100, 100});
    EXPECT_EQ(clicks["Above"], 0);
    EXPECT_EQ(clicks["Below"], 0);

    // The same tap now clicks Above, so the zero before came from `interactable` and not from a
    // tap that missed.
    above->interactable = true;
    Tap({100, 100});
    EXPECT_EQ(clicks["Above"], 1);
    EXPECT_EQ(clicks["Below"], 0);
}

TEST_F(Tapping, AClickNeedsPressAndReleaseOnTheSameButton) {
    MakeButton("A", root(), {0, 0, 100, 100});
    MakeButton("B", root(), {200, 0, 100, 100});

    Input::PointerDown({50, 50});
    Frame();
    // The press on A was handled in the frame before; the move and the release over B arrive
    // together in this one.
    Input::PointerMove({250, 50});
    Input::PointerUp({250, 50});
    Frame();
    EXPECT_EQ(clicks["A"], 0);
    EXPECT_EQ(clicks["B"], 0);

    // Leaving and coming back before the release still clicks.
    Input::PointerDown({50, 50});
    // The pointer goes over B and is released at (60, 40), not where it went down. What counts is
    // that both ends are on A, not that the point is the same.
    Input::PointerMove({250, 50});
    Frame();
    Input::PointerUp({60, 40});
    Frame();
    EXPECT_EQ(clicks["A"], 1);
    EXPECT_EQ(clicks["B"], 0);
}

TEST_F(Tapping, ChildrenWithoutAClickHandlerPassTheClickToTheirButton) {
    Button* b = MakeButton("Jump", root(), {0, 0, 200, 100});
    // The label fills the button and is drawn over it, but has no click handler of its own. The
    // click is counted for the button above it in the hierarchy.
    RectTransform* label = Element("Label", b->transform(), {0, 0, 200, 100});
    label->gameObject()->AddComponent<Text>()->SetText("Jump");
    Tap({100, 50});
    EXPECT_EQ(clicks["Jump"], 1);
}

TEST_F(Tapping, AHiddenCanvasTakesNoClicksAndRefusesScriptPresses) {
    Button* b = MakeButton("Banner", root(), {0, 0, 200, 200});
    // Only the canvas component is switched off; the button and its object stay active, so the
    // refusal has to come from looking further up.
    canvas->SetEnabled(false);
    Tap({100, 100});
    EXPECT_EQ(clicks["Banner"], 0);
    std::string why;
    EXPECT_FALSE(Automation::Press()(*b->gameObject(), why));
    EXPECT_NE(why.find("canvas"), std::string::npos) << why;

    canvas->SetEnabled(true);
    Tap({100, 100});
    // Exactly 1: neither the earlier tap nor the refused press was kept and delivered once the
    // canvas came back.
    EXPECT_EQ(clicks["Banner"], 1);
}

// `state` is the label of the case and also the switch: the loop compares it to decide what to do
// to the button, so the texts must match.
struct PressCase {
    const char* state;
    const char* reason;  // nullptr: the press clicks
};

TEST_F(Tapping, TheScriptPressesOnlyButtonsThatCanTakeClicks) {
    const PressCase cases[] = {
        {"ready", nullptr},
        {"inactive", "inactive"},
        {"disabled", "disabled"},
        {"not interactable", "not interactable"},
        {"no button", "has no Button"},
    };
    // The targets of earlier cases stay in place on the same rectangle. Each new one is a later
    // sibling and so lies on top of them, which keeps the cases apart.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.state);
        clicks.clear();
        std::string name = std::string("B ") + c.state;
        GameObject* target;
        if (std::string(c.state) == "no button") {
            target = Element(name, root(), {0, 0, 10, 10})->gameObject();
        } else {
            Button* b = MakeButton(name, root(), {0, 0, 10, 10});
            target = b->gameObject();
            if (std::string(c.state) == "inactive") target->SetActive(false);
            if (std::string(c.state) == "disabled") b->SetEnabled(false);
            if (std::string(c.state) == "not interactable") b->interactable = false;
        }
        std::string why;
        bool pressed = Automation::Press()(*target, why);
        EXPECT_EQ(pressed, c.reason == nullptr);
        // No frame runs between the press and this check, so the click handler must have run by
        // the time Press returns.
        EXPECT_EQ(clicks[name], c.reason ? 0 : 1);
        if (c.reason) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_NE(why.find(name), std::string::npos) << why;
        }
    }
}

// What lies over a button decides whether a press (the script's or a key's) reaches it, as it
// decides a tap at the button's centre.
struct ReachCase;

// The static functions are the arrangements: each one changes Jump or puts something over it, and
// a ReachCase points to one of them. They are public because the case list below takes their
// addresses. ReachCase is declared ahead because the two types refer to each other.
class PressReach : public test::UiFixture, public ::testing::WithParamInterface<ReachCase> {
public:
    static void Nothing(PressReach&, Button&) {}
    // Covers the button from 150 to 250 on both axes, so also its centre, but as a child it passes
    // the press on to it.
    static void OwnIcon(PressReach& f, Button& b) {
        f.Element("Icon", b.transform(), {50, 50, 100, 100})->gameObject()->AddComponent<Image>();
    }
    static void PauseMenu(PressReach& f, Button&) { f.Panel("PauseMenu", {0, 0, 1280, 720}); }
    static void Shade(PressReach& f, Button&) { f.Panel("Shade", {0, 0, 1280, 720})->raycastTarget = false; }
    // Jump spans 100 to 300, so the badge overlaps its corner from 250 on and leaves the centre at
    // (200, 200) free.
    static void CornerBadge(PressReach& f, Button&) { f.Panel("Badge", {250, 250, 100, 100}); }
    static void HigherCanvas(PressReach& f, Button&) {
        GameObject* top = f.w.CreateObject("AdCanvas");
        top->AddComponent<RectTransform>();
        top->AddComponent<Canvas>()->sortingOrder = 100;
        top->AddComponent<Image>();
    }
    static void Advert(PressReach&, Button&) {
        // The cover is a function that is asked whether something outside the UI lies over the
        // screen.
        UI::SetScreenCover([] { return true; });
    }
    // Nothing covers the button here; it has simply stopped being a target, so its centre hits
    // nothing.
    static void NoTarget(PressReach&, Button& b) { b.GetComponent<Image>()->raycastTarget = false; }

protected:
    void TearDown() override {
        // The cover is set on UI itself and not on the fixture, so left in place it would block
        // the taps of later tests.
        UI::SetScreenCover(nullptr);
        UiFixture::TearDown();
    }
    // A raycast target over `r`, drawn after everything made so far on the canvas.
    Image* Panel(const char* name, Rect r) {
        return Element(name, root(), r)->gameObject()->AddComponent<Image>();
    }
};

struct ReachCase {
    const char* name;
    void (*arrange)(PressReach& f, Button& jump);
    const char* reason;  // nullptr: the press clicks
    // GoogleTest prints the parameter of a failed test; without this it would show the raw bytes
    // of the struct.
    friend void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }
};

TEST_P(PressReach, APressReachesOnlyWhatATapAtTheButtonsCentreWould) {
    Button* jump = MakeButton("Jump", root(), {100, 100, 200, 200});
    // This has to follow the making of Jump: panels are drawn over what was made before them.
    GetParam().arrange(*this, *jump);
    std::string why;
    const bool pressed = Automation::Press()(*jump->gameObject(), why);
    EXPECT_EQ(pressed, GetParam().reason == nullptr) << why;
    EXPECT_EQ(clicks["Jump"], pressed ? 1 : 0);
    if (GetParam().reason) {
        EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    }
    // A tap at the centre agrees with the press.
    Tap({200, 200});
    // The count carries on from the press: 2 when both went through, 0 when both were refused. A 1
    // would mean that the two disagree.
    EXPECT_EQ(clicks["Jump"], pressed ? 2 : 0);
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Covers, PressReach,
    ::testing::Values(ReachCase{"NothingOverIt", &PressReach::Nothing, nullptr},
                      ReachCase{"ItsOwnIconOverIt", &PressReach::OwnIcon, nullptr},
                      ReachCase{"APanelOverIt", &PressReach::PauseMenu, "PauseMenu covers Canvas/Jump"},
                      ReachCase{"APanelThatIsNoRaycastTarget", &PressReach::Shade, nullptr},
                      ReachCase{"APanelOverOneCornerOnly", &PressReach::CornerBadge, nullptr},
                      ReachCase{"AHigherCanvasOverIt", &PressReach::HigherCanvas, "AdCanvas covers"},
                      ReachCase{"AnAdvertOverTheScreen", &PressReach::Advert, "advert"},
                      ReachCase{"NoRaycastTargetOfItsOwn", &PressReach::NoTarget,
                                "nothing at the centre of Canvas/Jump"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf
