/*
 * Tries the clip library of Audio on real files in a folder made for the running test. LoadAll
 * reads a folder into clips keyed by file name without extension, Find gives out the same shared
 * clip or loads it when first asked, Add enters one made in code, and UnloadAll forgets them.
 * ClipLibrary swaps the asset roots and puts them back. ClipFields adds a world, where scene data
 * names a clip and the loader turns that name into the shared one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& file, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test loads it. Binary mode keeps line ends as given.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A resource folder of its own for every test, as the only asset root.
class ClipLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The old roots are saved before SetRoots replaces them. Audio is reset so that no clip
        // from an earlier test answers for a name here.
        saved_ = Assets::Roots();
        Audio::Reset();
        root_ = test::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "sound");
        Assets::SetRoots({root_});
    }
    void TearDown() override {
        Assets::SetRoots(saved_);
        Audio::Reset();
    }
    fs::path Sound(const std::string& file) const { return root_ / "sound" / file; }

    fs::path root_;
    std::vector<fs::path> saved_;
};

TEST_F(ClipLibrary, LoadsEveryClipByFileNameWithItsFormat) {
    // 2205 frames at the default 22050 per second are 0.1 s. The stereo file has two samples a
    // frame, 88200 in all, yet lasts 1 s, because length counts frames.
    test::WriteTinyWav(Sound("beep.wav"), 2205);
    test::WriteTinyWav(Sound("wide.wav"), 44100, 44100, 2);

    auto clips = Audio::LoadAll("sound");

    ASSERT_EQ(clips.size(), 2u);
    const AudioClip& beep = *clips.at("beep");
    EXPECT_EQ(beep.name(), "beep");
    EXPECT_EQ(beep.channels(), 1);
    EXPECT_EQ(beep.sampleRate(), 22050);
    EXPECT_EQ(beep.frames(), 2205);
    EXPECT_FLOAT_EQ(beep.length(), 0.1f);
    const AudioClip& wide = *clips.at("wide");
    EXPECT_EQ(wide.channels(), 2);
    EXPECT_EQ(wide.samples().size(), 88200u);
    EXPECT_FLOAT_EQ(wide.length(), 1.0f);
    // The samples are the file's, not silence.
    EXPECT_NE(beep.samples()[20], 0);
}

TEST_F(ClipLibrary, SkipsFilesThatDoNotDecodeWithOneLineEach) {
    test::WriteTinyWav(Sound("good.wav"), 100);
    WriteBytes(Sound("broken.wav"), "RIFF\x10\0\0\0WAVEfmt garbage");
    WriteBytes(Sound("notes.txt"), "not a sound at all\n");
    WriteBytes(Sound(".gitkeep"), "");
    test::TraceRecorder trace;

    auto clips = Audio::LoadAll("sound");

    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips.count("good"));
    EXPECT_EQ(trace.WarningsMentioning("broken.wav"), 1);
    EXPECT_EQ(trace.WarningsMentioning("notes.txt"), 1);
    EXPECT_EQ(trace.WarningsMentioning(".gitkeep"), 0);
    // Two log lines in all: the good file and .gitkeep pass without a word.
    EXPECT_EQ(trace.Events("log").size(), 2u);
}

TEST_F(ClipLibrary, TwoFilesWithOneNameKeepTheFirst) {
    // WAV bytes under another extension: libsndfile goes by the content.
    test::WriteTinyWav(Sound("beep.snd"), 300);
    // beep.snd comes first both by name and by creation. The frame counts differ, so 300 tells
    // which of the two was kept.
    test::WriteTinyWav(Sound("beep.wav"), 200);
    test::TraceRecorder trace;

    auto clips = Audio::LoadAll("sound");

    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.at("beep")->frames(), 300);
    EXPECT_EQ(trace.WarningsMentioning("beep.wav"), 1);
}

TEST_F(ClipLibrary, FoldersOutsideTheAssetsAreRefused) {
    // A clip beside the asset root, reachable only by climbing out of it.
    fs::create_directories(root_ / "inner");
    // Both paths tried below lead to a folder that exists and holds a WAV, so neither can be
    // refused for being missing.
    Assets::SetRoots({root_ / "inner"});
    test::WriteTinyWav(Sound("outside.wav"), 100);
    test::TraceRecorder trace;
    for (const std::string& folder : {std::string("../sound"), (root_ / "sound").string()}) {
        EXPECT_TRUE(Audio::LoadAll(folder).empty()) << folder;
        EXPECT_EQ(trace.WarningsMentioning(folder), 1) << folder;
    }
    EXPECT_EQ(Audio::Find("outside"), nullptr);
}

TEST_F(ClipLibrary, FindSharesTheLoadedClipAndLoadsOnDemand) {
    test::WriteTinyWav(Sound("beep.wav"), 100);
    test::WriteTinyWav(Sound("late.wav"), 100);

    // Before anything loaded the folder, a name is looked up in it.
    auto late = Audio::Find("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->frames(), 100);

    // Loading the folder must keep the clip that Find already handed out. The comparison is
    // between pointers, so a second decoded copy would fail.
    auto all = Audio::LoadAll();
    EXPECT_EQ(all.at("late"), late);
    EXPECT_EQ(Audio::Find("beep"), all.at("beep"));
    EXPECT_EQ(Audio::LoadAll().at("beep"), all.at("beep"));
    EXPECT_EQ(Audio::Find("missing"), nullptr);
    EXPECT_EQ(Audio::Find("../beep"), nullptr);
}

TEST_F(ClipLibrary, ClipsMadeInCodeAreNamedOnceAdded) {
    auto clip = test::MakeClip("made", 0.25f);
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    EXPECT_EQ(Audio::Find("made"), nullptr);
    Audio::Add(clip);
    EXPECT_EQ(Audio::Find("made"), clip);
    // The library lets go of the name; the clip itself lives on through the pointer held here.
    Audio::UnloadAll();
    EXPECT_EQ(Audio::Find("made"), nullptr);
}

class ClipFields : public ClipLibrary {
protected:
    void SetUp() override {
        // The base comes first, since Sound needs root_ to be set.
        ClipLibrary::SetUp();
        Time::Reset();
        World::SetCurrent(&w);
        RegisterAudioTypes();
        test::WriteTinyWav(Sound("beep.wav"), 100);
    }
    void TearDown() override {
        World::SetCurrent(nullptr);
        ClipLibrary::TearDown();
    }
    // A one-object scene whose audio source has `clip` set to `value`.
    std::unique_ptr<StagedScene> Stage(const Json& value, std::string* error) {
        // In a braced list, pairs that start with a string make an object, so the extra braces
        // around the one object and the one component make arrays.
        Json scene = {
            {"objects",
             {{{"name", "Speaker"},
               {"components", {{{"type", "AudioSource"}, {"clip", value}, {"playOnAwake", false}}}}}}}};
        return StageSceneJson(w, scene, "clips.json", error);
    }
    World w;
};

TEST_F(ClipFields, SceneDataNamesClips) {
    std::string error;
    // Nothing has loaded the folder yet, so the name itself must bring the clip in.
    auto staged = Stage("beep", &error);
    ASSERT_NE(staged, nullptr) << error;
    CommitStaged(w, *staged);
    auto* source = w.Find("Speaker")->GetComponent<AudioSource>();
    ASSERT_NE(source->clip, nullptr);
    EXPECT_EQ(source->clip, Audio::Find("beep"));
    EXPECT_EQ(DumpComponent(source)["clip"], "beep");

    // A copy names the same clip.
    GameObject* copy = Instantiate(*source->gameObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<AudioSource>()->clip, source->clip);
}

TEST_F(ClipFields, NoClipIsNullOrEmpty) {
    for (const Json& none : {Json(), Json("")}) {
        std::string error;
        auto staged = Stage(none, &error);
        ASSERT_NE(staged, nullptr) << error;
        CommitStaged(w, *staged);
        EXPECT_EQ(w.Find("Speaker")->GetComponent<AudioSource>()->clip, nullptr);
        // Both rounds use the same object name; without this, Find could return the one from the
        // round before.
        w.DestroyImmediate(w.Find("Speaker"));
    }
}

TEST_F(ClipFields, BadClipValuesFailTheLoadNamingWhatIsWrong) {
    struct Case {
        Json value;
        std::string mention;
    };
    // The values are a name that no clip has, a number, and an array, which stays refused even
    // though its one element is a valid name.
    const Case cases[] = {{"nope", "\"nope\""}, {5, "name of a sound clip"}, {Json::array({"beep"}), "clip"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Stage(c.value, &error), nullptr) << c.value;
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
        EXPECT_NE(error.find("clips.json"), std::string::npos) << error;
        EXPECT_NE(error.find("Speaker"), std::string::npos) << error;
    }
    // A failed stage adds nothing to the world, so three failures leave no Speaker.
    EXPECT_EQ(w.Find("Speaker"), nullptr);
}

}  // namespace
}  // namespace bf
