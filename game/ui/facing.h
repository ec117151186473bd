// Turning world-space HUD pieces toward the camera about the vertical axis only.
#pragma once
#include "platform/core/object.h"

namespace bf {

// Rotation becomes (0, yaw + extraYaw, 0), where yaw points the forward axis at the player's
// camera (the main camera when there is no player). With no camera, or the camera straight above or below,
// the rotation is kept.
void FaceCameraAboutVertical(Transform& t, float extraYaw);

}  // namespace bf
