/*
 * Defines the single clock shared by the whole process; Reset repeats the starting values given
 * here, so a change to one list has to be made in the other.
 */
#include "platform/core/time.h"

namespace bf {

float Time::deltaTime = 0.0f;
float Time::unscaledDeltaTime = 0.0f;
float Time::fixedDeltaTime = 0.02f;
float Time::timeScale = 1.0f;
float Time::time = 0.0f;
float Time::unscaledTime = 0.0f;
float Time::fixedTime = 0.0f;
int64_t Time::frameCount = 0;
double Time::timeAsDouble = 0.0;
double Time::unscaledTimeAsDouble = 0.0;

void Time::Reset() {
    deltaTime = unscaledDeltaTime = 0.0f;
    fixedDeltaTime = 0.02f;
    timeScale = 1.0f;
    time = unscaledTime = fixedTime = 0.0f;
    frameCount = 0;
    timeAsDouble = unscaledTimeAsDouble = 0.0;
}

}  // namespace bf
