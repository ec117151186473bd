// The axes from the joystick, keyboard, gamepad and script; pointer edges; keyboard shortcuts.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/automation.h"
#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

using Devices = test::UiFixture;

// A pad with a knob on it, both under the UI root. The tests steer through Input's pointer calls
// and read the result through Input's axes, so they cover the whole path from press to axis,
// including the merging with other sources.
class Joystick : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // A 200x200 pad centred on (200, 200): a radius of 100 reference pixels.
        RectTransform* pad = Element("Pad", root(), {100, 100, 200, 200});
        pad->gameObject()->AddComponent<Image>();
        // The position counts from the pad's corner, so (100, 100) is the pad's centre and the
        // knob's place at rest. The tests compare anchoredPosition with it after each release.
        knob = Element("Knob", pad->transform(), {100, 100, 0, 0});
        // The knob lies over the pad's centre, just where the tests press. It takes no raycasts,
        // so the press goes to the pad, which has the joystick.
        knob->gameObject()->AddComponent<Image>()->raycastTarget = false;
        stick = pad->gameObject()->AddComponent<VirtualJoystick>();
        stick->knob = knob;
    }
    Vector2 Axes() { return {Input::GetAxis("Horizontal"), Input::GetAxis("Vertical")}; }
    RectTransform* knob = nullptr;
    VirtualJoystick* stick = nullptr;
};

struct DragCase {
    Vector2 to;
    Vector2 axes;
};

