// The map panel: while it is open the map camera draws the sea from above, and the water's
// surface faces up whatever the underwater look left it at (under water its y scale is -1, which
// would show the surface from below).
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class MapBox : public Behaviour {
public:
    Ref<Transform> water;
    Ref<GameObject> map_camera;
    // The water's y scale from before the map opened; put back when it closes.
    float water_sign = 1;

    void OnEnable() override;
    void OnDisable() override;

    static void Bind(TypeBuilder<MapBox>& t);
};

}  // namespace bf
