/*
 * Checks the component that changes the whole scene once the dolphin sinks past a depth just under
 * the surface: fog, water scale, tagged groups, screen effects, music and dive animation. The
 * fixture builds the scene around the camera and lets the camera go live last. The tests then move
 * the dolphin, run frames and compare the look with the side they expect. Switches are counted
 * indirectly, through the sound events recorded when the music starts. The dolphin is reached
 * through the static PlayerController::instance, which the fixture sets.
 */
#include "game/ui/camera_underwater.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/player/player_controller.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"

namespace bf {
namespace {

// An eighth of a second is exact in binary, so sums of frames carry no rounding: 12 frames make
// 1.5 s.
constexpr float kDt = 0.125f;
constexpr float kWater = 3.5f;  // the designer's water level, away from the default 0

// Silent clips of a few seconds at 1000 frames per second.
std::shared_ptr<AudioClip> Clip(const std::string& name) {
    // 8000 samples at 1000 a second last 8 s, longer than any test here keeps one track running,
    // so no reading of the play position meets the loop point.
    return AudioClip::Create(name, 1, 1000, std::vector<int16_t>(8000, 0));
}

// A dolphin that stays where the test puts it, the water, the level's music, the tagged groups
// and the camera with its dive animation and two screen effects.
class UnderwaterRig : public ::testing::Test {
protected:
    // Order matters: the resets and type registration come first, then the simulated audio device,
    // then the systems attached to the world, and the scene objects last.
    void SetUp() override {
        test::StartGameWorld(world);
        Audio::UseSimulatedDevice();
        Audio::Attach(world);
        Animation::Attach(world);
        RenderSettings::Reset();

        GameObject* dolphin = world.CreateObject("Dolphin");
        player = dolphin->AddComponent<PlayerController>();
        player->water_level = kWater;
        player->SetEnabled(false);  // only its height matters here
        PlayerController::instance = player;
        At(kWater);

        water = world.CreateObject("Water")->transform();
        water->localScale = {40, 1, 30};

        surface = Clip("surface_theme");
        deep = Clip("deep_theme");
        GameObject* m = world.CreateObject("Music");
        // The object stays inactive while its source is filled in, so the music starts at the
        // activation below with its clip, loop and volume already set. That start is the first
        // sound event in the trace.
        m->SetActive(false);
        music = m->AddComponent<AudioSource>();
        music->clip = surface;
        music->loop = true;
        music->volume = 0.35f;
        m->SetActive(true);

        shafts = Tagged("Shafts", "UnderWater", true);
        bubbles = Tagged("Bubbles", "UnderWater", true);
        // Shares the under-water tag but is inactive when the camera starts, so it must stay out
        // of the managed group.
        sunk = Tagged("Sunk", "UnderWater", false);
        gulls = Tagged("Gulls", "AboveWater", true);

        GameObject* cam = world.CreateObject("Camera");
        // Inactive until its fields are set, so that the camera component does not start with
        // empty references. By the time it is activated, the tagged objects it looks for exist.
        cam->SetActive(false);
        animator = cam->AddComponent<Animator>();
        std::string error;
        // The states have no transitions between them, so a dive state is entered because code
        // asks for it by name.
        animator->controller =
            AnimatorController::FromJson({{"defaultState", "AboveWater"},
                                          {"states",
                                           {{{"name", "AboveWater"}, {"length", 1.0}, {"loop", true}},
                                            {{"name", "ToUnderWater"}, {"length", 0.5}},
                                            {{"name", "ToAboveWater"}, {"length", 0.5}}}}},
                                         "rig_underwater", "animators/rig_underwater.json", &error);
        ASSERT_TRUE(animator->controller) << error;
        tint = cam->AddComponent<ScreenTint>();
        tint->SetEnabled(false);
        wobble = cam->AddComponent<ScreenDistortion>();
        wobble->SetEnabled(false);
        look = cam->AddComponent<CameraUnderwater>();
        look->water_trans = water;
        look->anim = animator;
        look->shaders = {Ref<Behaviour>(tint), Ref<Behaviour>(wobble)};
        look->music = music;
        look->underwater_music = deep;
        look->abovewater_music = surface;
        cam->SetActive(true);
    }
    void TearDown() override {
        ResetProcessState();
        ResetGameState();
        RenderSettings::Reset();
        World::SetCurrent(nullptr);
    }

