#include "game/player/indicator.h"

namespace bf {

void Indicator::SetValue(float v) {
    if (fill) fill->SetFillAmount(v);
    value = v;
}

void Indicator::SetPanic(bool p) {
    if (p == panic) return;
    if (anim) anim->SetBool("LOW", p);
    panic = p;
}

void Indicator::Bind(TypeBuilder<Indicator>& t) {
    t.base<Behaviour>()
        .field("fill", &Indicator::fill)
        .field("anim", &Indicator::anim)
        .field("value", &Indicator::value)
        .field("panic", &Indicator::panic);
}

}  // namespace bf
