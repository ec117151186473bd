// One of the four stat bars on the screen: its fill shows the stat's share of its maximum, and a
// warning animation runs while the stat is in trouble.
#pragma once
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

    float Value() const { return value; }
    void SetValue(float v);
    bool Panic() const { return panic; }
    // Only a change reaches the animation, so the warning does not restart on every tick.
    void SetPanic(bool p);

    static void Bind(TypeBuilder<Indicator>& t);
};

}  // namespace bf
