// Tilts the dolphin's model with its climb: nose up while it rises, nose down while it dives, a
// little and smoothly. The climb is read from how the player's body really moved, so sliding up
// a slope tilts it as well. During a jump the jump's own curves pitch the body, and the tilt
// relaxes to level. Sits on the model, a child of the player.
#pragma once
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class PlayerController;

class DivePitch : public Behaviour {
public:
    Ref<PlayerController> player;  // null: the first one on this object or above it
    float max_angle = 18;          // degrees at the steepest climb or dive
    float tilt_time = 0.25f;       // seconds in which the tilt makes up most of a change

    // After the jump's routines moved the body this frame.
    void LateUpdate() override;

    static void Bind(TypeBuilder<DivePitch>& t);

private:
    bool started_ = false;
    Vector3 last_{0.0f};
    Vector3 velocity_{0.0f};  // smoothed: the body moves only in physics steps
    float pitch_ = 0;         // degrees, nose up positive
};

}  // namespace bf
