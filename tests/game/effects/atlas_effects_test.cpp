// The decorations of the tutorial's effect atlas: what the atlas effects leave alone in the
// running game and fill in while the scene is edited, the constant spin at any frame rate, and the
// random printer's pattern for both ways of stopping its printer.
#include "game/effects/atlas_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/effects/my_rotation.h"
#include "game/effects/random_printer.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/render/components.h"
#include "platform/services/services.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"

namespace bf {
namespace {

// The editing test compares the whole list, so the number of frames and their order both count.
const std::vector<std::string> kFireFrames{"fireball_0001", "fireball_0002", "fireball_0003",
                                           "fireball_0004", "fireball_0005", "fireball_0006"};
const std::vector<std::string> kTeslaFrames{"bolt_tesla_0001", "bolt_tesla_0002", "bolt_tesla_0003",
                                            "bolt_tesla_0004", "bolt_tesla_0005", "bolt_tesla_0006",
                                            "bolt_tesla_0007", "bolt_tesla_0008", "bolt_tesla_0009",
                                            "bolt_tesla_0010"};

// Each test gets its own world and its own old material. The parameterised suites below derive
// from this fixture, so they share its set-up and its helpers.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override { test::StartGameWorld(world); }
    void TearDown() override {
        // Tests that turn editing on never turn it off themselves, so undoing that is left to the
        // fixture. The world pointer is cleared last, before the world member itself is destroyed.
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }

    // A quad with a renderer as an old saved scene left it: another material and other names.
    template <class T>
    T* Effect(const char* name) {
        // The renderer is added before T, so it already carries the old material when the effect
        // arrives. The pointer returned belongs to an object of the world and must not outlive it.
        GameObject* obj = world.CreateObject(name);
        auto* mr = obj->AddComponent<MeshRenderer>();
        mr->generator = "quad";
        mr->sharedMaterial = oldMaterial;
        return obj->AddComponent<T>();
    }

    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i)
            world.Frame(dt);
    }

    World world;
    std::shared_ptr<Material> oldMaterial = std::make_shared<Material>();
};

// ---- the atlas effects ----------------------------------------------------------------------

TEST_F(EffectsTest, InTheRunningGameTheAnimationsKeepTheirSavedMaterialAndFramesAndPlayThem) {
    // The outcome depends on the editing flag, so a flag left on by something else stops the test
    // here instead of giving misleading failures below.
    ASSERT_FALSE(Services::Editing());
    auto* fire = Effect<MyFireAnimation>("Fire");
    auto* tesla = Effect<MyTeslaAnimation>("Tesla");
    // The list names the base type because the two pointers have different types and none could be
    // deduced from them.
    for (MeshAnimation* a : std::initializer_list<MeshAnimation*>{fire, tesla}) {
        a->atlasName = "TutorialAtlas";
        // One frame from each effect's own list, in an order neither effect uses, so a list filled
        // in by the effect cannot pass for the saved one.
        a->frameNames = {"bolt_tesla_0003", "fireball_0002"};
        // At two frames a second each picture lasts 0.5 s. The 45 frames below end at 0.75 s,
        // halfway through index 1, so small rounding in the summed time cannot change the result.
        a->framesPerSecond = 2;
    }
    Frames(45);  // 0.75 s: the second frame
    for (MeshAnimation* a : std::initializer_list<MeshAnimation*>{fire, tesla}) {
        // Comparing shared pointers compares identity: an equal copy of the material would fail
        // here.
        EXPECT_EQ(a->GetSharedMaterial(), oldMaterial);
        EXPECT_EQ(a->frameNames, (std::vector<std::string>{"bolt_tesla_0003", "fireball_0002"}));
        EXPECT_EQ(a->atlasName, "TutorialAtlas");
        EXPECT_EQ(a->currentFrame(), 1) << "the atlas component plays the saved frames";
        EXPECT_GT(a->meshRenderer()->textureRect.z, a->meshRenderer()->textureRect.x);
    }
}