TEST_F(Joystick, DraggingThePadSetsTheAxesClampedToOneAndReleaseRecentres) {
    // Beyond the rim the direction is kept and the length cut to 1. A drag to (400, 400) is (200,
    // 200) from the centre, which gives sqrt(0.5), about 0.707, on each axis.
    const float d = std::sqrt(0.5f);
    const DragCase cases[] = {
        {{250, 250}, {0.5f, 0.5f}},  // right and up: both positive
        {{400, 400}, {d, d}},        // beyond the rim: the knob stops at the radius
        {{200, 600}, {0, 1}},       {{0, 200}, {-1, 0}}, {{200, 150}, {0, -0.5f}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag to " << c.to.x << "," << c.to.y);
        // A press on the exact centre has no offset, so the axes stay zero until the pointer
        // moves.
        Input::PointerDown({200, 200});
        Frame();
        EXPECT_EQ(Axes(), Vector2(0, 0));
        Input::PointerMove(c.to);
        Frame();
        EXPECT_NEAR(Axes().x, c.axes.x, 1e-5);
        EXPECT_NEAR(Axes().y, c.axes.y, 1e-5);
        // The limit is on the length of the pair, not on each axis: clamping the axes separately
        // would give (1, 1) for the far corner, a length of 1.41.
        EXPECT_LE(Magnitude(Axes()), 1.0f + 1e-6f);
        // The knob's rest position plus the radius times the axis: a drag to (250, 250) puts it at
        // 150, one to (400, 400) at about 170.7.
        EXPECT_NEAR(knob->anchoredPosition.x, 100 + 100 * c.axes.x, 1e-3);
        EXPECT_NEAR(knob->anchoredPosition.y, 100 + 100 * c.axes.y, 1e-3);

        // Some cases let go outside the pad, such as (200, 600). The drag belongs to the pad that
        // was pressed, so the release still recentres it.
        Input::PointerUp(c.to);
        Frame();
        EXPECT_EQ(Axes(), Vector2(0, 0));
        EXPECT_EQ(knob->anchoredPosition, Vector2(100, 100));
    }
}

TEST_F(Joystick, AHalfHandleRangeReachesFullDeflectionHalfwayAndDisablingRecentres) {
    stick->handleRange = 0.5f;
    // With half the range the full deflection lies at 50 pixels, so a press 25 pixels from the
    // centre gives 0.5 without any move. At 300 the offset of 100 is cut to 1 and the knob stops
    // at 100 + 50.
    Input::PointerDown({225, 200});
    Frame();
    EXPECT_NEAR(Axes().x, 0.5f, 1e-5);
    Input::PointerMove({300, 200});
    Frame();
    EXPECT_NEAR(Axes().x, 1, 1e-5);
    EXPECT_NEAR(knob->anchoredPosition.x, 150, 1e-3);

    // No release and no frame come before the checks: disabling must itself zero the axes and put
    // the knob back, or a joystick switched off in mid-drag would keep steering.
    stick->SetEnabled(false);
    EXPECT_EQ(Axes(), Vector2(0, 0));
    EXPECT_EQ(knob->anchoredPosition, Vector2(100, 100));
}

struct KeyCase {
    std::vector<const char*> held;
    Vector2 axes;
};

// Opposite keys cancel, since -1 and 1 add up to 0, whether letters or arrows. The cases mix upper
// and lower case because key names are matched without regard to it.
TEST_F(Devices, WasdAndArrowKeysGiveTheAxes) {
    const KeyCase cases[] = {
        {{"d"}, {1, 0}},      {{"A"}, {-1, 0}},         {{"w", "Left"}, {-1, 1}},
        {{"a", "d"}, {0, 0}}, {{"Up", "down"}, {0, 0}}, {{"s", "right"}, {1, -1}},
        {{}, {0, 0}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.held.size() << " keys, first " << (c.held.empty() ? "-" : c.held[0]));
        for (const char* k : c.held)
            Input::SetKey(k, true);
        Frame();
        EXPECT_EQ(Input::GetAxis("Horizontal"), c.axes.x);
        EXPECT_EQ(Input::GetAxis("Vertical"), c.axes.y);
        for (const char* k : c.held)
            Input::SetKey(k, false);
        // The keys must be seen as released before the next case, or they would add to its axes.
        Frame();
        EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
    }
    EXPECT_EQ(Input::GetAxis("Sideways"), 0);
}

TEST_F(Joystick, TheLargestMagnitudeOfAllSourcesWinsPerAxis) {
    Input::PointerDown({200, 200});
    Input::PointerMove({250, 200});  // joystick (0.5, 0)
    Input::SetKey("left", true);     // keyboard (-1, 0)
    Frame();
    // The larger magnitude wins with its sign; the sources are not added up, which would give
    // -0.5.
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1);
    EXPECT_EQ(Input::GetAxis("Vertical"), 0);

    Input::SetKey("left", false);
    Input::SetGamepadAxis("Vertical", -0.6f);
    Automation::Axes()(0.3f, 0.4f);  // the script, as the runner sets it
    Frame();
    // The joystick is still held at 0.5 and beats the script's 0.3, while the gamepad's -0.6 beats
    // the script's 0.4. Each axis picks its source on its own.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.5f, 1e-5);
    EXPECT_NEAR(Input::GetAxis("Vertical"), -0.6f, 1e-6);

    Automation::Axes()(0.9f, 3);  // out of range: clamped
    // No frame is run here: the script's axes count as soon as they are set.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.9f, 1e-6);
    EXPECT_EQ(Input::GetAxis("Vertical"), 1);
}

// The keyboard and the gamepad stand in for the pad: under a panel that covers it they steer
// nothing, while the script's axes (set as the runner sets them) still do.
TEST_F(Joystick, KeysAndTheGamepadSteerOnlyWhereAPressCouldReachThePad) {
    // Made after the pad under the same root, so it lies in front of it and takes the presses.
    RectTransform* cover = Element("Cover", root(), {0, 0, 1280, 720});
    cover->gameObject()->AddComponent<Image>();
    Input::SetKey("d", true);
    Input::SetGamepadAxis("Vertical", 0.7f);
    Frame();
    EXPECT_EQ(Axes(), Vector2(0, 0));
    Automation::Axes()(0.3f, 0);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-6);
    // The script's axes go back to zero so that the values read below can come only from the key
    // and the gamepad.
    Automation::Axes()(0, 0);

    cover->gameObject()->SetActive(false);
    Frame();
    // The key was held all along; it steers again once the cover is gone, without a new press.
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1);
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.7f, 1e-6);
    Input::SetKey("d", false);
    Input::SetGamepadAxis("Vertical", 0);
}

