// The rendering components as data: scene settings, tail beats and mesh renderer fields, without
// any display.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/animation/animator.h"
#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace bf {
namespace {

// Checks the rendering side as plain data, with no window or drawing. Settings are applied
// directly or by a scene system as frames run, mesh renderer fields go from scene JSON to a
// component and back, and tail beats are advanced by world frames and compared by their phase in
// degrees. The render settings, the time and the current world are static state shared by the
// tests, so the fixture sets them up anew for each one.
class RenderComponents : public ::testing::Test {
protected:
    // Types are registered before a test stages a scene, because the loader finds component types
    // by their registered names.
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterRenderTypes();
        RenderSettings::Reset();
    }
    // The current world pointer is cleared here because the world is a member and dies with the
    // fixture.
    void TearDown() override {
        RenderSettings::Reset();
        World::SetCurrent(nullptr);
    }
    World world;
};

struct SettingsCase {
    const char* name;
    Json settings;
    bool ok;
    // Looked for only when ok is false; a good case must leave the error empty.
    const char* mentions;  // in the error
};

TEST_F(RenderComponents, SceneSettingsApplyGoodKeysAndNameBadOnes) {
    // Most bad rows carry a valid fogDensity beside the faulty key: Apply returns false for them
    // and still has to take the good value. A positive density in this table must be 0.01, since
    // the check in the loop compares with that number.
    const SettingsCase cases[] = {
        {"all keys",
         {{"fog", true},
          {"fogColor", {0.1, 0.2, 0.3}},
          {"fogDensity", 0.01},
          {"ambient", {0.4, 0.5, 0.6}},
          {"lightDirection", {0, -1, 0}},
          {"lightColor", {1, 0.5, 0.25, 1}},
          {"clearColor", {0.7, 0.8, 0.9, 1}}},
         true,
         ""},
        {"sky colour alias", {{"skyColor", {0.7, 0.8, 0.9}}}, true, ""},
        {"unknown key", {{"fogg", true}, {"fogDensity", 0.01}}, false, "fogg"},
        {"wrong type", {{"fog", "yes"}, {"fogDensity", 0.01}}, false, "fog"},
        {"negative density", {{"fogDensity", -1}}, false, "fogDensity"},
        {"short colour", {{"fogColor", {0.1}}, {"fogDensity", 0.01}}, false, "fogColor"},
        {"zero light direction",
         {{"lightDirection", {0, 0, 0}}, {"fogDensity", 0.01}},
         false,
         "lightDirection"},
        {"not an object", Json::array({1, 2}), false, "settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings::fog = true;  // a scene load starts from the defaults
        std::string error;
        EXPECT_EQ(RenderSettings::Apply(c.settings, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        }
        // The key is tested before it is read, because operator[] on a const Json must not be
        // given a missing key. The last row is an array and has no keys at all. The check for a
        // positive value leaves out the row with -1.
        if (c.settings.is_object() && c.settings.contains("fogDensity") &&
            c.settings["fogDensity"].get<float>() > 0) {
            EXPECT_FLOAT_EQ(RenderSettings::fogDensity, 0.01f) << "good keys still apply";
        }
    }
    // The loop ended on a bad row, so the full set is applied once more before its values are
    // checked. No error string is passed, which Apply has to accept.
    ASSERT_TRUE(RenderSettings::Apply(cases[0].settings, nullptr));
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_EQ(RenderSettings::lightColor, (Color{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(RenderSettings::clearColor, (Color{0.7f, 0.8f, 0.9f, 1}));
    EXPECT_EQ(RenderSettings::lightDirection, (Vector3{0, -1, 0}));
}

// The camera is made after the first Apply, so the settings are applied again to pick up its
// background.
TEST_F(RenderComponents, WithoutAClearColourTheMainCameraBackgroundShows) {
    ASSERT_TRUE(RenderSettings::Apply(Json::object(), nullptr));
    EXPECT_EQ(RenderSettings::clearColor, (Color{0.55f, 0.75f, 0.92f, 1})) << "no camera: the default";
    auto* cam = world.CreateObject("Cam")->AddComponent<Camera>();
    cam->backgroundColor = Color{0.2f, 0.1f, 0.0f, 1};
    // The first argument becomes a JSON null, which counts as no settings and succeeds, unlike the
    // array in the test above.
    ASSERT_TRUE(RenderSettings::Apply(nullptr, nullptr));
    EXPECT_EQ(RenderSettings::clearColor, cam->backgroundColor);
}

// Settings must be in force after the first frame that follows a commit, and must not be applied
// again by later frames.
TEST_F(RenderComponents, SceneSystemAppliesEachLoadedScenesSettings) {
    auto system = RenderSettings::MakeSceneSystem();
    world.AddSystem(system.get());
    std::string error;
    auto staged = StageSceneJson(
        world, Json{{"settings", {{"fog", true}, {"fogDensity", 0.03}}}, {"objects", Json::array()}},
        "fog.json", &error);
    ASSERT_NE(staged, nullptr) << error;
    staged->name = "fog";
    CommitStaged(world, *staged);
    world.Frame(1.0 / 60);
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_FLOAT_EQ(RenderSettings::fogDensity, 0.03f);
    RenderSettings::fog = false;  // game code switching it stays switched
    // Nothing was loaded since the last frame. A system that applied the settings on every frame
    // would turn the fog on again here.
    world.Frame(1.0 / 60);
    EXPECT_FALSE(RenderSettings::fog);
    // The world keeps running on a plain pointer while this test owns the system, so it is taken
    // out before the local is destroyed.
    world.RemoveSystem(system.get());
}

TEST_F(RenderComponents, MeshRendererFieldsLoadFromDataAndKeepTheirParams) {
    std::string error;
    // Json and Json::array are spelled out so that the nested braces cannot be read as another
    // shape, such as a list of one object taken for the object itself.
    Json scene{
        {"objects", Json::array({Json{
                        {"name", "Island"},
                        {"components", Json::array({Json{{"type", "MeshRenderer"},
                                                         {"generator", "terrain"},
                                                         {"params", {{"resolution", 65}, {"peakHeight", 40}}},
                                                         {"color", {0.5, 0.5, 0.5, 1}},
                                                         {"doubleSided", true},
                                                         {"sortingOrder", -3},
                                                         {"bendAxis", {0, 1, 0}}}})}}})}};
    auto staged = StageSceneJson(world, scene, "island.json", &error);
    ASSERT_NE(staged, nullptr) << error;
    CommitStaged(world, *staged);
    auto* mr = world.Find("Island")->GetComponent<MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->generator, "terrain");
    // The params are compared as a whole JSON value: the component holds them as they came and
    // fills in no defaults for the generator.
    EXPECT_EQ(mr->params, (Json{{"resolution", 65}, {"peakHeight", 40}}));
    EXPECT_TRUE(mr->doubleSided);
    EXPECT_EQ(mr->sortingOrder, -3);
    EXPECT_EQ(mr->bendAxis, (Vector3{0, 1, 0}));
    Json dumped = DumpComponent(mr);
    EXPECT_EQ(dumped["params"], mr->params) << "params written back as they were read";

    // This is a deep copy, so only the one field differs from the scene that loaded. A string for
    // an integer field must make staging return null.
    Json bad = scene;
    bad["objects"][0]["components"][0]["sortingOrder"] = "front";
    EXPECT_EQ(StageSceneJson(world, bad, "bad.json", &error), nullptr);
    EXPECT_NE(error.find("sortingOrder"), std::string::npos) << error;
}

// A looping swim state and the float "Speed" a tail beat reads.
std::shared_ptr<const AnimatorController> SwimController() {
    std::string error;
    auto controller = AnimatorController::FromJson(
        Json{{"parameters", Json::array({Json{{"name", "Speed"}, {"type", "float"}, {"default", 0}}})},
             {"defaultState", "Swim"},
             {"states", Json::array({Json{{"name", "Swim"}, {"length", 1.0}, {"loop", true}}})}},
        "swim", "swim.json", &error);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns one. The
    // callers assert on the pointer themselves.
    EXPECT_NE(controller, nullptr) << error;
    return controller;
}

// The animator is on the parent, while the mesh and the beat are on a child, so the speed has to
// be found up the hierarchy.
TEST_F(RenderComponents, TailBeatFollowsTheAnimatorsSpeed) {
    auto controller = SwimController();
    ASSERT_NE(controller, nullptr);
    GameObject* dolphin = world.CreateObject("Dolphin");
    auto* animator = dolphin->AddComponent<Animator>();
    animator->controller = controller;
    GameObject* body = world.CreateObject("Body", dolphin->transform());
    auto* mesh = body->AddComponent<MeshRenderer>();
    auto* beat = body->AddComponent<TailBeat>();
    beat->beatsPerSecond = 1.0f;

    // Phase grows by 360 degrees times speed times seconds at one beat per second, and wraps at
    // 360. Fifteen frames last 0.25 s: speed 1 adds 90, speed 2 adds 180 and gives 270. Sixty
    // frames last 1 s, so speed 0.5 adds 180, and 450 wraps to 90.
    const struct {
        float speed;
        int frames;
        float phaseAfter;
    } steps[] = {{0.0f, 30, 0.0f}, {1.0f, 15, 90.0f}, {2.0f, 15, 270.0f}, {0.5f, 60, 90.0f}};
    for (const auto& s : steps) {
        animator->SetFloat("Speed", s.speed);
        for (int i = 0; i < s.frames; ++i)
            world.Frame(0.25 / 15);
        EXPECT_NEAR(beat->phase, s.phaseAfter, 0.5f) << "at speed " << s.speed;
        // The beat must hand its phase to the renderer within the same frame, or the mesh would
        // lag behind it.
        EXPECT_FLOAT_EQ(mesh->bendPhase, beat->phase);
    }
    // The speed is still 0.5, so without the pause these ten frames would add 30 degrees.
    Time::timeScale = 0;  // a paused game holds the tail still
    for (int i = 0; i < 10; ++i)
        world.Frame(1.0 / 60);
    EXPECT_NEAR(beat->phase, 90.0f, 0.5f);
    // The time scale is static and would otherwise outlast this test.
    Time::timeScale = 1;
}

// The Animator a tail beat finds for itself follows the hierarchy: a nearer one added to its
// own object, a move to another swimmer, and its animator destroyed.
TEST_F(RenderComponents, TailBeatFindsTheNearestAnimatorAsTheHierarchyChanges) {
    auto controller = SwimController();
    ASSERT_NE(controller, nullptr);
    // Each swimmer gets its own speed, so the degrees gained in a quarter second tell which
    // animator was read: 90 for the slow one, 180 for the fast one.
    auto swimmer = [&](const char* name, float speed) {
        GameObject* go = world.CreateObject(name);
        auto* a = go->AddComponent<Animator>();
        a->controller = controller;
        a->SetFloat("Speed", speed);
        return go;
    };
    GameObject* slow = swimmer("Slow", 1.0f);
    GameObject* fast = swimmer("Fast", 2.0f);
    GameObject* body = world.CreateObject("Body", slow->transform());
    body->AddComponent<MeshRenderer>();
    auto* beat = body->AddComponent<TailBeat>();
    beat->beatsPerSecond = 1.0f;
    // A quarter of a second at each stage: 90 degrees per unit of speed.
    auto quarter = [&] {
        const float before = beat->phase;
        for (int i = 0; i < 15; ++i)
            world.Frame(0.25 / 15);
        // Adding 360 before the remainder undoes a wrap during the stage. Under the fast swimmer
        // the phase goes from 225 to 45, and 45 - 225 + 360 gives the 180 really travelled.
        return std::fmod(beat->phase - before + 360.0f, 360.0f);
    };
    EXPECT_NEAR(quarter(), 90.0f, 0.5f) << "the parent's animator";
    // The beat has already been running on the parent's animator, so it has to notice the nearer
    // one and not hold on to the first it found.
    auto* own = body->AddComponent<Animator>();
    own->controller = controller;
    own->SetFloat("Speed", 0.5f);
    EXPECT_NEAR(quarter(), 45.0f, 0.5f) << "an animator on its own object is nearer";
    Destroy(own);
    // Destroy takes effect with a frame. One of zero length removes the component and adds nothing
    // to the phase.
    world.Frame(0);
    EXPECT_NEAR(quarter(), 90.0f, 0.5f) << "back to the parent's once its own is gone";
    // No frame is run between the move and the measurement, so the new parent's speed must count
    // from the very next frame.
    body->transform()->SetParent(fast->transform());
    EXPECT_NEAR(quarter(), 180.0f, 0.5f) << "the new parent's animator";
    // The slow swimmer still has its animator, but the body no longer hangs below it. Keeping the
    // last speed read would give 180 here instead of 0.
    Destroy(fast->GetComponent<Animator>());
    world.Frame(0);
    EXPECT_NEAR(quarter(), 0.0f, 0.5f) << "no animator above it: no beat";
}

}  // namespace
}  // namespace bf
