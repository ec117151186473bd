/*
 * Evaluates a piecewise cubic Hermite curve over time-sorted keys and converts such curves to and
 * from JSON. The constructor puts its keys in through AddKey, which keeps them ordered with one
 * key per time; Evaluate relies on that for its binary search and its division by the segment
 * length. Reading first collects raw keys whose tangents may be absent, then fills the gaps from
 * neighbouring slopes and hands the result to the constructor. Writing emits all four numbers of a
 * key, so tangents are not derived again on reading.
 */
#include "platform/animation/curve.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace bf {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    // Stability matters for duplicates: equal times keep their given order and AddKey overwrites,
    // so the last one wins. {1, 5} followed by {1, 7} leaves one key of value 7.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    for (const Keyframe& k : keys)
        AddKey(k);
}

void AnimationCurve::AddKey(const Keyframe& key) {
    // Finds the first key not earlier than the new one, which is either the key to replace or the
    // place to insert before.
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) {
        *it = key;
    } else {
        keys_.insert(it, key);
    }
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    // Written so that NaN lands on the first key rather than outside the array.
    if (!(t > keys_.front().time)) return keys_.front().value;
    // Also settles a one-key curve. Past this line t lies strictly between the first and last
    // times, so the search below has a key on both sides.
    if (t >= keys_.back().time) return keys_.back().value;
    // The upper bound makes a time exactly on a key start the segment leaving it. With keys at 0,
    // 1 and 2, t = 1 picks the segment from 1 to 2, so a step changes value at its own key.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                 [](float x, const Keyframe& k) { return x < k.time; });
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    // Must come before the polynomial, where an infinite tangent times a zero weight would give
    // NaN. A NaN tangent holds the value too.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    const float span = b.time - a.time;
    const float s = (t - a.time) / span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // The value weights h00 and h01 sum to 1. Tangents are slopes per unit of time while s runs
    // from 0 to 1, hence the factor span. From (0, 0) to (2, 4) with slopes 2, t = 1 gives
    // 0.125*2*2 + 0.5*4 - 0.125*2*2 = 2, on the straight line.
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero; the two keys then collapse into one holding v1.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Zero tangents leave only the value weights: going from 0 to 1, a quarter of the way in time
    // gives about 0.156.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

bool AnimationCurve::operator==(const AnimationCurve& o) const {
    // Passing both ends makes curves of different length unequal. Floats are compared exactly, so
    // a key containing NaN equals nothing, itself included.
    return std::equal(keys_.begin(), keys_.end(), o.keys_.begin(), o.keys_.end(),
                      [](const Keyframe& a, const Keyframe& b) {
                          return a.time == b.time && a.value == b.value && a.inTangent == b.inTangent &&
                                 a.outTangent == b.outTangent;
                      });
}

namespace {
// Optional tangents tell an omitted one from an explicit 0; the omitted ones can be filled only
// once the neighbouring keys are known.
struct ReadKey {
    float time = 0, value = 0;
    std::optional<float> in, out;
};

ReadKey ReadOneKey(const Json& k, ReadContext& ctx) {
    ReadKey r;
    if (k.is_array()) {
        if (k.size() != 2 && k.size() != 4)
            ctx.Fail("a key is [time, value] or [time, value, inTangent, outTangent], got " +
                     std::to_string(k.size()) + " numbers");
        r.time = serialize_detail::ReadFloat(k[0], ctx);
        r.value = serialize_detail::ReadFloat(k[1], ctx);
        if (k.size() == 4) {
            r.in = serialize_detail::ReadFloat(k[2], ctx);
            r.out = serialize_detail::ReadFloat(k[3], ctx);
        }
        return r;
    }
    if (!k.is_object()) ctx.Fail("a key is an array or an object, got " + serialize_detail::TypeOfJson(k));
    bool hasTime = false, hasValue = false;
    for (auto& [name, v] : k.items()) {
        if (name == "time") {
            r.time = serialize_detail::ReadFloat(v, ctx);
            hasTime = true;
        } else if (name == "value") {
            r.value = serialize_detail::ReadFloat(v, ctx);
            hasValue = true;
        } else if (name == "inTangent") {
            r.in = serialize_detail::ReadFloat(v, ctx);
        } else if (name == "outTangent") {
            r.out = serialize_detail::ReadFloat(v, ctx);
        } else {
            // Otherwise a misspelt tangent would pass for an omitted one and quietly get a derived
            // slope.
            ctx.Fail("unknown key \"" + name + "\" (a key has time, value, inTangent, outTangent)");
        }
    }
    if (!hasTime || !hasValue) ctx.Fail("a key needs both \"time\" and \"value\"");
    return r;
}
}  // namespace

void Serializer<AnimationCurve>::Read(const Json& j, AnimationCurve& out, ReadContext& ctx) {
    if (!j.is_array()) ctx.Fail("expected an array of keys, got " + serialize_detail::TypeOfJson(j));
    const std::string field = ctx.field;
    std::vector<ReadKey> read;
    read.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        ctx.field = field + "[" + std::to_string(i) + "]";
        read.push_back(ReadOneKey(j[i], ctx));
        // The negated comparison rejects NaN as well as equal times, so the slope divisor is never
        // zero and the constructor merges no keys.
        if (i > 0 && !(read[i].time > read[i - 1].time))
            ctx.Fail("key times must increase (" + std::to_string(read[i].time) + " after " +
                     std::to_string(read[i - 1].time) + ")");
    }
    ctx.field = field;
    auto slope = [&](size_t a, size_t b) {
        return (read[b].value - read[a].value) / (read[b].time - read[a].time);
    };
    std::vector<Keyframe> keys;
    keys.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const bool hasPrev = i > 0, hasNext = i + 1 < read.size();
        // End keys borrow the slope of their only segment, and a lone key gets 0. For [0,0],
        // [1,2], [3,2] the slopes are 2 and 0: the first key gets 2 and 2, the middle 2 in and 0
        // out, the last 0 and 0.
        const float before = hasPrev ? slope(i - 1, i) : (hasNext ? slope(i, i + 1) : 0.0f);
        const float after = hasNext ? slope(i, i + 1) : before;
        keys.push_back(
            {read[i].time, read[i].value, read[i].in.value_or(before), read[i].out.value_or(after)});
    }
    out = AnimationCurve(std::move(keys));
}

Json Serializer<AnimationCurve>::Write(const AnimationCurve& c, WriteContext&) {
    Json a = Json::array();
    for (const Keyframe& k : c.keys())
        a.push_back(Json::array({k.time, k.value, k.inTangent, k.outTangent}));
    return a;
}

}  // namespace bf