TEST_F(Devices, PointerEdgesLastOneFrameAndATapWithinOneFrameReadsBoth) {
    Input::PointerDown({10, 20});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_EQ(Input::mousePosition, Vector2(10, 20));

    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    Automation::Pointer()(false, {30, 40});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition, Vector2(30, 40));

    // Press and release both arrive before the next frame. Both edges must be kept, or a quick tap
    // would be lost, though the button already reads as not held.
    Automation::Pointer()(true, {5, 5});
    Automation::Pointer()(false, {5, 5});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(Devices, AKeyShortcutPressesItsButtonOncePerKeyPressWhenItCanTakeClicks) {
    Button* jump = MakeButton("Jump", root(), {0, 0, 100, 100});
    auto* shortcut = jump->gameObject()->AddComponent<KeyShortcut>();
    shortcut->key = "Space";

    Input::SetKey("space", true);
    Frame();
    Frame();  // held: no repeat
    EXPECT_TRUE(Input::GetKey("SPACE"));
    EXPECT_EQ(clicks["Jump"], 1);

    Input::SetKey("space", false);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp("space"));
    // The key's down edge is still reported by Input; it is the click that a button which is not
    // interactable refuses, so the count stays at 1.
    jump->interactable = false;
    Input::SetKey("space", true);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown("space"));
    EXPECT_EQ(clicks["Jump"], 1);
}

// The pause key opens a menu over the screen whose resume button has the same key: one press
// opens, the next closes, and while the menu is up the jump key reaches nothing.
TEST_F(Devices, AKeyPressClicksOnlyTheButtonsAClickCouldReachWhenItWentDown) {
    Button* jump = MakeButton("Jump", root(), {900, 50, 120, 120});
    jump->gameObject()->AddComponent<KeyShortcut>()->key = "Space";
    Button* pause = MakeButton("Pause", root(), {1200, 640, 60, 60});
    pause->gameObject()->AddComponent<KeyShortcut>()->key = "Escape";
    RectTransform* menu = Element("Menu", root(), {0, 0, 1280, 720});
    menu->gameObject()->AddComponent<Image>();
    Button* resume = MakeButton("Resume", menu->transform(), {500, 300, 280, 90});
    // Resume shares Escape with Pause. If the buttons were looked up anew during the press, Pause
    // would open the menu and Resume would close it in the same frame.
    resume->gameObject()->AddComponent<KeyShortcut>()->key = "Escape";
    pause->onClick.Add([menu] { menu->gameObject()->SetActive(true); });
    resume->onClick.Add([menu] { menu->gameObject()->SetActive(false); });
    menu->gameObject()->SetActive(false);
    // The release gets a frame of its own, so the next tap of the same key has a new down edge.
    auto tapKey = [this](const char* key) {
        Input::SetKey(key, true);
        Frame();
        Input::SetKey(key, false);
        Frame();
    };

    tapKey("Escape");
    EXPECT_TRUE(menu->gameObject()->activeSelf());
    EXPECT_EQ(clicks["Pause"], 1);
    EXPECT_EQ(clicks["Resume"], 0) << "the button the press revealed does not take it too";
    tapKey("Space");
    EXPECT_EQ(clicks["Jump"], 0) << "the menu covers the jump button";
    tapKey("Escape");
    EXPECT_FALSE(menu->gameObject()->activeSelf());
    EXPECT_EQ(clicks["Pause"], 1) << "the menu covered the pause button";
    EXPECT_EQ(clicks["Resume"], 1);
    tapKey("Space");
    EXPECT_EQ(clicks["Jump"], 1);
}

}  // namespace
}  // namespace bf
