// An action button with a cooldown: after its click it takes no clicks for `time` seconds of
// game time while an overlay image shrinks from full to empty.
#pragma once
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace bf {

class CD_Button : public Behaviour {
public:
    Ref<Button> button;
    // Drawn over the button; its fill amount is the remaining share of the cooldown.
    Ref<Image> fill;
    float time = 0;

    void Init(float cd);
    // Bound in scene data to the button's own click.
    void StartCD();
    Routine cr_Timer();

    static void Bind(TypeBuilder<CD_Button>& t);
};

}  // namespace bf
