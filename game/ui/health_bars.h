// Bars standing over creatures in the world: a background sprite (SimpleIndicator) and a fill
// whose width is the remaining health (HealthIndicator). A bar turns about the vertical axis to
// face the camera and fades in on Show and out on Hide, on game time.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace bf {

class SimpleIndicator : public Behaviour {
public:
    Ref<SpriteRenderer> sr_back;
    // Seconds of each fade; must be above 0.
    float anim_time = 0.5f;
    bool inited = false;

    virtual void Init();
    virtual Routine cr_Show();
    virtual Routine cr_Hide();

    // Start this class's fade in or out; neither stops the other.
    void Show();
    void Hide();

    // Faces the camera: rotation (0, yaw, 0) with the forward axis toward it.
    void Update() override;

    static void Bind(TypeBuilder<SimpleIndicator>& t);

protected:
    // White with alpha `a` on every sprite of the bar.
    virtual void SetAlpha(float a);
};

class HealthIndicator : public SimpleIndicator {
public:
    Ref<SpriteRenderer> sr_fill;
    // Taken from sr_fill at Init.
    Ref<Transform> fill_trans;
    // The full-health width, from the first Init only.
    float base_x_scale = 0;
    float x_scale = 0;
    Vector3 tmp_vect{1, 1, 1};

    void Init() override;
    Routine cr_Show() override;
    Routine cr_Hide() override;

    // x_scale / base_x_scale.
    float value() const;
    // Fill scale becomes (base_x_scale * v, 1, 1); no clamping. Needs Init first.
    void SetValue(float v);

    static void Bind(TypeBuilder<HealthIndicator>& t);

protected:
    void SetAlpha(float a) override;
};

}  // namespace bf
