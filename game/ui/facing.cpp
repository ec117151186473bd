#include "game/ui/facing.h"

#include <cmath>
#include <numbers>

#include "game/player/player_controller.h"
#include "platform/ui/ui.h"

namespace bf {

void FaceCameraAboutVertical(Transform& t, float extraYaw) {
    // The player's camera; scenes without a player (and tests) fall back to the main camera.
    Camera* cam = nullptr;
    if (PlayerController* player = PlayerController::Instance()) cam = player->camera.get();
    if (!cam) cam = Camera::main();
    if (!cam) return;
    Vector3 d = cam->transform()->position() - t.position();
    // The yaw of looking at the camera depends only on the horizontal offset; computing it from
    // that directly stays exact when the camera looks down steeply.
    if (d.x * d.x + d.z * d.z < 1e-12f) return;
    float yaw = std::atan2(d.x, d.z) * 180.0f / std::numbers::pi_v<float>;
    t.SetRotation(Quat::Euler(0, yaw + extraYaw, 0));
}

}  // namespace bf
