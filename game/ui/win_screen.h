// The screen of a completed mission: pauses the level, plays the reward sound and its entry
// animation, during which it counts the reward up from 0 on real time (the level is paused). It
// only shows the reward; the level controller pays it. Its buttons lead on through the level
// controller (next mission, restart, menu).
#pragma once
#include <cstdint>

#include "platform/animation/animator.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace bf {

class WinScreen : public Behaviour {
public:
    Ref<Text> money;
    Ref<Animator> anim;
    // Seconds the count-up takes.
    float money_anim_time = 1;
    int32_t reward = 0;

    static constexpr const char* kEntryState = "WinScreen";

    void Show(int32_t value);
    // Called by the entry animation when the sum is to appear.
    void AE_ShowMoney();
    Routine cr_MoneyTick();

    static void Bind(TypeBuilder<WinScreen>& t);
};

// What the count-up shows `t` seconds of real time into `length`: truncated toward zero, the whole
// reward once the time is up.
int32_t MoneyShownAt(float t, float length, int32_t reward);

}  // namespace bf
