/*
 * Show stores the reward and starts the entry animation; the animation calls AE_ShowMoney, which
 * starts the cr_MoneyTick coroutine, and that writes the sum from MoneyShownAt each frame until
 * the time is up.
 */
#include "game/ui/win_screen.h"

#include <string>

#include "game/flow/level_controller.h"
#include "game/ui/sound_player.h"
#include "platform/core/time.h"

namespace bf {

int32_t MoneyShownAt(float t, float length, int32_t reward) {
    // A length of 0 ends here too, so the division below never sees it.
    if (!(t < length)) return reward;
    // Half a second into a length of 1, a reward of 25 shows as 12.
    return static_cast<int32_t>(t / length * static_cast<float>(reward));
}

void WinScreen::Show(int32_t value) {
    if (MainConroller* level = MainConroller::Instance.get()) level->Pause();
    gameObject()->SetActive(true);
    if (Sounder* sounder = Sounder::Instance.get()) sounder->Play("event");
    reward = value;
    if (anim) anim->Play(kEntryState);
}

void WinScreen::AE_ShowMoney() {
    // A second call restarts the count instead of leaving two coroutines writing to one label.
    StopCoroutine("cr_MoneyTick");
    StartCoroutine("cr_MoneyTick");
}

Routine WinScreen::cr_MoneyTick() {
    float t = 0;
    while (true) {
        if (money) money->SetText(std::to_string(MoneyShownAt(t, money_anim_time, reward)));
        // Tested after the text is written, so the last pass shows the whole reward.
        if (!(t < money_anim_time)) co_return;
        t += Time::unscaledDeltaTime;
        co_await NextFrame();
    }
}

void WinScreen::Bind(TypeBuilder<WinScreen>& t) {
    t.base<Behaviour>()
        .field("money", &WinScreen::money)
        .field("anim", &WinScreen::anim)
        .field("money_anim_time", &WinScreen::money_anim_time)
        .field("reward", &WinScreen::reward)
        .method("Show", &WinScreen::Show)
        .method("AE_ShowMoney", &WinScreen::AE_ShowMoney)
        .routine("cr_MoneyTick", &WinScreen::cr_MoneyTick);
}

}  // namespace bf
