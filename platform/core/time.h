// Game time as the game's rules read it: scaled and unscaled frame times, the fixed step,
// the global time scale. The clock itself runs in double precision; game code is handed floats.
#pragma once
#include <cstdint>

namespace bf {

class Time {
public:
    static float deltaTime;          // scaled frame time; the fixed step inside FixedUpdate
    static float unscaledDeltaTime;  // real frame time
    static float fixedDeltaTime;     // physics step length (0.02 s unless the project says otherwise)
    static float timeScale;          // 0 pauses game time
    static float time;               // scaled seconds since start
    static float unscaledTime;       // real seconds since start
    static float fixedTime;          // scaled time of the current fixed step
    static int64_t frameCount;       // frames begun since start

    // The double-precision clock behind the float views; waits compare against these.
    static double timeAsDouble;
    static double unscaledTimeAsDouble;

    // Back to the values at process start (tests call this between cases).
    static void Reset();
};

}  // namespace bf
