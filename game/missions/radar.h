// Finds the player's dolphin when it is created and keeps its placement; nothing reads it yet.
#pragma once
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class Radar : public Behaviour {
public:
    // The placement of the scene object named "Player", or null when the scene has none.
    Ref<Transform> pltr;

    void Awake() override;

    static void Bind(TypeBuilder<Radar>& t);
};

}  // namespace bf
