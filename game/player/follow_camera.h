// The player's camera: it rides behind and above the dolphin and trails it smoothly, turning with
// its heading only, so that the dolphin's own pitching and rolling (a jump) never tilt the view
// and the horizon stays level. It keeps clear of the ground and of the water plane: it is on the
// side of the surface where the dolphin's presentation is (under water below water_level - 0.5)
// and never close enough for the surface to cut its picture.
#pragma once
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class PlayerController;

class FollowCamera : public Behaviour {
public:
    Ref<PlayerController> target;
    float distance = 6.5f;      // behind the dolphin, along its heading
    float height = 2.4f;        // above the dolphin
    float look_height = 0.8f;   // the camera looks at this point above the dolphin
    float follow_time = 0.2f;   // seconds in which the camera makes up most of a lag along the level
    float rise_time = 0.15f;    // the same for height: a jump is followed a little later
    float turn_time = 0.25f;    // the same for the heading
    float ground_clearance = 1.2f;
    float water_clearance = 0.6f;
    float snap_distance = 25;  // a target moved farther within one frame is not trailed, but met

    // After the dolphin moved (its jump runs in routines, before this).
    void LateUpdate() override;

    static void Bind(TypeBuilder<FollowCamera>& t);

private:
    // Where the camera would be for a trailed point and heading, kept clear of ground and water.
    Vector3 Place(const Vector3& focus, float yaw, bool underWater) const;
    bool started_ = false;
    Vector3 focus_{0.0f};
    float yaw_ = 0;
    bool underWater_ = false;  // the side of the surface the camera keeps to
};

}  // namespace bf
