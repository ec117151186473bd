// One of the four stat bars on the screen: its fill shows the stat's share of its maximum, its
// label the value in points, and a warning animation runs while the stat is in trouble (on the
// bar's frame and icon, so that it shows on an empty bar too).
#pragma once
#include <cstdint>

#include "platform/animation/animator.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class Indicator : public Behaviour {
public:
    Ref<Image> fill;
    // Driven by the boolean parameter "LOW".
    Ref<Animator> anim;
    float value = 0;
    bool panic = false;
    // Optional: the label that shows the stat's value as a number.
    Ref<Text> label;

    float Value() const { return value; }
    void SetValue(float v);
    bool Panic() const { return panic; }
    // Only a change reaches the animation, so the warning does not restart on every tick.
    void SetPanic(bool p);
    // The stat's value in points, beside the bar's share of its maximum.
    void ShowNumber(int32_t points);

    static void Bind(TypeBuilder<Indicator>& t);
};

}  // namespace bf
