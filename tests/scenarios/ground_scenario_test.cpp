// The island and the sea floor are solid for the swimming dolphin: it slides up the slopes and
// along the shoreline, and never ends a frame inside the ground, at any frame rate.
#include <cmath>
#include <ostream>
#include <string>

#include "game/player/player_controller.h"
#include "platform/core/project.h"
#include "platform/input/input.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

struct Approach {
    std::string name;
    Vector3 start;
    float yaw;    // 0 heads along +z, 90 along +x
    float dive;   // the height slider, -1 .. 1
    double fps;
};

void PrintTo(const Approach& a, std::ostream* os) {
    *os << a.name << " at " << a.fps << " fps";
}

std::string CaseName(const ::testing::TestParamInfo<Approach>& tc) {
    return tc.param.name + "At" + std::to_string(static_cast<int>(tc.param.fps)) + "fps";
}

class SolidGround : public LevelScenario, public ::testing::WithParamInterface<Approach> {
protected:
    // The ground as the physics shape has it (the triangles that are drawn), probed from above.
    // Runs `seconds` at the case's frame rate; after every frame the dolphin must be in the water
    // column over the ground. Returns the least height it kept over the ground.
    float SwimChecked(double seconds, double fps) {
        float least = 1e9f;
        const int frames = static_cast<int>(std::llround(seconds * fps));
        for (int i = 0; i < frames; ++i) {
            world->Frame(1.0 / fps);
            const Vector3 p = Player().position();
            const float over = p.y - GroundUnder(p);
            least = std::min(least, over);
            if (over < 0.5f || p.y > Player().water_level || p.y < -100.0f) {
                ADD_FAILURE() << "frame " << i << ": the dolphin at (" << p.x << ", " << p.y << ", " << p.z
                              << ") is " << over << " over the ground";
                break;
            }
        }
        return least;
    }
    float Radius(const Vector3& p) const { return std::hypot(p.x, p.z); }
};

TEST_P(SolidGround, SwimmingAtTheIslandEndsAtTheShoreNeverInsideIt) {
    const Approach& a = GetParam();
    Place(a.start, a.yaw);
    if (a.dive != 0) Player().heigth_slider->SetValue(a.dive);
    Input::SetScriptAxes(0, 1);
    SwimChecked(40, a.fps);
    const Vector3 end = Player().position();
    // It got to the island and stands off its beach: the ground under it is close under the water.
    EXPECT_LT(Radius(end), 160.0f);
    EXPECT_GT(GroundUnder(end), -3.0f) << "held off the island far out at sea";
    EXPECT_LT(GroundUnder(end), Player().water_level) << "on the beach";
}

INSTANTIATE_TEST_SUITE_P(
    FourSides, SolidGround,
    ::testing::Values(Approach{"FromTheSouthAtTheSurface", {0, 0, -230}, 0, 0, 60},
                      Approach{"FromTheNorthDiving", {0, -10, 230}, 180, -0.6f, 60},
                      Approach{"FromTheEastDeep", {230, -60, 0}, 270, 0, 60},
                      Approach{"FromTheWestDivingAslant", {-230, -5, 20}, 100, -0.3f, 60},
                      Approach{"FromTheSouthAtTheSurface", {0, 0, -230}, 0, 0, 30},
                      Approach{"FromTheEastDeep", {230, -60, 0}, 270, 0, 144},
                      Approach{"FromTheNorthDiving", {0, -10, 230}, 180, -0.6f, 144}),
    CaseName);

using VolcanoIslandGround = SolidGround;

TEST_F(VolcanoIslandGround, PlacedInsideTheSeaFloorItIsPutOnItAndSwimsUpTheSlope) {
    Place({0, -50, -170}, 0);
    const float floor = GroundUnder({0, 0, -170});
    ASSERT_GT(floor, -40.0f) << "the rock is where the case expects it";
    Frames(2);  // the first physics step falls in the second frame
    EXPECT_GE(Player().position().y, floor + 0.5f);
    EXPECT_LT(Player().position().y, floor + 2.0f) << "set on the ground, not thrown up";
    Player().heigth_slider->SetValue(-1);
    Input::SetScriptAxes(0, 1);
    SwimChecked(10, 60);
    // Diving all the way while swimming up the slope, it follows the ground upward.
    EXPECT_GT(Player().position().y, floor + 5.0f);
}

TEST_F(VolcanoIslandGround, AtTheShoreAnAslantSwimSlidesAlongTheBeach) {
    // Toward the island at 40 degrees off straight in.
    Place({0, 0, -200}, 40);
    Input::SetScriptAxes(0, 1);
    SwimChecked(25, 60);
    const Vector3 atShore = Player().position();
    ASSERT_LT(Radius(atShore), 160.0f) << "reached the shore";
    SwimChecked(5, 60);
    const Vector3 later = Player().position();
    EXPECT_GT(Distance(atShore, later), 5.0f) << "still moving, along the shore";
    EXPECT_LT(std::fabs(Radius(later) - Radius(atShore)), 6.0f) << "the beach keeps it out";
}

TEST_F(VolcanoIslandGround, PutOnTheBeachItIsWashedBackIntoTheWater) {
    Place({0, 0, -135}, 0);
    ASSERT_GT(GroundUnder({0, 0, -135}), 0.0f) << "dry beach there";
    Run(3);
    const Vector3 p = Player().position();
    EXPECT_GE(p.y - GroundUnder(p), 0.5f);
    EXPECT_LE(p.y, Player().water_level);
}

}  // namespace
}  // namespace bf::test
