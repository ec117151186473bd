// Keys that hold a slider at its ends, as the rise and dive keys do.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

class KeyHold : public test::UiFixture {
protected:
    // A slider from -2 to 2 that a finger could press, held by the rise and dive keys.
    KeyHoldSlider* HeightSlider() {
        RectTransform* area = Element("Height", root(), {0, 0, 40, 300});
        area->gameObject()->AddComponent<Image>();
        slider = area->gameObject()->AddComponent<Slider>();
        slider->minValue = -2;
        slider->maxValue = 2;
        return area->gameObject()->AddComponent<KeyHoldSlider>();
    }
    Slider* slider = nullptr;
};

TEST_F(KeyHold, HeldKeysPinTheSliderToAnEndAndReleaseSpringsItToTheMiddle) {
    KeyHoldSlider* hold = HeightSlider();
    slider->SetValue(1.5f);

    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 1.5f) << "no key: the slider keeps what the pointer set";
    const struct {
        bool up, down;
        float value;
    } steps[] = {{true, false, 2}, {false, false, 0}, {false, true, -2}, {true, true, 0}, {false, false, 0}};
    for (const auto& s : steps) {
        Input::SetKey("r", s.up);
        Input::SetKey("f", s.down);
        Frame();
        EXPECT_FLOAT_EQ(slider->value(), s.value) << "R " << s.up << ", F " << s.down;
    }
    slider->SetValue(-1);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), -1) << "after a release the keys let go of it";

    hold->upKey = "Up";
    Input::SetKey("up", true);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 2);
    Input::SetKey("up", false);
}

// Keys push the slider as a finger would: not under a panel that covers it. Covered while held, it
// springs back to the middle as on a release.
TEST_F(KeyHold, KeysDoNotPushACoveredSlider) {
    HeightSlider();
    Input::SetKey("r", true);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 2);
    RectTransform* cover = Element("Cover", root(), {0, 0, 1280, 720});
    cover->gameObject()->AddComponent<Image>();
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 0);
    Input::SetKey("r", false);
    Input::SetKey("f", true);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 0);
    Input::SetKey("f", false);
}

}  // namespace
}  // namespace bf
