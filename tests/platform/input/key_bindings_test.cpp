// The key bindings table: keys given and refused, shortcuts and gamepad buttons following a
// change at once, the capture of a new key, and moving between a panel's controls.
#include <gtest/gtest.h>

#include "platform/input/key_bindings.h"
#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

// A rig's own table, not the game's: its keys differ from the game's defaults.
const char* kTable = R"([
 {"action": "Jump", "label": "Leap", "key": "K", "gamepad": "a"},
 {"action": "Attack", "label": "Bite", "key": "L", "gamepad": "x"},
 {"action": "Pause", "label": "Pause / back", "key": "P", "gamepad": "start"},
 {"action": "SwimLeft", "label": "Turn left", "key": "Z"}
])";

// Gives each test the small table above in place of the default one. KeyBindings is static, so
// TearDown resets it; otherwise later tests would run with these keys.
class Bindings : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        Json j;
        std::string error;
        ASSERT_TRUE(ParseJson(kTable, j, &error)) << error;
        ASSERT_TRUE(KeyBindings::Load(j, &error)) << error;
    }
    void TearDown() override {
        KeyBindings::Reset();
        UiFixture::TearDown();
    }
    // One full press: a frame with the key down and one with it up, so that pressing the same key
    // again counts as a new press.
    void Press(const std::string& key) {
        Input::SetKey(key, true);
        Frame();
        Input::SetKey(key, false);
        Frame();
    }
};

// One refused change and the exact message expected for it. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
struct RefusedCase {
    const char* name;
    const char* action;
    const char* key;
    const char* message;
};

class KeyRefused : public Bindings, public ::testing::WithParamInterface<RefusedCase> {};

// A refused change must leave the table as it was, so the keys of Jump and Attack are checked in
// each case, also when the action asked for does not exist.
TEST_P(KeyRefused, TheKeyStaysAndTheMessageSaysWhy) {
    const RefusedCase& c = GetParam();
    const std::string before = KeyBindings::KeyOf("Jump");
    std::string why;
    EXPECT_FALSE(KeyBindings::SetKey(c.action, c.key, &why));
    EXPECT_EQ(why, c.message);
    EXPECT_EQ(KeyBindings::KeyOf("Jump"), before);
    EXPECT_EQ(KeyBindings::KeyOf("Attack"), "L");
}

// The message names the other action by its label, Bite, not by its action name, Attack, and
// repeats the key as the caller spelt it, even where it matched in the other case.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRefused,
    ::testing::Values(RefusedCase{"TakenByAnother", "Jump", "L", "L is already used for Bite"},
                      RefusedCase{"TakenInOtherCase", "Jump", "l", "l is already used for Bite"},
                      RefusedCase{"KeptForMovingBetweenControls", "Jump", "Up",
                                  "Up is kept for moving between controls"},
                      RefusedCase{"UnknownAction", "Fly", "Y", "There is no action \"Fly\""}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(Bindings, AGamepadButtonTakenTwiceIsRefusedAndAFreeOneIsGiven) {
    std::string why;
    EXPECT_FALSE(KeyBindings::SetGamepad("Jump", "x", &why));
    EXPECT_EQ(why, "x is already used for Bite");
    EXPECT_TRUE(KeyBindings::SetGamepad("Jump", "y", &why));
    EXPECT_EQ(KeyBindings::Find("Jump")->gamepad, "y");
    EXPECT_EQ(KeyBindings::ForGamepad("y")->action, "Jump");
    // Jump moved from a to y, so a is free again and finds no action. An action holds one gamepad
    // button at a time.
    EXPECT_EQ(KeyBindings::ForGamepad("a"), nullptr);
}

TEST_F(Bindings, AShortcutFollowsItsActionsNewKeyAtOnce) {
    Button* b = MakeButton("Pause", root(), {0, 0, 100, 100});
    auto* k = b->gameObject()->AddComponent<KeyShortcut>();
    // The shortcut is given an action and not a key, so its key comes from the table at the time
    // of the press. That is why no shortcut has to be told about a change.
    k->action = "Pause";
    Press("P");
    EXPECT_EQ(clicks["Pause"], 1);
    std::string why;
    ASSERT_TRUE(KeyBindings::SetKey("Pause", "Escape", &why)) << why;
    Press("P");
    EXPECT_EQ(clicks["Pause"], 1) << "the old key no longer pauses";
    Press("Escape");
    EXPECT_EQ(clicks["Pause"], 2);
    // The defaults are those of the loaded table, so Pause is back on P.
    KeyBindings::ResetToDefaults();
    Press("P");
    EXPECT_EQ(clicks["Pause"], 3);
}

TEST_F(Bindings, AGamepadButtonHoldsTheKeyOfItsActionAndLetsGoOfItEvenAfterAChange) {
    Input::SetGamepadButton("a", true);
    Frame();
    EXPECT_TRUE(Input::GetKey("K"));
    EXPECT_TRUE(Input::GetGamepadButtonDown("a"));
    std::string why;
    ASSERT_TRUE(KeyBindings::SetKey("Jump", "N", &why)) << why;
    // The button went down as K and the action has since moved to N. The release must let go of
    // the key taken at the press: looking the key up again would release N and leave K held for
    // good.
    Input::SetGamepadButton("a", false);
    Frame();
    EXPECT_FALSE(Input::GetKey("K")) << "the key it held is let go";
    Input::SetGamepadButton("a", true);
    Frame();
    EXPECT_TRUE(Input::GetKey("N"));
}

// SwimLeft is on Z in this table, so Z steers and A does nothing. The left arrow appears nowhere
// in the table and steers all the same.
TEST_F(Bindings, TheSteeringKeysAreTheTablesWithTheArrowsBeside) {
    Input::SetKey("Z", true);
    Frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);
    Input::SetKey("Z", false);
    Input::SetKey("A", true);
    Frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f) << "A is not the key for turning left here";
    Input::SetKey("A", false);
    Input::SetKey("Left", true);
    Frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);
}

