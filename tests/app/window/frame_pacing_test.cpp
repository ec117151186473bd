// How often the window's frames come: held to the cap, and a few a second while the game is paused.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/app/window/platform_fixture.h"

namespace bf {
namespace {

using FramePacing = test::WindowPlatform;

TEST_F(FramePacing, PausedFramesComeAFewTimesASecond) {
    ASSERT_TRUE(world.LoadSceneNow("sandbox"));
    platform->FrameTime(1.0 / 60);  // the first frame has nothing to wait for
    double running = 0;
    for (int i = 0; i < 3; ++i)
        running += platform->FrameTime(1.0 / 60);
    EXPECT_GE(running, 3 / 60.0 * 0.95) << "held to the default cap of 60";

    Time::timeScale = 0;
    double paused = 0;
    for (int i = 0; i < 3; ++i)
        paused += platform->FrameTime(1.0 / 60);
    EXPECT_GE(paused, 3 / 15.0 * 0.95) << "a paused game draws 15 frames a second";

    Time::timeScale = 1;
    platform->FrameTime(1.0 / 60);
    const double resumed = platform->FrameTime(1.0 / 60);
    EXPECT_LT(resumed, 1 / 15.0 * 0.9) << "back at the full rate once the game runs again";
}

}  // namespace
}  // namespace bf
