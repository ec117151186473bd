// Atlases and materials by name, and the components that show an atlas's pictures on a mesh: what
// they show, how frames advance, and the one-line errors of names that do not resolve.
#include "platform/render/sprite_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "tests/support/test_support.h"
#include "tests/support/trace_recorder.h"

namespace bf {
namespace {

// An asset folder searched first: the atlas "Tiny" (8 x 4 pixels: "a" the left half, "b" the
// top-right quarter, "c" the bottom-right one) and materials made of it.
class AtlasTest : public ::testing::Test {
protected:
    // The test's folder goes in front of the normal roots, so its files are found first while the
    // others stay reachable. The atlas JSON is written before the picture because Write() creates
    // the atlases folder that WritePng needs.
    void SetUp() override {
        dir_ = test::FreshDir("sprite-atlas");
        savedRoots_ = Assets::Roots();
        auto roots = savedRoots_;
        roots.insert(roots.begin(), dir_);
        Assets::SetRoots(roots);
        Write("atlases/Tiny.json", R"({"width": 8, "height": 4, "image": "Tiny.png", "icons": {
            "a": {"x": 0, "y": 0, "w": 4, "h": 4}, "b": {"x": 4, "y": 0, "w": 4, "h": 2},
            "c": {"x": 4, "y": 2, "w": 4, "h": 2}}})");
        // Four bytes for each of the 8 * 4 pixels, 128 in all.
        render::Image picture{8, 4, std::vector<uint8_t>(8 * 4 * 4, 200)};
        std::string error;
        ASSERT_TRUE(render::WritePng((dir_ / "atlases/Tiny.png").string(), picture, &error)) << error;
        Write("materials/TinyMaterial.json", R"({"atlas": "Tiny", "color": [1, 0.5, 0.5, 1], "transparent": true})");
        Time::Reset();
        World::SetCurrent(&world);
        RegisterRenderTypes();
    }
    // The caches are emptied because the next test writes files of the same names into a new
    // folder and must not be given objects loaded from this one. The saved roots are put back for
    // tests of other fixtures.
    void TearDown() override {
        World::SetCurrent(nullptr);
        Material::UnloadAll();
        TextureAtlas::UnloadAll();
        Assets::SetRoots(savedRoots_);
    }

    // Creates missing parent folders, so a relative path can name a new one. An existing file is
    // overwritten.
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << text;
    }

    // Gives the object a quad renderer before the picture component under test, which then has
    // something to set its texture rectangle on.
    template <class T>
    T* OnQuad(const char* name) {
        GameObject* obj = world.CreateObject(name);
        obj->AddComponent<MeshRenderer>()->generator = "quad";
        return obj->AddComponent<T>();
    }

    // The default step of 0.05 s is what the animation tests count on.
    void Frames(int n, double dt = 0.05) {
        for (int i = 0; i < n; ++i)
            world.Frame(dt);
    }

    // Left, top, right and bottom as fractions of the atlas, with y down. Picture "b" at x 4, y 0
    // and 4 by 2 pixels gives 4/8, 0, 8/8 and 2/4. kNothing has no area, which is how a component
    // shows no picture.
    static constexpr Vector4 kA{0, 0, 0.5f, 1}, kB{0.5f, 0, 1, 0.5f}, kC{0.5f, 0.5f, 1, 1}, kNothing{0, 0, 0, 0};
    World world;
    std::filesystem::path dir_;
    std::vector<std::filesystem::path> savedRoots_;
};

TEST_F(AtlasTest, AnAtlasGivesItsPicturesAsTextureRectanglesAndIsReadOnce) {
    std::string error;
    auto atlas = TextureAtlas::Load("Tiny", &error);
    ASSERT_NE(atlas, nullptr) << error;
    Vector4 uv;
    ASSERT_TRUE(atlas->Find("b", &uv, &error)) << error;
    EXPECT_EQ(uv, kB);
    EXPECT_EQ(atlas->Names(), (std::vector<std::string>{"a", "b", "c"}));
    // Compares pointers: a second load by the same name must return the very same atlas.
    EXPECT_EQ(TextureAtlas::Load("Tiny", &error), atlas);
    render::Image picture;
    // The pixels are read through a separate call, and the width shows that the image named in the
    // JSON was found.
    ASSERT_TRUE(atlas->ReadPicture(&picture, &error)) << error;
    EXPECT_EQ(picture.width, 8);
}

// One way for an atlas to fail to load.
struct LoadErrorCase {
    const char* name;
    const char* atlas;      // loaded by this name
    const char* file;       // written as atlases/<atlas>.json first, unless null
    const char* mentions;   // in the error
};

class AtlasLoadErrors : public AtlasTest, public ::testing::WithParamInterface<LoadErrorCase> {};

