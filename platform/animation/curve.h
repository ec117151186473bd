// Keyframed float curves with Hermite tangents: designer data for motion shapes (jump arcs,
// fades) and the property tracks of animator states.
#pragma once
#include <vector>

#include "platform/core/serialize.h"

namespace bf {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys must have strictly increasing times (the constructor sorts them).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // The value at t; before the first key the first value, after the last key the last value.
    // An infinite tangent on either side of a segment holds the segment's first value (a step).
    float Evaluate(float t) const;

    // Adds a key, kept in time order; a key at an existing time replaces it.
    void AddKey(const Keyframe& key);
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    bool empty() const { return keys_.empty(); }
    float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
    float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // The value v from t0 to t1.
    static AnimationCurve Constant(float t0, float t1, float v);
    // From (t0, v0) to (t1, v1), starting and ending flat.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    bool operator==(const AnimationCurve& o) const;

private:
    std::vector<Keyframe> keys_;
};

// Curves in data files: an array of keys in increasing time, each [t, v], [t, v, in, out] or
// {"time", "value", "inTangent"?, "outTangent"?}. A key without tangents gets the slopes of the
// segments beside it, so keys given as [t, v] alone make a curve that runs straight between them.
template <>
struct Serializer<AnimationCurve> {
    static void Read(const Json& j, AnimationCurve& out, ReadContext& ctx);
    static Json Write(const AnimationCurve& c, WriteContext& ctx);
};

}  // namespace bf
