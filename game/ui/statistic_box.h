// The dolphin's window: the player's level and the current values of the four stats as text
// lines, and the herd and breed areas, which lose their messages once something joins them.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class StatisticBox : public Behaviour {
public:
    Ref<Text> level;
    Ref<Text> health;
    Ref<Text> energy;
    Ref<Text> hunger;
    Ref<Text> water;
    // Grows in width as the herd grows; nothing shrinks it.
    Ref<RectTransform> herd_parent;
    // Width added to the herd area per member.
    float herd_width_base = 100;
    Ref<Text> message_herd;
    Ref<Text> message_breed;

    void Start() override { Show(); }
    // Refreshes the lines and opens the window.
    void Show();
    void AddToHerd();
    void AddToBreed();

    static void Bind(TypeBuilder<StatisticBox>& t);
};

}  // namespace bf
