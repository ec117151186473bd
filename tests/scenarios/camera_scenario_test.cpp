// The follow camera in the real level: it trails the dolphin, keeps the horizon level through a
// jump, and keeps off the water plane and out of the ground; the model pitches with the climb;
// the hurt and death clips play with the damage flash and the lose screen.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "game/player/follow_camera.h"
#include "game/player/player_controller.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

// Degrees in (-180, 180].
float Signed(float degrees) {
    return Mathf::DeltaAngle(0, degrees);
}

class CameraScenario : public LevelScenario {
protected:
    Transform& Eye() { return *Find("Camera").transform(); }
    FollowCamera& Follow() { return *Find("Camera").GetComponent<FollowCamera>(); }
    // What the camera did over some frames.
    struct Watch {
        float minPitch = 1e9f, maxPitch = -1e9f, maxRoll = 0;
        float nearestWater = 1e9f;     // |camera height - water level|
        float lowestOverGround = 1e9f;  // camera height over the ground under it
        float widestLook = 0;           // angle between the view and the dolphin
        float longestStep = 0;          // camera movement in one frame
        float dolphinPitch = 0;         // the dolphin's own largest pitch
        int wrongSide = 0;              // frames with the camera across the water from the dolphin
    };
    // Frames of 1/fps for `seconds`, or until `done` says so after a frame (that frame not counted).
    Watch Swim(double seconds, double fps, const std::function<bool()>& done = nullptr) {
        Watch w;
        Vector3 last = Eye().position();
        const int frames = static_cast<int>(std::llround(seconds * fps));
        const float water = Player().water_level;
        for (int i = 0; i < frames; ++i) {
            world->Frame(1.0 / fps);
            if (done && done()) break;
            const Vector3 eye = Eye().position(), body = Player().position();
            const Vector3 e = Eye().eulerAngles();
            w.minPitch = std::min(w.minPitch, Signed(e.x));
            w.maxPitch = std::max(w.maxPitch, Signed(e.x));
            w.maxRoll = std::max(w.maxRoll, std::fabs(Signed(e.z)));
            w.nearestWater = std::min(w.nearestWater, std::fabs(eye.y - water));
            w.lowestOverGround = std::min(w.lowestOverGround, eye.y - GroundUnder(eye));
            const Vector3 to = glm::normalize(body - eye);
            w.widestLook = std::max(
                w.widestLook, std::acos(std::clamp(glm::dot(to, Eye().forward()), -1.0f, 1.0f)) * Mathf::Rad2Deg);
            w.longestStep = std::max(w.longestStep, Distance(eye, last));
            w.dolphinPitch = std::max(w.dolphinPitch, std::fabs(Signed(Player().transform()->eulerAngles().x)));
            if ((eye.y < water) != (body.y < water - 0.5f)) ++w.wrongSide;
            last = eye;
        }
        return w;
    }
    float ModelPitch() { return -Signed(Find("Player/Model").transform()->localEulerAngles().x); }
};

class CameraAtFrameRate : public CameraScenario, public ::testing::WithParamInterface<double> {};

TEST_P(CameraAtFrameRate, AJumpLeavesTheHorizonLevelAndTheDolphinInView) {
    const double fps = GetParam();
    Place({0, 0, -260}, 180);  // open water, heading away from the island
    Swim(1, fps);
    const float resting = Signed(Eye().eulerAngles().x);
    EXPECT_GT(resting, 5.0f) << "looks down at the dolphin from behind";
    Player().Jump();
    // Through the jump until it comes down into the water (the view then follows it under).
    bool rose = false;
    const Watch w = Swim(3, fps, [&] {
        const float y = Player().position().y;
        rose = rose || y > 1.0f;
        return !Player().jumping || (rose && y < Player().water_level - 0.5f);
    });
    ASSERT_GT(w.dolphinPitch, 20.0f) << "the jump pitched the dolphin";
    EXPECT_LT(w.maxRoll, 0.01f);
    EXPECT_NEAR(w.minPitch, resting, 2.0f) << "the view does not pitch with the dolphin";
    EXPECT_NEAR(w.maxPitch, resting, 2.0f);
    EXPECT_LT(w.widestLook, 28.0f) << "the dolphin stays inside the picture's height";
    EXPECT_GE(w.nearestWater, Follow().water_clearance - 1e-3f);
}