TEST_P(AtlasLoadErrors, AreOneLineNamingTheAtlasAndNothingIsLoaded) {
    const LoadErrorCase& c = GetParam();
    // Without a file, the name alone has to cause the error.
    if (c.file) Write(std::string("atlases/") + c.atlas + ".json", c.file);
    std::string error;
    EXPECT_EQ(TextureAtlas::Load(c.atlas, &error), nullptr);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // Errors are meant to be logged as one line, so no line break may slip in from a parser's
    // message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// PathUp points at a file that SetUp has written, so it is refused for its form and not for being
// absent. In PictureOutside the picture starts at 6 and is 4 wide, ending at 10 in an atlas 8
// wide. Wide and Keyed name the existing Tiny.png, which leaves the JSON as the fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasLoadErrors,
    ::testing::Values(
        LoadErrorCase{"Unknown", "Nowhere", nullptr, "no atlas named \"Nowhere\" (no atlases/Nowhere.json"},
        LoadErrorCase{"PathUp", "../materials/TinyMaterial", nullptr, "not a file name"},
        LoadErrorCase{"Empty", "", nullptr, "no atlas named \"\""},
        LoadErrorCase{"PictureOutside", "Wide",
                      R"({"width": 8, "height": 4, "image": "Tiny.png", "icons": {"z": {"x": 6, "y": 0, "w": 4, "h": 4}}})",
                      "icons.z"},
        LoadErrorCase{"UnknownKey", "Keyed", R"({"width": 8, "height": 4, "image": "Tiny.png", "icons": {}, "x": 1})",
                      "Keyed.json: x"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(AtlasTest, AnUnknownPictureNamesItselfTheAtlasAndTheKnownOnes) {
    std::string error;
    auto atlas = TextureAtlas::Load("Tiny", &error);
    ASSERT_NE(atlas, nullptr) << error;
    // No rectangle is asked for here; a failed lookup still has to fill in the error.
    EXPECT_FALSE(atlas->Find("zz", nullptr, &error));
    EXPECT_EQ(error, "no picture named \"zz\" in the atlas \"Tiny\" (known: a, b, c)");
}

TEST_F(AtlasTest, MaterialsAreSharedByNameAndReadStrictly) {
    std::string error;
    auto m = Material::Load("TinyMaterial", &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->atlas->name(), "Tiny");
    EXPECT_TRUE(m->transparent);
    EXPECT_EQ(m->color.g, 0.5f);
    // The same object, not an equal copy, so renderers naming one material share it.
    EXPECT_EQ(Material::Load("TinyMaterial", &error), m);

    // An unknown key is an error and is named in it, so a misspelt setting cannot be silently
    // ignored.
    Write("materials/Typo.json", R"({"atlas": "Tiny", "transparnt": true})");
    EXPECT_EQ(Material::Load("Typo", &error), nullptr);
    EXPECT_NE(error.find("transparnt"), std::string::npos) << error;
    // The material itself is well formed; the atlas's own error must come through, still on one
    // line.
    Write("materials/NoAtlas.json", R"({"atlas": "Gone"})");
    EXPECT_EQ(Material::Load("NoAtlas", &error), nullptr);
    EXPECT_NE(error.find("no atlas named \"Gone\""), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(AtlasTest, SceneRenderersNamingOneMaterialShareItAndAnUnknownOneFailsTheLoad) {
    auto quad = [](const char* name, const char* material) {
        return Json{{"name", name},
                    {"components", Json::array({Json{{"type", "MeshRenderer"}, {"generator", "quad"},
                                                     {"sharedMaterial", material}}})}};
    };
    std::string error;
    // Both objects name the same material and are staged together, so sharing is tested within a
    // single load.
    auto staged = StageSceneJson(world, Json{{"objects", {quad("A", "TinyMaterial"), quad("B", "TinyMaterial")}}},
                                 "shared.json", &error);
    ASSERT_NE(staged, nullptr) << error;
    CommitStaged(world, *staged);
    auto* a = world.FindByPath("A", false)->GetComponent<MeshRenderer>();
    auto* b = world.FindByPath("B", false)->GetComponent<MeshRenderer>();
    ASSERT_NE(a->sharedMaterial, nullptr);
    EXPECT_EQ(a->sharedMaterial, b->sharedMaterial);

    // The material is resolved while staging, so the load fails before anything reaches the world.
    // The error has to give both the scene file and the material's name.
    EXPECT_EQ(StageSceneJson(world, Json{{"objects", {quad("C", "Missing")}}}, "missing.json", &error), nullptr);
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    EXPECT_NE(error.find("no material named \"Missing\""), std::string::npos) << error;
}

TEST_F(AtlasTest, APictureShowsFromItsFirstFrameAndFollowsItsName) {
    auto* pic = OnQuad<MeshPicture>("Sign");
    pic->atlasName = "Tiny";
    pic->pictureName = "c";
    // One frame must be enough, with no frame in between that shows the whole atlas.
    Frames(1);
    EXPECT_EQ(pic->meshRenderer()->textureRect, kC);
    pic->SetPictureName("a");
    Frames(1);
    EXPECT_EQ(pic->meshRenderer()->textureRect, kA);
}

// A picture or atlas name that does not resolve, with the exact error expected.
struct BadNameCase {
    const char* name;
    const char* atlas;
    const char* picture;
    const char* error;  // the whole line
};

class PictureNameErrors : public AtlasTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(PictureNameErrors, DrawNothingAndAreToldOnceInOneLine) {
    const BadNameCase& c = GetParam();
    test::TraceRecorder trace(true);
    auto* pic = OnQuad<MeshPicture>("Sign");
    pic->atlasName = c.atlas;
    pic->pictureName = c.picture;
    // Five frames with the fault in place, and still a single error.
    Frames(5);
    EXPECT_EQ(pic->meshRenderer()->textureRect, kNothing) << "nothing is drawn";
    EXPECT_EQ(trace.Errors(), std::vector<std::string>{c.error});
    // Put right, it shows; a second fault is told again.
    pic->atlasName = "Tiny";
    pic->pictureName = "b";
    Frames(1);
    EXPECT_EQ(pic->meshRenderer()->textureRect, kB);
    // The same fault as before. The good name in between has to clear the memory of it, so it is
    // told a second time.
    pic->atlasName = c.atlas;
    pic->pictureName = c.picture;
    Frames(2);
    EXPECT_EQ(trace.Errors().size(), 2u);
}

// NoAtlas has a message of its own: an empty atlas name is reported as not given, not as an atlas
// that was not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNameErrors,
    ::testing::Values(
        BadNameCase{"UnknownPicture", "Tiny", "fireball_0099",
                    "MeshPicture on Sign: no picture named \"fireball_0099\" in the atlas \"Tiny\" (known: a, b, c)"},
        BadNameCase{"UnknownAtlas", "Nowhere", "a",
                    "MeshPicture on Sign: no atlas named \"Nowhere\" (no atlases/Nowhere.json in the asset folders)"},
        BadNameCase{"NoAtlas", "", "a", "MeshPicture on Sign: no atlas named for the picture \"a\""}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(AtlasTest, AnAnimationPlaysItsFramesAtItsRateAndLoops) {
    auto* anim = OnQuad<MeshAnimation>("Fire");
    anim->atlasName = "Tiny";
    anim->frameNames = {"a", "b", "c"};
    anim->framesPerSecond = 4;  // a frame every 0.25 s; frames of 0.05 s
    std::vector<int> shown;
    for (int i = 0; i < 16; ++i) {
        Frames(1);
        shown.push_back(anim->currentFrame());
    }
    // The time of a frame counts before it is shown. The fifth frame reaches 0.25 s and moves on
    // to picture 1, the tenth reaches 0.5 s and the fifteenth 0.75 s, where the count returns to
    // 0. Hence four entries at first and five for each of the others.
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0, 0}));
    EXPECT_EQ(anim->meshRenderer()->textureRect, kA);
}

TEST_F(AtlasTest, AnAnimationWithoutLoopHoldsItsLastFrameAndOneWithoutFramesShowsNothing) {
    auto* anim = OnQuad<MeshAnimation>("Bolt");
    anim->atlasName = "Tiny";
    anim->frameNames = {"a", "b"};
    anim->framesPerSecond = 10;
    anim->loop = false;
    // 40 frames of 0.05 s are 2 s, far beyond the 0.2 s that two pictures last at 10 per second.
    Frames(40);
    EXPECT_EQ(anim->currentFrame(), 1);
    EXPECT_EQ(anim->meshRenderer()->textureRect, kB);
    test::TraceRecorder trace(true);
    // An empty list is a valid state, unlike a bad name: the quad goes blank and no error is
    // reported.
    anim->frameNames.clear();
    Frames(2);
    EXPECT_EQ(anim->meshRenderer()->textureRect, kNothing);
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(AtlasTest, PictureComponentsWithoutAMeshRendererDoNothing) {
    GameObject* obj = world.CreateObject("Bare");
    auto* anim = obj->AddComponent<MeshAnimation>();
    anim->atlasName = "Tiny";
    anim->frameNames = {"a"};
    // Runs the updates with valid names, so that the missing renderer is the one thing they have
    // to cope with. The accessors then give null.
    Frames(2);
    EXPECT_EQ(anim->meshRenderer(), nullptr);
    EXPECT_EQ(anim->GetSharedMaterial(), nullptr);
}

}  // namespace
}  // namespace bf
