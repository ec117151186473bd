// The debug lines as data: queued while the developer switch is on, kept for their frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/debug_draw.h"

namespace bf {
namespace {

// Fixture for the queue of debug lines. The clock, the queue and the current world are reached
// through static calls, so each test resets the first two and installs its own world.
class DebugLines : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        DebugDraw::Reset();
        World::SetCurrent(&world);
    }
    void TearDown() override {
        DebugDraw::Reset();
        // Withdrawn here because `world` is destroyed with the fixture, right after TearDown.
        World::SetCurrent(nullptr);
    }
    static std::vector<DebugLine> Lines() {
        // Copied into a vector so that the tests can compare the whole list, order included, with
        // one ==.
        auto l = DebugDraw::Lines();
        return {l.begin(), l.end()};
    }
    World world;
};

TEST_F(DebugLines, OffTheyAreNotQueued) {
    DebugDraw::DrawLine({0, 0, 0}, {1, 0, 0}, Color::Red());
    EXPECT_TRUE(Lines().empty());
    // Switching on after the draw tells a line dropped when drawn from one queued and merely
    // hidden.
    DebugDraw::enabled = true;
    EXPECT_TRUE(Lines().empty()) << "switching on brings back nothing drawn while it was off";
}

TEST_F(DebugLines, TheyAreKeptInOrderForTheFrameTheyWereDrawnIn) {
    DebugDraw::enabled = true;
    world.Frame(1.0 / 60);
    DebugDraw::DrawLine({1, 2, 3}, {4, 5, 6}, Color::Green());
    DebugDraw::DrawLine({-1, 0, 0}, {0, 0, 7}, Color{0.5f, 0.25f, 1, 0.75f});
    const std::vector<DebugLine> expected{{{1, 2, 3}, {4, 5, 6}, Color::Green()},
                                          {{-1, 0, 0}, {0, 0, 7}, Color{0.5f, 0.25f, 1, 0.75f}}};
    EXPECT_EQ(Lines(), expected);
    // Starting the next frame is what drops the lines; no test code clears them.
    world.Frame(1.0 / 60);
    EXPECT_TRUE(Lines().empty()) << "a new frame starts without them";
    DebugDraw::DrawLine({9, 9, 9}, {8, 8, 8}, Color::Yellow());
    EXPECT_EQ(Lines(), (std::vector<DebugLine>{{{9, 9, 9}, {8, 8, 8}, Color::Yellow()}}));
}

TEST_F(DebugLines, SwitchingOffHidesTheFramesLinesAndResetForgetsThem) {
    DebugDraw::enabled = true;
    DebugDraw::DrawLine({0, 0, 0}, {1, 1, 1}, Color::White());
    DebugDraw::enabled = false;
    EXPECT_TRUE(Lines().empty());
    DebugDraw::Reset();
    EXPECT_FALSE(DebugDraw::enabled);
    // Back on, since while off an empty list would prove nothing about Reset.
    DebugDraw::enabled = true;
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace bf
