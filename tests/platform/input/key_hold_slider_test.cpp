// Keys that hold a slider at its ends, as the rise and dive keys do.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

using KeyHold = test::UiFixture;

TEST_F(KeyHold, HeldKeysPinTheSliderToAnEndAndReleaseSpringsItToTheMiddle) {
    RectTransform* area = Element("Height", root(), {0, 0, 40, 300});
    auto* slider = area->gameObject()->AddComponent<Slider>();
    slider->minValue = -2;
    slider->maxValue = 2;
    auto* hold = area->gameObject()->AddComponent<KeyHoldSlider>();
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

}  // namespace
}  // namespace bf
