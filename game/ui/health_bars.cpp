/*
 * Fades a bar in the world in and out and scales its fill. Show and Hide each start a routine that
 * steps an alpha once a frame and passes it to the virtual SetAlpha, so a derived bar adds its own
 * sprite to the same fade. The fill's width is worked out from the scale read in Init, so Init has
 * to run before SetValue has any width to work with.
 */
#include "game/ui/health_bars.h"

#include "game/ui/facing.h"
#include "platform/core/time.h"

namespace bf {

void SimpleIndicator::Init() {
    inited = true;
}

Routine SimpleIndicator::cr_Show() {
    float time = 0;
    while (time < anim_time) {
        // The wait comes first, so the first alpha written is one frame into the fade: with
        // anim_time 0.5 and a frame of 0.1 s it is 0.2.
        co_await NextFrame();
        time += Time::deltaTime;
        SetAlpha(time / anim_time);
    }
}

Routine SimpleIndicator::cr_Hide() {
    float time = anim_time;
    while (time > 0) {
        co_await NextFrame();
        time -= Time::deltaTime;
        SetAlpha(time / anim_time);
    }
}

void SimpleIndicator::Show() {
    StartCoroutine(cr_Show());
}
void SimpleIndicator::Hide() {
    StartCoroutine(cr_Hide());
}

void SimpleIndicator::Update() {
    FaceCameraAboutVertical(*transform(), 0);
}

void SimpleIndicator::SetAlpha(float a) {
    if (sr_back) sr_back->color = Color{1, 1, 1, a};
}

void SimpleIndicator::Bind(TypeBuilder<SimpleIndicator>& t) {
    t.base<Behaviour>()
        .field("sr_back", &SimpleIndicator::sr_back)
        .field("anim_time", &SimpleIndicator::anim_time)
        .field("inited", &SimpleIndicator::inited)
        .method("Init", &SimpleIndicator::Init)
        .method("Show", &SimpleIndicator::Show)
        .method("Hide", &SimpleIndicator::Hide)
        .routine("cr_Show", &SimpleIndicator::cr_Show)
        .routine("cr_Hide", &SimpleIndicator::cr_Hide);
}

void HealthIndicator::Init() {
    // A repeated Init would read a width already scaled by SetValue as the full one: after
    // SetValue(0.5) the base would be halved.
    if (inited) return;
    if (sr_fill) {
        fill_trans = sr_fill->transform();
        base_x_scale = fill_trans->localScale.x;
        x_scale = base_x_scale;
    }
    inited = true;
}

// The fades themselves are the base's; the fill joins them through SetAlpha.
Routine HealthIndicator::cr_Show() {
    return SimpleIndicator::cr_Show();
}
Routine HealthIndicator::cr_Hide() {
    return SimpleIndicator::cr_Hide();
}

float HealthIndicator::value() const {
    // A base of 0, as it is before Init, reads as 0 instead of dividing by zero.
    return base_x_scale != 0 ? x_scale / base_x_scale : 0;
}

void HealthIndicator::SetValue(float v) {
    // With a base of 0.8 and v of 0.25 the width becomes 0.2, and value() gives 0.25 back.
    x_scale = base_x_scale * v;
    // Before Init there is no fill to scale.
    if (fill_trans) fill_trans->localScale = Vector3{x_scale, tmp_vect.y, tmp_vect.z};
}

void HealthIndicator::SetAlpha(float a) {
    SimpleIndicator::SetAlpha(a);
    if (sr_fill) sr_fill->color = Color{1, 1, 1, a};
}

void HealthIndicator::Bind(TypeBuilder<HealthIndicator>& t) {
    t.base<SimpleIndicator>()
        .field("sr_fill", &HealthIndicator::sr_fill)
        .field("fill_trans", &HealthIndicator::fill_trans)
        .field("base_x_scale", &HealthIndicator::base_x_scale)
        .field("x_scale", &HealthIndicator::x_scale)
        .field("tmp_vect", &HealthIndicator::tmp_vect)
        .method("SetValue", &HealthIndicator::SetValue)
        .getter("value", &HealthIndicator::value);
}

}  // namespace bf
