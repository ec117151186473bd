/*
 * Turns the water's y scale positive while the panel is enabled, switching the map camera on with
 * it, and puts the saved scale back on disable.
 */
#include "game/ui/map_box.h"

#include <cmath>

namespace bf {

void MapBox::OnEnable() {
    if (water) {
        Vector3 scale = water->localScale;
        // For a y scale of -1, -1 is saved and 1 is shown.
        water_sign = scale.y;
        scale.y = std::fabs(scale.y);
        water->localScale = scale;
    }
    if (map_camera) map_camera->SetActive(true);
}

void MapBox::OnDisable() {
    if (water) water->localScale.y = water_sign;
    if (map_camera) map_camera->SetActive(false);
}

void MapBox::Bind(TypeBuilder<MapBox>& t) {
    t.base<Behaviour>()
        .field("water", &MapBox::water)
        .field("map_camera", &MapBox::map_camera)
        .field("water_sign", &MapBox::water_sign);
}

}  // namespace bf
