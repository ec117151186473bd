/*
 * Moves the object to the point nearest the main camera, in x and z, on a grid laid from its
 * starting position.
 */
#include "game/ui/stay_near_camera.h"

#include <cmath>

#include "platform/ui/camera.h"

namespace bf {

void StayNearCamera::Start() {
    origin_ = transform()->position();
}

void StayNearCamera::LateUpdate() {
    const Camera* cam = Camera::main();
    if (!cam || !(period > 0)) return;
    const Vector3 eye = cam->transform()->position();
    // With period 40 and origin 10, a camera at 75 gives round(65 / 40) = 2, so the object goes to
    // 90.
    auto snap = [this](float at, float from) { return from + std::round((at - from) / period) * period; };
    const Vector3 here = transform()->position();
    const Vector3 there{snap(eye.x, origin_.x), here.y, snap(eye.z, origin_.z)};
    if (there != here) transform()->SetPosition(there);
}

void StayNearCamera::Bind(TypeBuilder<StayNearCamera>& t) {
    t.base<Behaviour>().field("period", &StayNearCamera::period);
}

}  // namespace bf
