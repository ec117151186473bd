/*
 * StartCD locks the button and shows a full overlay, then cr_Timer drains the overlay frame by
 * frame and undoes both.
 */
#include "game/player/cooldown_button.h"

#include "platform/core/time.h"

namespace bf {

void CD_Button::Init(float cd) {
    time = cd;
}

void CD_Button::StartCD() {
    if (button) button->interactable = false;
    if (fill) {
        fill->gameObject()->SetActive(true);
        fill->SetFillAmount(1);
    }
    StartCoroutine("cr_Timer");
}

Routine CD_Button::cr_Timer() {
    // Counts down a copy, so time stays whole as the divisor: 1.5 seconds left of 6 give a fill of
    // 0.25. A time of zero or less skips the loop and its division.
    float t = time;
    while (t > 0) {
        co_await NextFrame();
        t -= Time::deltaTime;
        if (fill) fill->SetFillAmount(t / time);
    }
    if (button) button->interactable = true;
    if (fill) fill->gameObject()->SetActive(false);
}

void CD_Button::Bind(TypeBuilder<CD_Button>& t) {
    t.base<Behaviour>()
        .field("button", &CD_Button::button)
        .field("fill", &CD_Button::fill)
        .field("time", &CD_Button::time)
        .method("Init", &CD_Button::Init)
        .method("StartCD", &CD_Button::StartCD)
        .routine("cr_Timer", &CD_Button::cr_Timer);
}

}  // namespace bf
