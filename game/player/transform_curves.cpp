/*
 * Turns the velocity and rotation curves into the displacement of a jump. JumpPath samples the
 * velocity in world axes and sums it cell by cell, keeping the finished cells' sum and the
 * velocity at their end for the next call. Offset adds the unfinished cell to its result without
 * storing it, so calls in between do not alter later results.
 */
#include "game/player/transform_curves.h"

#include <algorithm>
#include <cmath>

namespace bf {

Vector3 TransformCurves::GetPosition(float t) const {
    return {position_x.Evaluate(t), position_y.Evaluate(t), position_z.Evaluate(t)};
}

Vector3 TransformCurves::GetRotation(float t) const {
    return {rotation_x.Evaluate(t), rotation_y.Evaluate(t), rotation_z.Evaluate(t)};
}

Vector3 TransformCurves::WorldVelocity(float t, const Vector3& start) const {
    // The offset is added to the start angles before the rotation is built, so a start yaw of 90
    // and a curve value of 10 turn the velocity by a yaw of 100.
    return Quat::Euler(start + GetRotation(t)) * GetPosition(t);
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

// ---- JumpPath ----------------------------------------------------------------------------------

JumpPath::JumpPath(const TransformCurves& curves, const Vector3& startEuler)
    : curves_(curves), start_(startEuler), length_(std::max(0.0f, curves.Time())) {
    // Offset takes edge_ as the velocity at the left end of the next cell, so it must hold the
    // value at 0 before the first call.
    edge_ = Velocity(0);
}

Vector3 JumpPath::Velocity(float u) const {
    return curves_.WorldVelocity(u, start_);
}

Vector3 JumpPath::Simpson(float u0, float u1, const Vector3& v0, const Vector3& v1) const {
    const Vector3 mid = Velocity(0.5f * (u0 + u1));
    // Multiplying by length_ turns normalised time into seconds. One cell of a 2-second jump lasts
    // 2/64 = 0.03125 s, and a constant velocity v gives 6v * 0.03125 / 6.
    return (v0 + 4.0f * mid + v1) * ((u1 - u0) * length_ / 6.0f);
}

Vector3 JumpPath::Offset(float seconds) {
    // A jump of zero or negative time moves nothing, and the division below is never reached with
    // a zero length.
    if (!(length_ > 0)) return {0, 0, 0};
    const float u = std::clamp(seconds / length_, 0.0f, 1.0f);
    // At u = 0.5 the cell is 32. At u = 1 it is 64, one past the last cell's index, so all 64
    // cells are summed and no part is left over.
    const int cell = std::min(kCells, static_cast<int>(std::floor(u * kCells)));
    if (cell < done_) {  // back in time: sum again from the start
        done_ = 0;
        sum_ = {0, 0, 0};
        edge_ = Velocity(0);
    }
    while (done_ < cell) {
        const float u0 = static_cast<float>(done_) / kCells;
        const float u1 = static_cast<float>(done_ + 1) / kCells;
        const Vector3 v1 = Velocity(u1);
        sum_ += Simpson(u0, u1, edge_, v1);
        edge_ = v1;
        ++done_;
    }
    const float from = static_cast<float>(done_) / kCells;
    if (!(u > from)) return sum_;
    return sum_ + Simpson(from, u, edge_, Velocity(u));
}

}  // namespace bf