TEST_F(EffectsTest, InTheRunningGameTheMeshTextureKeepsItsSavedPicture) {
    auto* sign = Effect<MyMeshTexture>("Sign");
    // The enum asks for b_share and the saved name says f_share. The disagreement shows which of
    // the two decides in the running game.
    sign->tx = MyTextures::b_share;
    sign->atlasName = "TutorialAtlas";
    sign->pictureName = "f_share";
    Frames(3);
    EXPECT_EQ(sign->GetSharedMaterial(), oldMaterial);
    EXPECT_EQ(sign->pictureName, "f_share");
    EXPECT_EQ(sign->atlasName, "TutorialAtlas");
    Vector4 shown = sign->meshRenderer()->textureRect, saved;
    std::string error;
    // Find fills the rectangle and reports through its result whether the picture exists; the
    // reason lands in the error text, which the assertion prints.
    ASSERT_TRUE(TextureAtlas::Load("TutorialAtlas", &error)->Find("f_share", &saved, &error)) << error;
    EXPECT_EQ(shown, saved) << "the saved picture shows from the first frame";
}

TEST_F(EffectsTest, WhileEditingTheAnimationsSetTheirFramesAtlasAndTheSharedMaterial) {
    Services::SetEditing(true);
    auto* fire = Effect<MyFireAnimation>("Fire");
    auto* tesla = Effect<MyTeslaAnimation>("Tesla");
    // Stale values on one animation show that the effect overwrites what was saved; the other
    // starts from its defaults.
    fire->frameNames = {"old"};
    fire->atlasName = "Old";
    Frames(1);
    // Pointer equality with this material further down shows that both animations use one shared
    // object, not two loads of it.
    std::shared_ptr<Material> shared = MyAtlasController::atlasMaterial();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->name, "TutorialAtlasMaterial");
    EXPECT_EQ(fire->frameNames, kFireFrames);
    EXPECT_EQ(tesla->frameNames, kTeslaFrames);
    for (MeshAnimation* a : std::initializer_list<MeshAnimation*>{fire, tesla}) {
        EXPECT_EQ(a->atlasName, "TutorialAtlas");
        EXPECT_EQ(a->GetSharedMaterial(), shared);
        EXPECT_GT(a->meshRenderer()->textureRect.z, a->meshRenderer()->textureRect.x) << "a frame shows";
    }
}

TEST_F(EffectsTest, TheSharedMaterialIsLoadedOnceAndKeptForTheProcess) {
    std::shared_ptr<Material> first = MyAtlasController::atlasMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->atlas->name(), "TutorialAtlas");
    Material::UnloadAll();  // the engine forgets it; the controller still holds the same one
    // The old material is still held by the local pointer, so a fresh load could not reuse its
    // address. Equal pointers therefore mean the same object.
    EXPECT_EQ(MyAtlasController::atlasMaterial(), first);
}

// The parameter pairs an enum value with the atlas picture it must select.
class MeshTextureNames : public EffectsTest, public ::testing::WithParamInterface<std::pair<MyTextures, const char*>> {};

