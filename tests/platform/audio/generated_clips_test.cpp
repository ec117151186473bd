// The clips the build synthesises: present in the generated asset folder, decodable, of the
// expected shape, and the same bytes on every run of the generator.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/test_support.h"

// POSIX leaves it to the program to declare this variable. RunGenerator passes it to posix_spawn,
// so the generator runs with this process's environment.
extern char** environ;

namespace bf {
namespace {

namespace fs = std::filesystem;

// One row of the table. The name is the file's stem under sound/, both bounds on the length are
// inclusive, and loop decides whether the test checks the seam or silent ends.
struct Expected {
    const char* name;
    float minSeconds;
    float maxSeconds;
    bool loop;
};

// The names the game's code and scenes play, with the lengths their uses call for.
const Expected kExpected[] = {
    {"BtnDown", 0.02f, 0.15f, false},
    {"event", 0.3f, 1.5f, false},
    {"bite", 0.1f, 0.6f, false},
    {"eat", 0.1f, 0.8f, false},
    {"drink", 0.1f, 0.8f, false},
    {"swim", 1.0f, 4.0f, true},
    {"jump", 0.1f, 1.0f, false},
    {"splash", 0.2f, 1.5f, false},
    {"dash", 0.1f, 0.8f, false},
    {"hurt", 0.1f, 0.8f, false},
    {"death", 0.5f, 3.0f, false},
    {"levelup", 0.3f, 2.0f, false},
    {"mission_complete", 0.5f, 3.0f, false},
    {"tame", 0.3f, 2.0f, false},
    {"upgrade", 0.1f, 1.0f, false},
    {"creature_bite", 0.1f, 0.8f, false},
    {"creature_hit", 0.1f, 0.8f, false},
    {"creature_die", 0.3f, 2.0f, false},
    {"music", 8.0f, 16.0f, true},
    {"underwater", 8.0f, 16.0f, true},
};

// Audio is reached through static calls, so its state would outlive a test. Resetting on both
// sides keeps one row from seeing what another loaded.
class GeneratedClips : public ::testing::TestWithParam<Expected> {
protected:
    void SetUp() override { Audio::Reset(); }
    void TearDown() override { Audio::Reset(); }
};

TEST_P(GeneratedClips, ExistsDecodesAndHasItsShape) {
    const Expected& e = GetParam();
    // Fatal checks guard the two values dereferenced below, the path found and the clip loaded;
    // the remaining checks only record a failure and go on.
    auto file = Assets::Find(std::string("sound/") + e.name + ".wav");
    ASSERT_TRUE(file) << e.name << ".wav is not in any asset folder; the build writes it";
    std::string error;
    auto clip = Audio::LoadClip(*file, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->name(), e.name);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 22050);
    EXPECT_GE(clip->length(), e.minSeconds);
    EXPECT_LE(clip->length(), e.maxSeconds);

    const auto& s = clip->samples();
    // The comparison is done in int because -32768 has no positive int16_t. A sample at either end
    // of the range therefore fails the check against 32767: -32768 counts as a peak of 32768.
    int peak = 0;
    for (int16_t v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 8000) << "too quiet to hear";
    EXPECT_LT(peak, 32767) << "clipped";

    // The steepest move between neighbouring samples is the clip's own measure of a normal step.
    // For samples 0, 300, 500, 200 it is 300, so the seam of 200 from last back to first would
    // pass as a loop.
    int largestStep = 0;
    for (size_t i = 1; i < s.size(); ++i)
        largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    const int seam = std::abs(s.front() - s.back());
    if (e.loop) {
        // Round the loop, the last sample leads into the first like any two neighbours.
        EXPECT_LE(seam, largestStep) << "the loop clicks where it wraps";
    } else {
        // A one-off sound starts and ends in silence, without a click.
        EXPECT_LE(std::abs(s.front()), 64);
        EXPECT_LE(std::abs(s.back()), 64);
    }
}

// Each row's test is named after its clip. googletest accepts only letters, digits and underscores
// there and needs the names to be unique, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Table, GeneratedClips, ::testing::ValuesIn(kExpected),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(GeneratedClipFolder, LoadsWholeUnderTheGamesNames) {
    Audio::Reset();
    // The recorder must exist before LoadAll runs, or messages logged while loading would be
    // missed and the zero count below would prove nothing.
    test::TraceRecorder trace;
    auto clips = Audio::LoadAll("sound");
    for (const Expected& e : kExpected)
        EXPECT_TRUE(clips.count(e.name)) << e.name;
    EXPECT_EQ(trace.Events("log").size(), 0u);
    Audio::Reset();
}

// Binary mode keeps the bytes untranslated. A file that can't be opened gives an empty string, not
// an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the generator without a shell; its exit status.
int RunGenerator(const std::vector<std::string>& args) {
    // The argument list needs writable, null-terminated strings and a closing null pointer. It
    // only points into program and copies, so both must stay alive and unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    std::string program = BF_SOUNDGEN_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number directly and takes the path as given, without a search
    // through PATH.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // The exit status has meaning only if the process ended by itself. Death by a signal gives -1,
    // which no real status from 0 to 255 can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A directory is listed in no particular order; the sorted set lets two folders be compared
// directly.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

TEST(Soundgen, WritesTheSameBytesEveryRun) {
    const fs::path a = test::FreshDir("soundgen-a");
    const fs::path b = test::FreshDir("soundgen-b");
    ASSERT_EQ(RunGenerator({"--out", a.string()}), 0);
    ASSERT_EQ(RunGenerator({"--out", b.string()}), 0);
    ASSERT_EQ(Names(a), Names(b));
    // The name sets are already known to be equal, so walking one folder covers both. Comparing
    // inside EXPECT_TRUE keeps raw audio bytes out of a failure message.
    for (const std::string& name : Names(a))
        EXPECT_TRUE(ReadAll(a / name) == ReadAll(b / name)) << name << " differs between two runs";
    // And the build's own copies are those bytes too.
    for (const Expected& e : kExpected) {
        auto built = Assets::Find(std::string("sound/") + e.name + ".wav");
        ASSERT_TRUE(built) << e.name;
        EXPECT_TRUE(ReadAll(*built) == ReadAll(a / (std::string(e.name) + ".wav"))) << e.name;
    }
}

// The generator clears out a .wav it doesn't produce but leaves a file of another kind alone.
TEST(Soundgen, RemovesClipsTheTableNoLongerHas) {
    const fs::path dir = test::FreshDir("soundgen-stale");
    test::WriteTinyWav(dir / "retired.wav", 10);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // generator starts.
    std::ofstream(dir / "notes.txt") << "kept";
    ASSERT_EQ(RunGenerator({"--out", dir.string()}), 0);
    EXPECT_FALSE(fs::exists(dir / "retired.wav"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "event.wav"));
}

// Both an unknown flag and an empty argument list end with status 2, which stays distinct from the
// helper's -1 for a run that never finished normally.
TEST(Soundgen, RefusesUnknownArguments) {
    EXPECT_EQ(RunGenerator({"--bogus"}), 2);
    EXPECT_EQ(RunGenerator({}), 2);
}

}  // namespace
}  // namespace bf
