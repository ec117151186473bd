#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"

namespace bf {

void KeyHoldSlider::Update() {
    Slider* s = slider.get();
    if (!s) s = GetComponent<Slider>();
    if (!s) return;
    // Keys push it as a finger would, so not where a finger could not reach it; that is asked
    // only when one key alone is held (with none or both the slider is not pushed anyway).
    const std::string& upName = upAction.empty() ? upKey : KeyBindings::KeyOf(upAction);
    const std::string& downName = downAction.empty() ? downKey : KeyBindings::KeyOf(downAction);
    const bool upHeld = !upName.empty() && Input::GetKey(upName), downHeld = !downName.empty() && Input::GetKey(downName);
    const bool reachable = upHeld != downHeld && UI::ClickReaches(*s->gameObject());
    const bool up = reachable && upHeld, down = reachable && downHeld;
    if (up != down) {
        holding_ = true;
        s->SetValue(up ? s->maxValue : s->minValue);
    } else if (holding_) {
        holding_ = false;
        s->SetValue((s->minValue + s->maxValue) * 0.5f);
    }
}

void KeyHoldSlider::Bind(TypeBuilder<KeyHoldSlider>& t) {
    t.base<Behaviour>()
        .field("slider", &KeyHoldSlider::slider)
        .field("upKey", &KeyHoldSlider::upKey)
        .field("downKey", &KeyHoldSlider::downKey)
        .field("upAction", &KeyHoldSlider::upAction)
        .field("downAction", &KeyHoldSlider::downAction);
}

}  // namespace bf