TEST_P(MeshTextureNames, WhileEditingShowTheirPictureOfTheAtlas) {
    Services::SetEditing(true);
    auto* sign = Effect<MyMeshTexture>("Sign");
    sign->tx = GetParam().first;
    sign->atlasName = "TutorialAtlas";
    // A picture that none of the cases expects, so the name has to change for the test to pass.
    sign->pictureName = "fireball_0001";
    Frames(1);
    EXPECT_EQ(sign->pictureName, GetParam().second);
    EXPECT_EQ(sign->atlasName, "TutorialAtlas");
    EXPECT_EQ(sign->GetSharedMaterial(), MyAtlasController::atlasMaterial());
    Vector4 expected;
    std::string error;
    ASSERT_TRUE(TextureAtlas::Load("TutorialAtlas", &error)->Find(GetParam().second, &expected, &error)) << error;
    // The expected rectangle is looked up in the same atlas, so the comparison can be exact.
    EXPECT_EQ(sign->meshRenderer()->textureRect, expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MeshTextureNames,
                         ::testing::Values(std::pair{MyTextures::play, "play"}, std::pair{MyTextures::t_share, "t_share"},
                                           std::pair{MyTextures::f_share, "f_share"},
                                           std::pair{MyTextures::b_share, "b_share"}),
                         [](const auto& tp) { return std::string(tp.param.second); });

// ---- the spin ---------------------------------------------------------------------------------

class SpinRate : public EffectsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpinRate, NinetyDegreesASecondAboutItsOwnUpIsAQuarterTurnInASecond) {
    GameObject* obj = world.CreateObject("Spinner");
    // Tilted, so that its own up is not the world's.
    obj->transform()->SetEulerAngles({30, 40, 20});
    auto* spin = obj->AddComponent<MyRotation>();
    spin->yRotation = 90;
    // The starting axes are kept before any frame runs, since the spin changes the transform they
    // are read from.
    const Vector3 up = obj->transform()->up(), right = obj->transform()->right(),
                  forward = obj->transform()->forward();
    // N frames of 1/N seconds make one second at either rate: 30 steps of 3 degrees, or 144 steps
    // of 0.625 degrees. A spin counted per frame instead of per second would fail at one of them.
    Frames(GetParam(), 1.0 / GetParam());
    const Transform* t = obj->transform();
    // The object is tilted, so turning about the world's up would swing this axis away. The
    // tolerance leaves room for rounding gathered over the steps.
    EXPECT_NEAR(Distance(t->up(), up), 0, 1e-4f) << "it turns about its own up";
    EXPECT_NEAR(Distance(t->forward(), right), 0, 1e-4f) << "forward has turned to where right was";
    EXPECT_NEAR(Distance(t->right(), -forward), 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, SpinRate, ::testing::Values(30, 144),
                         [](const auto& tp) { return std::to_string(tp.param) + "fps"; });

// ---- the random printer ---------------------------------------------------------------------

class RandomPrinter : public EffectsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // The printer's numbers are read back as debug lines, so the level is lowered to let them
        // through and put back in TearDown.
        savedLevel_ = Log::GetLevel();
        Log::SetLevel(LogLevel::Debug);
    }
    void TearDown() override {
        Log::SetLevel(savedLevel_);
        EffectsTest::TearDown();
    }

    // The numbers printed in each whole second of game time over `seconds`, from one seed.
    std::map<int, std::vector<std::string>> Run(double seconds) {
        // Seeding at the start of each run makes two runs in one test comparable.
        Random::InitState(42);
        test::TraceRecorder trace(true);
        GameObject* obj = world.CreateObject("Printer");
        obj->AddComponent<effects::test>()->stop_via_method = GetParam();
        const double dt = 1.0 / 50;
        std::map<int, std::vector<std::string>> bySecond;
        // The time is computed from the frame number, not summed, so rounding does not build up
        // over the run.
        for (int f = 0; f * dt < seconds; ++f) {
            // Clearing before the frame leaves just this frame's lines to be filed under its
            // second.
            trace.Clear();
            world.Frame(dt);
            // A line is filed under the second in which its frame starts. The small addition keeps
            // a product that lands just below a whole number, say 2.9999999999, in second 3.
            for (const std::string& line : trace.LogLines("debug"))
                bySecond[static_cast<int>(std::floor(f * dt + 1e-9))].push_back(line);
        }
        // A printer left behind would go on printing into the next run of the same test.
        world.DestroyImmediate(obj);
        return bySecond;
    }

private:
    LogLevel savedLevel_ = LogLevel::Info;
};

TEST_P(RandomPrinter, PrintsOncePerSecondOrPilesUpPrinters) {
    const auto bySecond = Run(4.5);
    // A second gets an entry only when something was printed in it, so five entries mean that none
    // was silent.
    ASSERT_EQ(bySecond.size(), 5u) << "prints in each of seconds 0 to 4";
    for (const auto& [second, lines] : bySecond) {
        // Restarting the one printer prints one number a second; starting a new one each second
        // and stopping one that never ran leaves every printer running: second s prints s + 1.
        const size_t expected = GetParam() ? static_cast<size_t>(second) + 1 : 1;
        EXPECT_EQ(lines.size(), expected) << "second " << second;
        for (const std::string& line : lines) {
            // Text that is not a number makes the conversion throw, which also fails the test.
            const float v = std::stof(line);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST_P(RandomPrinter, NumbersComeFromTheEnginesSeededSource) {
    const auto first = Run(2.5);
    const auto again = Run(2.5);
    // The maps match only if the same texts were printed in the same order in the same seconds.
    EXPECT_EQ(first, again);
    Random::InitState(42);
    // The source is seeded again and drawn once. The comparison is exact, so the printed text must
    // carry enough digits to give the same float back.
    EXPECT_EQ(std::stof(first.at(0).front()), Random::value()) << "the first number is the source's first";
}

INSTANTIATE_TEST_SUITE_P(StopViaMethod, RandomPrinter, ::testing::Bool(),
                         [](const auto& tp) { return tp.param ? std::string("NewPrinters") : std::string("SamePrinter"); });

}  // namespace
}  // namespace bf
