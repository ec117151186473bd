#include "game/player/dive_pitch.h"

#include <algorithm>
#include <cmath>

#include "game/player/player_controller.h"
#include "game/player/trailing.h"
#include "platform/core/time.h"

namespace bf {

namespace {
// A body moved farther than this within one frame was put somewhere, not swimming.
constexpr float kTeleport = 5.0f;
// Seconds over which the measured velocity is evened out across frames without a physics step.
constexpr float kVelocityTime = 0.1f;
}  // namespace

void DivePitch::LateUpdate() {
    PlayerController* body = player.get();
    if (!body) body = gameObject()->GetComponentInParent<PlayerController>();
    if (!body) return;
    const float dt = Time::deltaTime;
    const Vector3 at = body->position();
    if (!started_ || Distance(at, last_) > kTeleport) {
        started_ = true;
        last_ = at;
        velocity_ = Vector3{0.0f};
    }
    if (dt <= 0) return;
    velocity_ += ((at - last_) / dt - velocity_) * TrailShare(dt, kVelocityTime);
    last_ = at;
    float target = 0;
    if (!body->jumping) {
        // Against the forward speed, with a floor so that rising on the spot still tilts.
        const float ahead = std::max(std::hypot(velocity_.x, velocity_.z), 0.5f * body->base_speed);
        target = std::clamp(std::atan2(velocity_.y, std::max(ahead, 1e-3f)) * Mathf::Rad2Deg, -max_angle,
                            max_angle);
    }
    pitch_ += (target - pitch_) * TrailShare(dt, tilt_time);
    transform()->SetLocalEulerAngles({-pitch_, 0, 0});
}

void DivePitch::Bind(TypeBuilder<DivePitch>& t) {
    t.base<Behaviour>()
        .field("player", &DivePitch::player)
        .field("max_angle", &DivePitch::max_angle)
        .field("tilt_time", &DivePitch::tilt_time);
}

}  // namespace bf
