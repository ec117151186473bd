// The under-water look in the real level: the level starts above water, a dive half a unit below
// the surface turns the whole presentation over once, the surface turns it back once, and bobbing
// at the surface never does; every switch starts the other music track from its beginning.
#include <string>
#include <vector>

#include "game/player/player_controller.h"
#include "game/ui/camera_underwater.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class UnderwaterScenario : public LevelScenario {
protected:
    AudioSource& Music() { return *Find("Music").GetComponent<AudioSource>(); }
    Transform& Water() { return *Find("Water/Surface").transform(); }
    GameObject& Eye() { return Find("Camera"); }
    size_t MusicStarts() const { return Count("sound", "source", "Music"); }
    // Where a probe from above meets the sea's volume, as the spawner looks for the surface.
    float SurfaceProbe() {
        RaycastHit hit;
        if (!Physics::Raycast({20, 30, -250}, {0, -1, 0}, hit, 100, LayerMask::FromNames({"Water"}), true))
            return -1e9f;
        return hit.point.y;
    }
    // One frame with the dolphin held at each height, relative to its water level.
    void HoldAt(const std::vector<float>& depths) {
        for (float d : depths) {
            Place({0, Player().water_level + d, -262}, 180);
            Frames(1);
        }
    }
    // Every piece of the look agrees with one side of the surface. The under-water scenery is
    // active from the start until a switch first turns it off.
    void ExpectLook(bool under, bool switched = true) {
        SCOPED_TRACE(under ? "under water" : "above water");
        EXPECT_EQ(RenderSettings::fog, under);
        EXPECT_EQ(Water().localScale.y, under ? -1.0f : 1.0f);
        EXPECT_EQ(Eye().GetComponent<ScreenTint>()->enabled(), under);
        EXPECT_EQ(Eye().GetComponent<ScreenDistortion>()->enabled(), under);
        EXPECT_EQ(Find("UnderWaterLife").activeSelf(), under || !switched);
        EXPECT_NE(Find("SurfaceLife").activeSelf(), under);
    }
};

TEST_F(UnderwaterScenario, TheLevelStartsInTheAboveWaterLookWithItsOwnMusic) {
    Frames(30);
    ASSERT_GT(Player().position().y, Player().water_level - 0.5f) << "the dolphin starts at the surface";
    EXPECT_NEAR(SurfaceProbe(), Player().water_level, 0.02f)
        << "the sea's volume tops out at the water level";
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_EQ(Water().localScale, (Vector3{1, 1, 1}));
    EXPECT_FALSE(Eye().GetComponent<ScreenTint>()->enabled());
    EXPECT_FALSE(Eye().GetComponent<ScreenDistortion>()->enabled());
    EXPECT_TRUE(Find("SurfaceLife").activeSelf());
    EXPECT_TRUE(Find("UnderWaterLife").activeSelf()) << "active at the start, so that the switch finds it";
    EXPECT_EQ(MusicStarts(), 1u);
    EXPECT_EQ(Music().clip->name(), "music");
    EXPECT_FLOAT_EQ(Music().volume, 0.35f) << "the scene's volume until the first switch";
    EXPECT_TRUE(Music().isPlaying());
    const auto& look = *Eye().GetComponent<CameraUnderwater>();
    EXPECT_EQ(look.under_water_objects.size(), 1u);
    EXPECT_EQ(look.above_water_objects.size(), 1u);
}

TEST_F(UnderwaterScenario, DivingSwitchesEverythingOnceAndRisingSwitchesItBackOnce) {
    Frames(60);
    ASSERT_EQ(MusicStarts(), 1u);
    const float surface = SurfaceProbe();
    HoldAt({-0.6f});
    ExpectLook(true);
    EXPECT_EQ(MusicStarts(), 2u);
    EXPECT_EQ(Music().clip->name(), "underwater");
    EXPECT_FLOAT_EQ(Music().volume, 0.8f);
    EXPECT_LT(Music().time(), 0.02f) << "from its beginning";
    EXPECT_EQ(Eye().GetComponent<Animator>()->GetCurrentStateInfo().name, "ToUnderWater");
    Frames(1);
    EXPECT_EQ(SurfaceProbe(), surface) << "the surface turns over, the sea's volume stays";

    HoldAt(std::vector<float>(90, -0.6f));
    EXPECT_EQ(MusicStarts(), 2u) << "staying down switches nothing more";
    ExpectLook(true);
    EXPECT_GT(Music().time(), 1.4f);

    HoldAt({-0.4f});
    ExpectLook(false);
    EXPECT_EQ(MusicStarts(), 3u);
    EXPECT_EQ(Music().clip->name(), "music");
    EXPECT_FLOAT_EQ(Music().volume, 0.05f);
    EXPECT_LT(Music().time(), 0.02f) << "the surface track starts again from its beginning";
    EXPECT_EQ(Eye().GetComponent<Animator>()->GetCurrentStateInfo().name, "ToAboveWater");
    HoldAt(std::vector<float>(30, -0.4f));
    EXPECT_EQ(MusicStarts(), 3u);
}

TEST_F(UnderwaterScenario, BobbingAtTheSurfaceNeverSwitches) {
    std::vector<float> bob;
    for (int i = 0; i < 180; ++i)
        bob.push_back(-0.4f + 0.6f * static_cast<float>(i % 12) / 11.0f);  // -0.4 .. +0.2
    HoldAt(bob);
    EXPECT_EQ(MusicStarts(), 1u);
    ExpectLook(false, false);
    EXPECT_FLOAT_EQ(Music().volume, 0.35f);
}

TEST_F(UnderwaterScenario, AnUnderWaterObjectInactiveAtTheStartIsNeverShown) {
    GameObject& hidden = *world->CreateObject("LostWreck");
    hidden.tag = "UnderWater";
    hidden.SetActive(false);
    HoldAt({0, -0.6f, -2, -0.4f, -3});
    EXPECT_EQ(MusicStarts(), 4u) << "down, up and down again";
    EXPECT_FALSE(hidden.activeSelf());
    EXPECT_TRUE(Find("UnderWaterLife").activeSelf());
}

}  // namespace
}  // namespace bf::test
