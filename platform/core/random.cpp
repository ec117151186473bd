/*
 * One global generator state feeds every draw, so each call shifts the results of all later ones,
 * and reseeding restarts the sequence for all callers. The shapes below map uniform draws so that
 * points spread evenly over area or volume.
 */
#include "platform/core/random.h"

#include <cmath>

namespace bf {

namespace {
// xoshiro256** seeded through splitmix64: fast, small and the same on every platform.
uint64_t g_state[4];

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
// `k` must be 1 to 63, as a shift by 64 is undefined.
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Seeds before main with a constant, so runs repeat until InitState gets another seed.
struct Init {
    Init() { Random::InitState(0x6272696e6566616cull); }
} g_init;
}  // namespace

void Random::InitState(uint64_t seed) {
    uint64_t x = seed;
    for (auto& s : g_state)
        s = SplitMix(x);
}

uint64_t Random::NextBits() {
    uint64_t* s = g_state;
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    // Saved before s[1] changes below; the order of these steps defines the sequence.
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

float Random::value() {
    // 24 random bits over 2^24 - 1 reach both 0 and 1 exactly.
    return static_cast<float>(NextBits() >> 40) / 16777215.0f;
}

float Random::Range(float a, float b) {
    return a + (b - a) * value();
}

// Includes `a` and excludes `b` in either direction: (0, 3) gives 0 to 2, (3, 0) gives 1 to 3.
int Random::Range(int a, int b) {
    if (a == b) return a;
    int lo = a < b ? a : b + 1;
    int hi = a < b ? b - 1 : a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return lo + static_cast<int>(NextBits() % span);
}

Vector2 Random::insideUnitCircle() {
    float angle = Range(0.0f, 2.0f * Mathf::PI);
    // Area grows with the radius squared, so a draw of 0.25 must land at 0.5.
    float r = std::sqrt(value());
    return {r * std::cos(angle), r * std::sin(angle)};
}

Vector3 Random::onUnitSphere() {
    float z = Range(-1.0f, 1.0f);
    float angle = Range(0.0f, 2.0f * Mathf::PI);
    // Equal steps in z cover equal sphere area; the max keeps rounding from giving sqrt a
    // negative.
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

Vector3 Random::insideUnitSphere() {
    return onUnitSphere() * std::cbrt(value());
}

}  // namespace bf