    GameObject* Tagged(const std::string& name, const char* tag, bool active) {
        GameObject* o = world.CreateObject(name);
        o->tag = tag;
        o->SetActive(active);
        return o;
    }
    void At(float height) { player->transform()->SetPosition({12, height, -7}); }
    // One frame at each height, relative to the water level.
    void Visit(const std::vector<float>& depths) {
        // The move comes before the frame, so that frame already sees the new height: a depth of
        // -0.6 puts the dolphin at 2.9.
        for (float d : depths) {
            At(kWater + d);
            world.Frame(kDt);
        }
    }
    // The music's starts recorded so far: one per switch.
    size_t MusicStarts() const {
        // Events are matched by the object name given in SetUp. The count includes the start made
        // by the scene itself, so callers compare it with an earlier count.
        size_t n = 0;
        for (const Json& e : trace.Events("sound"))
            if (e.value("source", "") == "Music") ++n;
        return n;
    }
    // Every piece of the look agrees with one side of the surface. The under-water objects are
    // active from the start until a switch first turns them off.
    void ExpectLook(bool under, bool switched = true) const {
        SCOPED_TRACE(under ? "under water" : "above water");
        EXPECT_EQ(RenderSettings::fog, under);
        EXPECT_EQ(water->localScale, (Vector3{40, under ? -1.0f : 1.0f, 30}));
        // Before the first switch the group is expected active even above water; after it, the
        // group follows the side. With under false, switched false gives true and switched true
        // gives false.
        EXPECT_EQ(shafts->activeSelf(), under || !switched);
        EXPECT_EQ(bubbles->activeSelf(), under || !switched);
        EXPECT_TRUE(gulls->activeSelf() != under);
        EXPECT_EQ(tint->enabled(), under);
        EXPECT_EQ(wobble->enabled(), under);
        EXPECT_EQ(look->underwater_prev_frame, under);
    }

    test::TraceCapture trace;  // before the world, whose music starts with it
    World world;
    PlayerController* player = nullptr;
    Transform* water = nullptr;
    std::shared_ptr<AudioClip> surface, deep;
    AudioSource* music = nullptr;
    GameObject *shafts = nullptr, *bubbles = nullptr, *sunk = nullptr, *gulls = nullptr;
    Animator* animator = nullptr;
    ScreenTint* tint = nullptr;
    ScreenDistortion* wobble = nullptr;
    CameraUnderwater* look = nullptr;
};

// IsUnderwater is asked directly, without running a frame, so it must work from the dolphin's
// current height. The limit itself counts as above: 3.5 - 0.5 is exactly 3.0 in binary, so the
// -0.5 case meets it precisely, while -0.51 gives 2.99 and is under.
TEST_F(UnderwaterRig, TheThresholdLiesHalfAUnitBelowTheWaterLevel) {
    struct Case {
        float depth;
        bool under;
    };
    for (const Case c : {Case{0.2f, false}, Case{0, false}, Case{-0.4f, false}, Case{-0.5f, false},
                         Case{-0.51f, true}, Case{-0.6f, true}, Case{-40, true}}) {
        At(kWater + c.depth);
        EXPECT_EQ(look->IsUnderwater(), c.under) << "at water level " << c.depth;
    }
    PlayerController::instance = nullptr;
    EXPECT_FALSE(look->IsUnderwater()) << "no dolphin, nothing to be under water";
}

// Heights of the dolphin frame by frame, relative to the water level, and how often the look
// changes on that path.
struct PathCase {
    const char* name;
    std::vector<float> depths;
    size_t switches;
    bool endsUnder;
};

class UnderwaterPath : public UnderwaterRig, public ::testing::WithParamInterface<PathCase> {};

TEST_P(UnderwaterPath, SwitchesOncePerCrossingAndNeverWhileOnOneSide) {
    const PathCase& c = GetParam();
    const size_t before = MusicStarts();
    Visit(c.depths);
    EXPECT_EQ(MusicStarts() - before, c.switches);
    ExpectLook(c.endsUnder, c.switches > 0);
    EXPECT_FALSE(sunk->activeSelf());
}

// DivingAndRising shows the counting: -0.6 is past the limit of -0.5 and switches once, its repeat
// does nothing, -0.4 switches back and 0.2 stays on that side, which makes 2. StartingDeep expects
// 1 because the remembered side begins as above, so the first deep frame is a crossing.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnderwaterPath,
    ::testing::Values(
        PathCase{"BobbingAtTheSurface", {-0.4f, 0.2f, -0.3f, 0.2f, -0.4f, 0, -0.4f, 0.1f}, 0, false},
        PathCase{"DivingAndStaying", {0, -0.6f, -0.6f, -0.6f, -2, -10, -0.6f}, 1, true},
        PathCase{"DivingAndRising", {0, -0.6f, -0.6f, -0.4f, -0.4f, 0.2f}, 2, false},
        PathCase{"BackAndForth", {-0.6f, -0.4f, -0.6f, -0.4f}, 4, false},
        PathCase{"StartingDeep", {-3, -3, -3}, 1, true}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST_F(UnderwaterRig, TheStartLeavesTheSceneAsItIsAndTheFirstFrameAboveDoesNothing) {
    const size_t starts = MusicStarts();
    ASSERT_EQ(starts, 1u) << "the scene's music started with the scene";
    Visit({0, 0.2f, -0.4f});
    EXPECT_EQ(MusicStarts(), starts);
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_EQ(water->localScale, (Vector3{40, 1, 30}));
    EXPECT_EQ(music->clip, surface);
    EXPECT_FLOAT_EQ(music->volume, 0.35f) << "the scene's own volume until the first switch";
    EXPECT_TRUE(shafts->activeSelf()) << "found at the start, so active then";
    EXPECT_TRUE(gulls->activeSelf());
    EXPECT_FALSE(tint->enabled());
    EXPECT_FALSE(wobble->enabled());
    EXPECT_EQ(look->under_water_objects.size(), 2u);
    EXPECT_EQ(look->above_water_objects.size(), 1u);
}

TEST_F(UnderwaterRig, EachSwitchPlaysItsAnimationAndRestartsItsTrackAtItsVolume) {
    Visit(std::vector<float>(12, 0));  // 1.5 s into the scene's music
    EXPECT_NEAR(music->time(), 1.5f, 1e-3f);

    Visit({-0.6f});
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "ToUnderWater");
    EXPECT_EQ(music->clip, deep);
    EXPECT_FLOAT_EQ(music->volume, 0.8f);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), 0, 1e-3f) << "from the start";
    // The frame that switches adds nothing to the new track's position, so these 8 frames bring it
    // to 8 * 0.125 = 1 s. A restart on the way would leave it lower.
    Visit(std::vector<float>(8, -2));
    EXPECT_NEAR(music->time(), 1.0f, 1e-3f) << "and on, undisturbed, while the dolphin stays down";

