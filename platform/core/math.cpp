/*
 * Works out vector, colour and rotation arithmetic from the arguments alone, with no state kept
 * between calls. Vectors too short to have a direction normalise to zero, and the rotation
 * builders that take directions test for that and fall back to the identity. Blended rotations are
 * renormalised, so rounding does not build up when a result is fed back in frame after frame.
 */
#include "platform/core/math.h"

namespace bf {

Color Lerp(const Color& a, const Color& b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace Mathf {
float Repeat360(float d) {
    // fmod keeps the sign of d: 725 gives 5, while -90 stays -90 and needs the turn added to
    // become 270.
    float r = std::fmod(d, 360.0f);
    if (r < 0) r += 360.0f;
    // fmod of a tiny negative number plus 360 can round to exactly 360.
    if (r >= 360.0f) r = 0.0f;
    return r + 0.0f;  // no negative zero
}
// Takes the shorter way round: from 350 to 10 the wrapped difference is 20; from 10 to 350 it is
// 340, which becomes -20. Exactly half a turn stays +180.
float DeltaAngle(float current, float target) {
    float d = Repeat360(target - current);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
}  // namespace Mathf

float Magnitude(const Vector3& v) {
    return std::sqrt(SqrMagnitude(v));
}
float SqrMagnitude(const Vector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
float Distance(const Vector3& a, const Vector3& b) {
    return Magnitude(a - b);
}
Vector3 Normalized(const Vector3& v) {
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : Vector3{0, 0, 0};
}
float Dot(const Vector3& a, const Vector3& b) {
    return glm::dot(a, b);
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return glm::cross(a, b);
}
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}
Vector3 MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta) {
    Vector3 d = target - cur;
    float m = Magnitude(d);
    // Returning the target itself avoids overshoot and rounding error on arrival. The test for
    // zero matters when maxDelta is negative, where the division below would be 0/0.
    if (m <= maxDelta || m == 0.0f) return target;
    return cur + d / m * maxDelta;
}
Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float m = Magnitude(v);
    return m > maxLength && m > 0 ? v / m * maxLength : v;
}
float Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN.
    float c = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}
float Magnitude(const Vector2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
Vector2 Normalized(const Vector2& v) {
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : Vector2{0, 0};
}

namespace Quat {
Quaternion AngleAxis(float degrees, const Vector3& axis) {
    Vector3 n = Normalized(axis);
    if (SqrMagnitude(n) == 0.0f) return identity;
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}

Quaternion Euler(const Vector3& d) {
    // The axes are of length one already: normalising them changes nothing.
    return glm::angleAxis(d.y * Mathf::Deg2Rad, Vec3::up) * glm::angleAxis(d.x * Mathf::Deg2Rad, Vec3::right) *
           glm::angleAxis(d.z * Mathf::Deg2Rad, Vec3::forward);
}

Vector3 ToEuler(const Quaternion& qIn) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // glm is column-major: m[col][row]. For R = Ry*Rx*Rz: R12 = -sin(x), R10 = cos(x) sin(z),
    // R11 = cos(x) cos(z), R02 = sin(y) cos(x), R22 = cos(y) cos(x).
    float r12 = m[2][1];
    // asin reads x within -90..90 only, so Euler (100, 0, 0) comes back as (80, 180, 180): the
    // same rotation in other numbers.
    float x = std::asin(Mathf::Clamp(-r12, -1.0f, 1.0f));
    float y, z;
    // Both atan2 calls rely on a common factor cos(x); near 90 degrees it vanishes and leaves only
    // rounding noise.
    if (std::fabs(r12) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: roll folds into yaw.
        z = 0.0f;
        // With z taken as 0, R20 is -sin(y) and R00 is cos(y).
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Mathf::Repeat360(x * Mathf::Rad2Deg), Mathf::Repeat360(y * Mathf::Rad2Deg),
            Mathf::Repeat360(z * Mathf::Rad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = Normalized(forward);
    if (SqrMagnitude(f) == 0.0f) return identity;
    Vector3 r = Cross(up, f);
    if (SqrMagnitude(r) < 1e-10f) {
        // Looking along the up axis: any right vector will do; keep world x when possible.
        r = Cross(std::fabs(f.z) < 0.9f ? Vec3::forward : Vec3::right, f);
    }
    r = Normalized(r);
    Vector3 u = Cross(f, r);
    glm::mat3 m(r, u, f);  // columns: local x, y, z in world space
    return glm::normalize(glm::quat_cast(m));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return glm::normalize(glm::slerp(a, b, Mathf::Clamp01(t)));
}
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // q and -q are the same rotation; flipping b when the dot product is negative blends along the
    // shorter arc.
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(Quaternion(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                                     a.z + (bb.z - a.z) * t));
}
// The dot product is the cosine of half the angle, hence the doubling: 0.7071 gives 90 degrees.
// Its sign is dropped because q and -q turn alike.
float Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return d > 1.0f - 1e-7f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The step is a fraction of the whole angle: 30 degrees allowed out of 90 gives a third. The
    // cap at 1 stops it at the target.
    return glm::normalize(glm::slerp(from, to, std::min(1.0f, maxDegrees / angle)));
}
Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = Normalized(from), b = Normalized(to);
    if (SqrMagnitude(a) == 0 || SqrMagnitude(b) == 0) return identity;
    float c = Dot(a, b);
    // For opposite vectors the formula below shrinks to a zero quaternion, so this makes a half
    // turn about an axis perpendicular to a, trying world x first and y when a lies along x.
    if (c < -0.999999f) {
        Vector3 axis = Cross(Vec3::right, a);
        if (SqrMagnitude(axis) < 1e-6f) axis = Cross(Vec3::up, a);
        return glm::angleAxis(Mathf::PI, Normalized(axis));
    }
    Vector3 axis = Cross(a, b);
    // (1 + cos, cross product) is the half-angle quaternion before scaling: at 90 degrees w and
    // the axis part are both 1, and normalising makes them 0.7071.
    return glm::normalize(Quaternion(1.0f + c, axis.x, axis.y, axis.z));
}
Quaternion Inverse(const Quaternion& q) {
    return glm::inverse(q);
}
}  // namespace Quat

}  // namespace bf