TEST_F(Bindings, ACapturedPressReachesOnlyTheCaptureWithItsOwnName) {
    Button* b = MakeButton("Pause", root(), {0, 0, 100, 100});
    b->gameObject()->AddComponent<KeyShortcut>()->action = "Pause";
    std::string got;
    // Starts as true so that the false expected below can come only from the callback.
    bool fromPad = true;
    Input::CaptureNextPress([&](const std::string& name, bool gamepad) {
        got = name;
        fromPad = gamepad;
    });
    EXPECT_TRUE(Input::Capturing());
    Press("P");
    EXPECT_EQ(got, "P");
    EXPECT_FALSE(fromPad);
    EXPECT_EQ(clicks["Pause"], 0) << "the captured key pressed nothing";
    // A capture serves one press and then ends by itself, so the second P reaches the shortcut.
    EXPECT_FALSE(Input::Capturing());
    Press("P");
    EXPECT_EQ(clicks["Pause"], 1) << "the next press is a press again";

    Input::CaptureNextPress([&](const std::string& name, bool gamepad) {
        got = name;
        fromPad = gamepad;
    });
    // In this table start stands for Pause and would hold P. Under a capture it is reported by its
    // own name and P is not held, so the pause button is not clicked.
    Input::SetGamepadButton("start", true);
    Frame();
    EXPECT_EQ(got, "start");
    EXPECT_TRUE(fromPad);
    EXPECT_FALSE(Input::GetKey("P")) << "the captured button held no key";
    EXPECT_EQ(clicks["Pause"], 1);
}

// Jump and Attack swap K and L. Applied one by one against the current table, the first would be
// refused because the other still has its key, so the preferences have to be weighed together.
// Pause then asks for K, which Attack now has, and stays on P.
TEST_F(Bindings, PreferencesMayTradeKeysAndARefusedOneKeepsItsDefault) {
    Json keys, pad;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"Jump": "L", "Attack": "K", "Pause": "K", "Nobody": "Q"})", keys, &error));
    ASSERT_TRUE(ParseJson(R"({"Jump": 3})", pad, &error));
    const auto refused = KeyBindings::Apply(keys, pad);
    EXPECT_EQ(KeyBindings::KeyOf("Jump"), "L");
    EXPECT_EQ(KeyBindings::KeyOf("Attack"), "K");
    EXPECT_EQ(KeyBindings::KeyOf("Pause"), "P") << "K was taken: its default";
    EXPECT_EQ(KeyBindings::Find("Jump")->gamepad, "a");
    // Nobody is not an action and adds no entry here. The key refusals come before the gamepad
    // ones, each starting with its section and action.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0], "keys.Pause: K is already used for Bite");
    EXPECT_EQ(refused[1], "gamepad.Jump: not a text");
}