    Visit({-0.4f});
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "ToAboveWater");
    EXPECT_EQ(music->clip, surface);
    EXPECT_FLOAT_EQ(music->volume, 0.05f);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), 0, 1e-3f) << "the surface track from its start, not where it was left";
    const std::vector<Json> sounds = trace.Events("sound");
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[1].value("clip", ""), "deep_theme");
    EXPECT_EQ(sounds[2].value("clip", ""), "surface_theme");
}

TEST_F(UnderwaterRig, OnlyWhatWasActiveAtTheStartIsSwitched) {
    // One frame above water lets the component gather its groups before the late objects appear.
    Visit({0});
    GameObject* late = Tagged("LateBubbles", "UnderWater", false);
    GameObject* lateGulls = Tagged("LateGulls", "AboveWater", true);
    Visit({-0.6f, -1});
    EXPECT_FALSE(sunk->activeSelf()) << "inactive at the start: never shown";
    EXPECT_FALSE(late->activeSelf()) << "made after the start: not managed";
    EXPECT_TRUE(lateGulls->activeSelf());
    EXPECT_TRUE(shafts->activeSelf());
    Visit({-0.4f});
    EXPECT_FALSE(sunk->activeSelf());
    EXPECT_FALSE(shafts->activeSelf());
    EXPECT_EQ(look->under_water_objects.size(), 2u);
}

TEST_F(UnderwaterRig, AGroupObjectDestroyedOnTheWayIsLeftOut) {
    Visit({0});
    // The group was gathered with this object in it, so the next switch has to pass over a
    // destroyed member. The fixture's raw pointer is cleared because it would dangle.
    world.DestroyImmediate(bubbles);
    bubbles = nullptr;
    Visit({-0.6f});
    EXPECT_TRUE(shafts->activeSelf());
    EXPECT_TRUE(RenderSettings::fog);
}

}  // namespace
}  // namespace bf
