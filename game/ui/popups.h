// Messages for the player: a line on the screen overlay that fades out (PopupInfo), pooled texts
// floating in the world (InGamePopup), the screen flash on damage (DamagePopup), and a scale that
// grows with the distance to a target (PopupScaler). All timing runs on game time, so a paused
// level freezes them.
#pragma once
#include <string>

#include "platform/animation/animator.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace bf {

class PopupInfo : public Behaviour {
public:
    Ref<Text> label;
    // Seconds fully visible, and also the length of the countdown that fades it afterwards.
    float show_time = 2;
    // The alpha during the countdown is the remaining time over this; must be above 0.
    float flash_time = 2;

    // Shows `text` opaque and starts the timing over, cutting short a message still shown.
    void Show(const std::string& text);
    Routine cr_Show();

    static void Bind(TypeBuilder<PopupInfo>& t);
};

class InGamePopup : public Behaviour {
public:
    Ref<TextMesh> text;
    // Lifetime when Show is given 0.
    float TTL = 1;
    // Rising, units per second.
    float speed = 1;
    float fade_time = 1;
    // Of the current showing.
    Color color = Color::White();
    float special_ttl = 0;

    // Places, colours and fills the text, then floats it for `ttl` seconds (0: TTL), facing the
    // camera, and gives itself back to the pool under "Popup".
    void Show(Vector3 point, Color col, const std::string& val, float ttl);
    Routine cr_Flash();

    static void Bind(TypeBuilder<InGamePopup>& t);
};

// Sits on the overlay's object together with its animator, so that the AE_Hide event at the end
// of the "Flash" state reaches it (assets/animators/damage_flash.json).
class DamagePopup : public Behaviour {
public:
    // The overlay flash; its "Flash" state ends in an AE_Hide event.
    Ref<Animator> anim;

    void Show();
    void AE_Hide();

    static void Bind(TypeBuilder<DamagePopup>& t);
};

class PopupScaler : public Behaviour {
public:
    float max_scale = 5;
    float min_scale = 1;
    // Squared; 10000 is 100 units.
    float max_range_sqr = 10000;
    Ref<Transform> target;
    Vector3 one{1, 1, 1};

    // Scale from min_scale at the target to max_scale at max_range_sqr and beyond, linear in the
    // squared distance. Nothing without a target.
    void Update() override;

    static void Bind(TypeBuilder<PopupScaler>& t);
};

// Marks a window object of the screens; it has no fields or behaviour of its own.
class InfoWindow : public Behaviour {
public:
    static void Bind(TypeBuilder<InfoWindow>& t);
};

}  // namespace bf
