/*
 * Runs the timed messages and the distance scaling. A screen message and a floating text work
 * alike: Show fills in the text, activates the object and starts a routine that lowers the alpha
 * frame by frame and finally deactivates the object or returns it to the pool. The damage flash
 * leaves its timing to the animator, whose event calls AE_Hide. PopupScaler keeps no state between
 * frames and works out its scale afresh from the target's position in Update.
 */
#include "game/ui/popups.h"

#include <algorithm>
#include <cmath>

#include "game/creatures/object_pool.h"
#include "game/ui/facing.h"
#include "platform/core/time.h"

namespace bf {

// ---- PopupInfo ---------------------------------------------------------------------------------

void PopupInfo::Show(const std::string& text) {
    gameObject()->SetActive(true);
    // The routine of a message still showing would otherwise go on counting down and deactivate
    // the object under the new text.
    StopAllCoroutines();
    if (label) label->SetText(text);
    StartCoroutine(cr_Show());
}

Routine PopupInfo::cr_Show() {
    if (label) label->color = Color::White();
    // The wait below does not reduce t, so the countdown starts from the whole show_time. With
    // show_time and flash_time both 2 the text is opaque for 2 s and fades over 2 more; with
    // show_time 1 the fade would begin at about 0.5.
    float t = show_time;
    co_await WaitForSeconds(show_time);
    while (true) {
        if (!(t > 0)) {
            gameObject()->SetActive(false);
            co_return;
        }
        co_await NextFrame();
        t -= Time::deltaTime;
        if (label) label->color = Color{1, 1, 1, t / flash_time};
    }
}

void PopupInfo::Bind(TypeBuilder<PopupInfo>& t) {
    t.base<Behaviour>()
        .field("label", &PopupInfo::label)
        .field("show_time", &PopupInfo::show_time)
        .field("flash_time", &PopupInfo::flash_time)
        .method("Show", &PopupInfo::Show)
        .routine("cr_Show", &PopupInfo::cr_Show);
}

// ---- InGamePopup -------------------------------------------------------------------------------

void InGamePopup::Show(Vector3 point, Color col, const std::string& val, float ttl) {
    transform()->SetPosition(point);
    if (text) {
        text->color = col;
        text->text = val;
    }
    color = col;
    // Just 0 selects TTL; a negative ttl is kept and ends the showing at the routine's first step.
    special_ttl = ttl == 0 ? TTL : ttl;
    if (text) text->sortingOrder = 10;
    // Active before the routine starts: a showing without lifetime gives itself back at its
    // first step, and activating afterwards would leave a free pool copy standing in the world.
    gameObject()->SetActive(true);
    StartCoroutine(cr_Flash());
}

Routine InGamePopup::cr_Flash() {
    float t = 0;
    // Only red, green and blue are taken from here; the alpha given to Show is replaced by the
    // fade's own.
    const Color c = color;
    while (true) {
        if (!(t < special_ttl)) {
            // The pool deactivates the copy, which also ends this routine.
            if (MonoPull::Instance)
                MonoPull::Instance->Return(gameObject(), "Popup");
            else
                gameObject()->SetActive(false);
            co_return;
        }
        // Upright, reading correctly from the camera: the text's front faces away from it.
        FaceCameraAboutVertical(*transform(), 180);
        t += Time::deltaTime;
        transform()->Translate(Vector3{0, speed * Time::deltaTime, 0});
        float a = 1;
        // The fade fills the last fade_time seconds: with a lifetime of 3 and fade_time 1 the
        // alpha is 1 until t reaches 2, and 0.5 at 2.5. When fade_time is at least the lifetime,
        // the text fades from the start. A fade_time of 0 gets here once the lifetime is over and
        // gives 0.
        if (!(t < special_ttl - fade_time)) a = fade_time > 0 ? (special_ttl - t) / fade_time : 0;
        if (text) text->color = Color{c.r, c.g, c.b, a};
        co_await NextFrame();
    }
}

void InGamePopup::Bind(TypeBuilder<InGamePopup>& t) {
    t.base<Behaviour>()
        .field("text", &InGamePopup::text)
        .field("TTL", &InGamePopup::TTL)
        .field("speed", &InGamePopup::speed)
        .field("fade_time", &InGamePopup::fade_time)
        .field("color", &InGamePopup::color)
        .field("special_ttl", &InGamePopup::special_ttl)
        .routine("cr_Flash", &InGamePopup::cr_Flash);
}

// ---- DamagePopup -------------------------------------------------------------------------------

void DamagePopup::Show() {
    gameObject()->SetActive(true);
    if (anim) anim->Play("Flash");
}

void DamagePopup::AE_Hide() {
    gameObject()->SetActive(false);
}

void DamagePopup::Bind(TypeBuilder<DamagePopup>& t) {
    t.base<Behaviour>()
        .field("anim", &DamagePopup::anim)
        .method("Show", &DamagePopup::Show)
        .method("AE_Hide", &DamagePopup::AE_Hide);
}

// ---- PopupScaler -------------------------------------------------------------------------------

void PopupScaler::Update() {
    if (!target) return;
    Vector3 d = target->position() - transform()->position();
    // The squared distance is used as it is, without a root. With the defaults, a target 50 units
    // away gives 2500 / 10000 = 0.25 and a factor of 1 + 0.25 * 4 = 2.
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // A far limit of 0 would divide by zero: everything is then at or beyond it.
    const float factor =
        max_range_sqr > 0 ? min_scale + std::min(d2, max_range_sqr) / max_range_sqr * (max_scale - min_scale)
                          : max_scale;
    transform()->localScale = one * factor;
}

void PopupScaler::Bind(TypeBuilder<PopupScaler>& t) {
    t.base<Behaviour>()
        .field("max_scale", &PopupScaler::max_scale)
        .field("min_scale", &PopupScaler::min_scale)
        .field("max_range_sqr", &PopupScaler::max_range_sqr)
        .field("target", &PopupScaler::target)
        .field("one", &PopupScaler::one);
}

void InfoWindow::Bind(TypeBuilder<InfoWindow>& t) {
    t.base<Behaviour>();
}

}  // namespace bf
