// A jump follows the path its curves describe, whatever the frames it runs in: the dolphin lands
// at the same place at any frame rate and with uneven frames, and the path's offsets add up.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

class JumpRig : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        StaticData::Init();
        // A leap that also turns: up and forward, nose up then down, and a quarter turn right.
        curves->time = 1.2f;
        curves->position_y = AnimationCurve::EaseInOut(0, 9, 1, -9.5f);
        curves->position_z = AnimationCurve::Linear(0, 4, 1, 6);
        curves->rotation_x = AnimationCurve::Linear(0, -25, 1, 25);
        curves->rotation_y = AnimationCurve::Linear(0, 0, 1, 90);
    }
    // The whole leap, integrated finely here, apart from the game's own grid.
    Vector3 DesignedLeap(const Vector3& startEuler) const {
        const int steps = 20000;
        Vector3 sum{0, 0, 0};
        for (int i = 0; i < steps; ++i)
            sum += curves->WorldVelocity((i + 0.5f) / steps, startEuler) * (curves->Time() / steps);
        return sum;
    }
};

struct FrameCase {
    const char* name;
    std::vector<double> frames;  // repeated until the jump is over
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class JumpFrames : public JumpRig, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(JumpFrames, TheDolphinLandsWhereTheCurvesLeadAtAnyFrameRate) {
    player->Init();
    SetHeight(-1);
    player->transform()->SetEulerAngles({0, 45, 0});
    const Vector3 from = player->position();
    const Vector3 leap = DesignedLeap({0, 45, 0});
    player->Jump();
    ASSERT_TRUE(player->jumping);
    double elapsed = 0;
    for (size_t i = 0; elapsed < 1.5; ++i) {
        const double dt = GetParam().frames[i % GetParam().frames.size()];
        world.Frame(dt);
        elapsed += dt;
    }
    EXPECT_FALSE(player->jumping);
    const Vector3 to = player->position();
    EXPECT_NEAR(to.x - from.x, leap.x, 1e-3);
    EXPECT_NEAR(to.y - from.y, leap.y, 1e-3);
    EXPECT_NEAR(to.z - from.z, leap.z, 1e-3);
    EXPECT_NEAR(player->transform()->eulerAngles().y, 45, 1e-3) << "the turn of the jump is undone";
}

INSTANTIATE_TEST_SUITE_P(Frames, JumpFrames,
                         ::testing::Values(FrameCase{"At10Fps", {0.1}}, FrameCase{"At30Fps", {1.0 / 30}},
                                           FrameCase{"At144Fps", {1.0 / 144}},
                                           FrameCase{"Uneven", {0.004, 0.031, 0.017, 0.052}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(JumpRig, APathsStepsAddUpToItsWholeLeapExactly) {
    JumpPath whole(*curves, {0, 10, 0});
    const Vector3 leap = whole.Offset(curves->Time());
    JumpPath stepped(*curves, {0, 10, 0});
    Vector3 sum{0, 0, 0};
    Vector3 last{0, 0, 0};
    for (float t = 0.013f; t < curves->Time(); t += 0.013f) {
        const Vector3 at = stepped.Offset(t);
        sum += at - last;
        last = at;
    }
    EXPECT_EQ(stepped.Offset(curves->Time()), leap) << "whole cells sum the same in any steps";
    EXPECT_EQ(stepped.Offset(curves->Time() + 0.5f), leap) << "the path ends with the jump";
    EXPECT_EQ(stepped.Offset(0), Vector3(0, 0, 0)) << "asked again from the start";
    EXPECT_EQ(stepped.Offset(curves->Time()), leap);
    EXPECT_NEAR(Magnitude(sum + (leap - last) - leap), 0, 1e-4);
}

}  // namespace
}  // namespace bf