TEST_P(CameraAtFrameRate, ItTrailsATurnSmoothlyAndCatchesUp) {
    const double fps = GetParam();
    Place({0, 0, -260}, 180);
    Swim(1, fps);
    Input::SetScriptAxes(1, 1);  // a full turn while swimming
    const Watch turning = Swim(2, fps);
    const float lag = Signed(Player().transform()->eulerAngles().y - Eye().eulerAngles().y);
    EXPECT_GT(lag, 5.0f) << "the camera swings behind the turn";
    EXPECT_LT(lag, 45.0f);
    EXPECT_LT(turning.longestStep, 1.0f) << "no jumps of the view";
    Input::SetScriptAxes(0, 0);
    Swim(2, fps);
    EXPECT_NEAR(Signed(Player().transform()->eulerAngles().y - Eye().eulerAngles().y), 0.0f, 0.5f);
    const Vector3 behind = Player().position() - Player().transform()->forward() * Follow().distance +
                           Vec3::up * Follow().height;
    EXPECT_LT(Distance(Eye().position(), behind), 0.2f) << "settled behind and above";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, CameraAtFrameRate, ::testing::Values(30.0, 60.0, 144.0),
                         [](const ::testing::TestParamInfo<double>& i) {
                             return "At" + std::to_string(static_cast<int>(i.param)) + "fps";
                         });

TEST_F(CameraScenario, DivingAndSurfacingItKeepsOffTheWaterOnTheDolphinsSide) {
    Place({0, 0, -260}, 180);
    Swim(1, 60);
    Player().heigth_slider->SetValue(-1);
    Input::SetScriptAxes(0, 0.5f);
    Watch w = Swim(3, 60);
    ASSERT_LT(Player().position().y, -5.0f);
    EXPECT_LT(Eye().position().y, Player().water_level) << "under water with the dolphin";
    Player().heigth_slider->SetValue(1);
    const Watch up = Swim(3, 60);
    ASSERT_GT(Player().position().y, -0.5f);
    EXPECT_GT(Eye().position().y, Player().water_level);
    for (const Watch& x : {w, up}) {
        EXPECT_GE(x.nearestWater, Follow().water_clearance - 1e-3f);
        EXPECT_EQ(x.wrongSide, 0);
        EXPECT_LT(x.maxRoll, 0.01f);
    }
}

TEST_F(CameraScenario, AlongTheSeaFloorAndIntoTheBeachItStaysOutOfTheGround) {
    Place({0, -60, -190}, 0);  // down on the slope, heading for the island
    Player().heigth_slider->SetValue(-1);
    Input::SetScriptAxes(0, 1);
    const Watch w = Swim(20, 60);
    EXPECT_LT(std::hypot(Player().position().x, Player().position().z), 160.0f) << "reached the shore";
    EXPECT_GE(w.lowestOverGround, Follow().ground_clearance - 1e-2f);
    EXPECT_GE(w.nearestWater, Follow().water_clearance - 1e-3f);
}

TEST_F(CameraScenario, TheDolphinPitchesALittleAsItDivesAndRises) {
    Place({0, -20, -260}, 180);
    Swim(1, 60);
    EXPECT_NEAR(ModelPitch(), 0.0f, 0.5f) << "level while it only swims on";
    Input::SetScriptAxes(0, 1);
    Player().heigth_slider->SetValue(-1);
    Swim(1, 60);
    EXPECT_LT(ModelPitch(), -8.0f) << "nose down in a dive";
    EXPECT_GE(ModelPitch(), -18.5f) << "a little only";
    Player().heigth_slider->SetValue(1);
    Swim(1, 60);
    EXPECT_GT(ModelPitch(), 8.0f) << "nose up while rising";
    Player().heigth_slider->SetValue(0);
    Swim(1.5, 60);
    EXPECT_NEAR(ModelPitch(), 0.0f, 1.0f);
}

TEST_F(CameraScenario, HurtPlaysWithTheDamageFlashAndDeathWithTheLoseScreen) {
    Run(0.5);
    EXPECT_EQ(Count("sound", "clip", "hurt"), 0u);
    Player().TakeDamege(5, nullptr);
    Run(0.1);
    EXPECT_TRUE(Find("HUD/DamageFlash").activeSelf());
    EXPECT_EQ(Count("sound", "clip", "hurt"), 1u);
    Run(0.2);
    Player().TakeDamege(5, nullptr);  // while the flash still shows: it runs on, and so does its sound
    Run(0.1);
    EXPECT_EQ(Count("sound", "clip", "hurt"), 1u);
    Run(0.5);
    ASSERT_FALSE(Find("HUD/DamageFlash").activeSelf());
    Player().TakeDamege(5, nullptr);
    Run(0.1);
    EXPECT_EQ(Count("sound", "clip", "hurt"), 2u);
    EXPECT_EQ(Count("sound", "clip", "death"), 0u);
    Player().TakeDamege(1000, nullptr);
    Run(0.1);
    EXPECT_TRUE(Find("HUD/LoseScreen").activeSelf());
    EXPECT_EQ(Count("sound", "clip", "death"), 1u);
}

}  // namespace
}  // namespace bf::test
