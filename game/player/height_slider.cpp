/*
 * Reads the slider's 0 to 1 as -1 to 1 and writes it back the same way; lifting the finger writes
 * 0, the middle.
 */
#include "game/player/height_slider.h"

#include <algorithm>

namespace bf {

float HeigthSlider::value() const {
    const Slider* s = slider.get();
    return s ? (s->value() - 0.5f) * 2 : 0.0f;
}

void HeigthSlider::SetValue(float v) {
    // Inverse of value(): -1 gives 0, 0 gives 0.5, 1 gives 1; anything beyond stops at the ends.
    if (Slider* s = slider.get()) s->SetValue(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f));
}

void HeigthSlider::OnPointerDown(const PointerEventData&) {
    interracting = true;
}

void HeigthSlider::OnPointerUp(const PointerEventData&) {
    interracting = false;
    SetValue(0);
}

void HeigthSlider::Bind(TypeBuilder<HeigthSlider>& t) {
    t.base<Behaviour>()
        .field("interracting", &HeigthSlider::interracting)
        .field("slider", &HeigthSlider::slider)
        .getter("value", &HeigthSlider::value);
}

}  // namespace bf
