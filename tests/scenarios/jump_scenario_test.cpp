// Jumps in the real level: they land back in the surface band at any frame rate, so they can be
// repeated at the surface; the splash on re-entry; what a refused press says.
#include <cmath>
#include <ostream>
#include <string>

#include "game/creatures/object_pool.h"
#include "game/player/player_controller.h"
#include "game/ui/popups.h"
#include "platform/core/automation.h"
#include "platform/core/time.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

struct RateCase {
    const char* name;
    int fps;
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
};

class LandingJumps : public LevelScenario, public ::testing::WithParamInterface<RateCase> {
protected:
    void Seconds(double s) {
        const int n = static_cast<int>(std::llround(s * GetParam().fps));
        for (int i = 0; i < n; ++i) {
            world->Frame(1.0 / GetParam().fps);
            peak = std::max(peak, Player().position().y);
        }
    }
    // Where the curves take the dolphin over a whole jump, integrated finely here, apart from
    // the game's own grid.
    Vector3 DesignedLeap(const Vector3& startEuler) {
        const TransformCurves& c = *Player().jump_curves;
        const int steps = 20000;
        Vector3 sum{0, 0, 0};
        for (int i = 0; i < steps; ++i)
            sum += c.WorldVelocity((i + 0.5f) / steps, startEuler) * (c.Time() / steps);
        return sum;
    }
    float peak = -1000;
};

TEST_P(LandingJumps, ThreeJumpsInARowFromTheSurfaceEachLandInTheSurfaceBand) {
    PlayerController& p = Player();
    const float surface = p.water_level;
    ASSERT_EQ(p.position().y, surface) << "the dolphin starts at the surface";
    const Vector3 leap = DesignedLeap(p.transform()->eulerAngles());
    for (int jump = 1; jump <= 3; ++jump) {
        SCOPED_TRACE(testing::Message() << "jump " << jump);
        const Vector3 from = p.position();
        const int energy = p.Stats()->GetCurrentValue(StatType::energy);
        std::string why;
        ASSERT_TRUE(Automation::Press()(Find("HUD/Jump"), why)) << why;
        EXPECT_EQ(p.Stats()->GetCurrentValue(StatType::energy), energy - p.jump_energy_price);
        peak = -1000;
        Seconds(1.7);  // the jump and the button's cooldown
        EXPECT_FALSE(p.jumping);
        EXPECT_GT(peak, surface + 1) << "the leap clears the water";
        const Vector3 to = p.position();
        EXPECT_GE(to.y, surface - 0.5f);
        EXPECT_LE(to.y, surface);
        // The same path at any frame rate: the one the curves describe.
        EXPECT_NEAR(to.x - from.x, leap.x, 2e-3);
        EXPECT_NEAR(to.y - from.y, leap.y, 2e-3);
        EXPECT_NEAR(to.z - from.z, leap.z, 2e-3);
        EXPECT_EQ(Count("sound", "clip", "splash"), static_cast<size_t>(jump)) << "one splash per re-entry";
    }
    EXPECT_FALSE(Find("HUD/LoseScreen").activeSelf());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LandingJumps,
                         ::testing::Values(RateCase{"At30Fps", 30}, RateCase{"At60Fps", 60},
                                           RateCase{"At144Fps", 144}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct RefusalCase {
    const char* name;
    float height;  // relative to the water level
    const char* hint;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedJumps : public LevelScenario, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedJumps, ARefusedJumpSaysWhyOnTheMessageLine) {
    PlayerController& p = Player();
    Run(0.5);
    Vector3 at = p.position();
    at.y = p.water_level + GetParam().height;
    p.transform()->SetPosition(at);
    // Pressed at once: the next physics step would bring a dolphin above the water back down.
    std::string why;
    ASSERT_TRUE(Automation::Press()(Find("HUD/Jump"), why)) << why;
    Frames(1);
    EXPECT_FALSE(p.jumping);
    EXPECT_EQ(p.Stats()->GetCurrentValue(StatType::energy), 100);
    EXPECT_TRUE(Find("HUD/Message").activeSelf());
    EXPECT_EQ(Find("HUD/Message/Text").GetComponent<Text>()->text(), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedJumps,
                         ::testing::Values(RefusalCase{"TooDeep", -3, "Too deep: swim up to jump"},
                                           RefusalCase{"InTheAir", 1, "In the air: jump from the water"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(LevelScenario, AFloatingTextFadesOverItsLastSecond) {
    GameObject* text = MonoPull::Instance->Pop("Popup");
    ASSERT_TRUE(text);
    auto* popup = text->GetComponent<InGamePopup>();
    popup->Show(Player().position(), Color{1, 0, 0, 1}, "-5", 3);
    Run(2.5);
    EXPECT_NEAR(popup->text->color.a, 0.5f, 0.02f) << "half way through a fade of one second";
}

}  // namespace
}  // namespace bf::test
