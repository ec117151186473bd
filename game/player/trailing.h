// How followers (the camera, the model's tilt) make up a lag: the gap shrinks by a factor e every
// `tau` seconds, so the path is the same at any frame rate.
#pragma once
#include <cmath>

namespace bf {

// The share of the remaining gap to close in a frame of dt seconds; all of it when tau is 0.
inline float TrailShare(float dt, float tau) {
    return tau > 0 ? 1.0f - std::exp(-dt / tau) : 1.0f;
}

}  // namespace bf
