/*
 * Passes a stat's share, points and warning state to the bar's widgets, skipping unset ones; value
 * and panic keep the last state given.
 */
#include "game/player/indicator.h"

#include <string>

namespace bf {

void Indicator::SetValue(float v) {
    if (fill) fill->SetFillAmount(v);
    value = v;
}

void Indicator::SetPanic(bool p) {
    // panic starts false, so a first call with false leaves the animator untouched.
    if (p == panic) return;
    if (anim) anim->SetBool("LOW", p);
    panic = p;
}

void Indicator::ShowNumber(int32_t points) {
    if (label) label->SetText(std::to_string(points));
}

void Indicator::Bind(TypeBuilder<Indicator>& t) {
    t.base<Behaviour>()
        .field("fill", &Indicator::fill)
        .field("anim", &Indicator::anim)
        .field("value", &Indicator::value)
        .field("panic", &Indicator::panic)
        .field("label", &Indicator::label);
}

}  // namespace bf
