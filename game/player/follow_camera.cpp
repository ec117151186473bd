#include "game/player/follow_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/player/player_controller.h"
#include "game/player/trailing.h"
#include "platform/core/time.h"
#include "platform/physics/ground.h"

namespace bf {

namespace {

// The highest ground under any point of a segment, sampled about once a unit.
float HighestGroundAlong(const Vector3& a, const Vector3& b) {
    const int steps = std::clamp(static_cast<int>(Distance(a, b)), 1, 64);
    float highest = std::numeric_limits<float>::lowest();
    float height = 0;
    for (int i = 0; i <= steps; ++i) {
        const Vector3 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps));
        if (Physics::GroundHeightAt(p, height)) highest = std::max(highest, height);
    }
    return highest;
}

// Whether a segment passes under the ground anywhere, sampled about twice a unit; `at` is the
// share of the way from `a` at which it first does.
bool SegmentMeetsGround(const Vector3& a, const Vector3& b, float clearance, float& at) {
    const int steps = std::clamp(static_cast<int>(Distance(a, b) * 2.0f), 1, 128);
    float height = 0;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const Vector3 p = a + (b - a) * t;
        if (Physics::GroundHeightAt(p, height) && p.y < height + clearance) {
            at = static_cast<float>(i - 1) / static_cast<float>(steps);
            return true;
        }
    }
    return false;
}

}  // namespace

Vector3 FollowCamera::Place(const Vector3& focus, float yaw, bool underWater) const {
    const float water = target->water_level;
    const Vector3 heading = Quat::Euler(0, yaw, 0) * Vec3::forward;
    const Vector3 look = focus + Vec3::up * look_height;
    Vector3 eye = focus - heading * distance + Vec3::up * height;
    // Between the dolphin and the camera the ground may rise (a slope behind it): come in closer.
    if (float at = 1; SegmentMeetsGround(look, eye, 0.5f * ground_clearance, at))
        eye = look + (eye - look) * std::max(at, 0.15f);
    // Over the ground under the camera and the near side of its view.
    const float ground = HighestGroundAlong(eye, eye + heading);
    eye.y = std::max(eye.y, ground + ground_clearance);
    // Off the water plane, on the dolphin's side of it. Where the ground leaves no room under
    // the water, the camera stays above.
    if (underWater && ground + ground_clearance <= water - water_clearance)
        eye.y = std::min(eye.y, water - water_clearance);
    else
        eye.y = std::max(eye.y, water + water_clearance);
    return eye;
}

void FollowCamera::LateUpdate() {
    const PlayerController* player = target.get();
    if (!player) return;
    const Vector3 at = player->position();
    const float heading = player->transform()->eulerAngles().y;
    const float dt = Time::deltaTime;
    const bool underWater = at.y < player->water_level - 0.5f;
    if (!started_ || Distance(at, focus_) > snap_distance) {
        focus_ = at;
        yaw_ = heading;
        started_ = true;
    } else {
        const float along = TrailShare(dt, follow_time), up = TrailShare(dt, rise_time);
        focus_ = {focus_.x + (at.x - focus_.x) * along, focus_.y + (at.y - focus_.y) * up,
                  focus_.z + (at.z - focus_.z) * along};
        yaw_ = Mathf::Repeat360(yaw_ + Mathf::DeltaAngle(yaw_, heading) * TrailShare(dt, turn_time));
        // Through the surface the view cuts to the dolphin's height rather than trailing: a
        // trailing point high above it would turn the camera to look up from under the water.
        if (underWater != underWater_) focus_.y = at.y;
    }
    underWater_ = underWater;
    const Vector3 eye = Place(focus_, yaw_, underWater);
    Transform* t = transform();
    t->SetPosition(eye);
    // Only the heading and the height of the eye over the dolphin turn the view: never a roll.
    const Vector3 look = focus_ + Vec3::up * look_height - eye;
    if (glm::length(look) > 1e-4f) t->SetRotation(Quat::LookRotation(look, Vec3::up));
}

void FollowCamera::Bind(TypeBuilder<FollowCamera>& t) {
    t.base<Behaviour>()
        .field("target", &FollowCamera::target)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("look_height", &FollowCamera::look_height)
        .field("follow_time", &FollowCamera::follow_time)
        .field("rise_time", &FollowCamera::rise_time)
        .field("turn_time", &FollowCamera::turn_time)
        .field("ground_clearance", &FollowCamera::ground_clearance)
        .field("water_clearance", &FollowCamera::water_clearance)
        .field("snap_distance", &FollowCamera::snap_distance);
}

}  // namespace bf
