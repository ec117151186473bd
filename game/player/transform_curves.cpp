#include "game/player/transform_curves.h"

namespace bf {

Vector3 TransformCurves::GetPosition(float t) const {
    return {position_x.Evaluate(t), position_y.Evaluate(t), position_z.Evaluate(t)};
}

Vector3 TransformCurves::GetRotation(float t) const {
    return {rotation_x.Evaluate(t), rotation_y.Evaluate(t), rotation_z.Evaluate(t)};
}

void TransformCurves::Bind(TypeBuilder<TransformCurves>& t) {
    t.base<Behaviour>()
        .field("time", &TransformCurves::time)
        .field("position_x", &TransformCurves::position_x)
        .field("position_y", &TransformCurves::position_y)
        .field("position_z", &TransformCurves::position_z)
        .field("rotation_x", &TransformCurves::rotation_x)
        .field("rotation_y", &TransformCurves::rotation_y)
        .field("rotation_z", &TransformCurves::rotation_z);
}

}  // namespace bf