// X and x are the same key, so the table is refused. Load has to check everything before it
// replaces anything, since Jump must still have K from the fixture's table.
TEST_F(Bindings, ATableWithAKeyGivenTwiceIsRefusedWhole) {
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(R"([{"action": "A", "key": "X"}, {"action": "B", "key": "x"}])", j, &error));
    EXPECT_FALSE(KeyBindings::Load(j, &error));
    EXPECT_EQ(error, "the key x is given to A and B");
    EXPECT_EQ(KeyBindings::KeyOf("Jump"), "K") << "the table stays as it was";
}

// A panel with a button, a slider and a second button, added to the navigator in that order. The
// order of the Add calls gives the focus indices 0, 1 and 2; before any key the focus is -1,
// meaning none.
class Navigator : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        RectTransform* panel = Element("Panel", root(), {0, 0, 1280, 720});
        panel->gameObject()->AddComponent<Image>();
        nav = panel->gameObject()->AddComponent<ControlNavigator>();
        first = MakeButton("First", panel->transform(), {100, 500, 200, 60});
        RectTransform* s = Element("Volume", panel->transform(), {100, 400, 200, 30});
        s->gameObject()->AddComponent<Image>();
        slider = s->gameObject()->AddComponent<Slider>();
        slider->SetValue(0.5f);
        second = MakeButton("Second", panel->transform(), {100, 300, 200, 60});
        nav->Add(first);
        nav->Add(slider);
        nav->Add(second);
        Frame();
    }
    void Key(const char* key) {
        Input::SetKey(key, true);
        Frame();
        Input::SetKey(key, false);
        Frame();
    }
    ControlNavigator* nav = nullptr;
    Button* first = nullptr;
    Button* second = nullptr;
    Slider* slider = nullptr;
};

TEST_F(Navigator, ArrowsMoveTheFocusLeftAndRightMoveASliderAndEnterPresses) {
    // The focus colour is written into the control's own image, so the original is kept here to
    // check that it comes back when the focus leaves.
    const Color untinted = first->GetComponent<Image>()->color;
    Key("Down");
    EXPECT_EQ(nav->focused(), 0);
    EXPECT_EQ(first->GetComponent<Image>()->color, nav->focusColor);
    Key("Down");
    EXPECT_EQ(nav->focused(), 1);
    EXPECT_EQ(first->GetComponent<Image>()->color, untinted) << "the focus colour moves on";
    // On the slider left and right change the value by 0.1 and leave the focus alone: 0.5 goes to
    // 0.6, then two steps down to 0.4.
    Key("Right");
    EXPECT_NEAR(slider->value(), 0.6f, 1e-5);
    Key("Left");
    Key("Left");
    EXPECT_NEAR(slider->value(), 0.4f, 1e-5);
    // From the slider to index 2, where Return presses Second. One more Down wraps round to 0.
    Key("Down");
    Key("Return");
    EXPECT_EQ(clicks["Second"], 1);
    Key("Down");
    EXPECT_EQ(nav->focused(), 0) << "round to the first";
    // The same moves from the gamepad: dpdown goes from 0 to 1, and A on the slider leaves the
    // focus there. Both buttons are let go before they are pressed again, so the second round
    // counts as new presses: dpdown goes to 2 and A clicks Second.
    Input::SetGamepadButton("dpdown", true);
    Frame();
    Input::SetGamepadButton("dpdown", false);
    Input::SetGamepadButton("a", true);
    Frame();
    EXPECT_EQ(nav->focused(), 1);
    Input::SetGamepadButton("a", false);
    Input::SetGamepadButton("dpdown", true);
    Frame();
    Input::SetGamepadButton("dpdown", false);
    Input::SetGamepadButton("a", true);
    Frame();
    EXPECT_EQ(clicks["Second"], 2) << "the gamepad's A presses too";
}

TEST_F(Navigator, NothingMovesUnderAPanelOverIt) {
    Element("Cover", root(), {0, 0, 1280, 720})->gameObject()->AddComponent<Image>();
    Key("Down");
    Key("Return");
    // Still -1: the covered navigator did not even take the first focus, so Return had nothing to
    // press.
    EXPECT_EQ(nav->focused(), -1);
    EXPECT_EQ(clicks["First"], 0);
}

}  // namespace
}  // namespace bf
