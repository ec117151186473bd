// The engine's one random source. Seeded by --seed, so a headless run repeats exactly.
#pragma once
#include <cstdint>

#include "platform/core/math.h"

namespace bf {

class Random {
public:
    static void InitState(uint64_t seed);
    // [0, 1], both ends included.
    static float value();
    // [a, b], both ends included (a and b may come in either order).
    static float Range(float a, float b);
    // [a, b): b is excluded; a when a == b.
    static int Range(int a, int b);
    // A point inside the circle of radius 1.
    static Vector2 insideUnitCircle();
    // A point on the sphere of radius 1.
    static Vector3 onUnitSphere();
    static Vector3 insideUnitSphere();
    static uint64_t NextBits();
};

}  // namespace bf
