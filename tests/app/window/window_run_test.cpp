// The real program with its window, under a virtual display: it starts a scene, renders frames and
// writes the screenshot it was asked for. Without a display every case skips.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/render/renderer.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

struct Result {
    int status = -1;
    std::string errors;  // what the program wrote to stderr
};

// `environment` goes before the command, as a shell's VAR=value assignments.
Result RunGameWithErrors(const std::string& args, const std::string& environment = "") {
    // The GL driver is unloaded when the program closes its window at exit, and the leak checker
    // of a sanitizer build cannot attribute what it leaves; the program's own leaks are covered by
    // the in-process window tests.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + environment + " " + std::string(BF_BRINEFALL_EXE) + " " +
                      args + " 2>&1 >/dev/null";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.errors.append(buf, n);
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

int RunGame(const std::string& args) {
    return RunGameWithErrors(args).status;
}

// The trace's last line, the run's end: how many frames ran and the real seconds they took.
nlohmann::json EndOfTrace(const std::filesystem::path& trace) {
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    auto end = nlohmann::json::parse(last, nullptr, false);
    EXPECT_FALSE(end.is_discarded()) << "no trace at " << trace;
    EXPECT_EQ(end.value("ev", ""), "end") << last;
    return end;
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

TEST_F(WindowRun, SandboxFramesEndInAScreenshotOfTheWindow) {
    auto dir = test::FreshDir("window-screenshot");
    const auto png = dir / "out.png";
    ASSERT_EQ(RunGame("--scene sandbox --frames 5 --screenshot " + png.string() + " --data-dir " +
                      (dir / "data").string()),
              0);
    std::ifstream in(png, std::ios::binary);
    ASSERT_TRUE(in) << "no screenshot at " << png;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    render::Image image;
    std::string error;
    ASSERT_TRUE(render::DecodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 720);
    // The sandbox's button is drawn in the middle of the sky.
    const uint8_t* centre = &image.rgba[(static_cast<size_t>(330) * 1280 + 550) * 4];
    const uint8_t* corner = &image.rgba[(static_cast<size_t>(20) * 1280 + 20) * 4];
    EXPECT_GT(std::abs(int(centre[0]) - int(corner[0])) + std::abs(int(centre[1]) - int(corner[1])), 40);
}

TEST_F(WindowRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
    auto dir = test::FreshDir("window-screenshot-bad");
    EXPECT_EQ(RunGame("--scene sandbox --frames 2 --screenshot " + (dir / "missing" / "out.png").string() +
                      " --data-dir " + (dir / "data").string()),
              1);
}

// With a window, --seconds is real time: at 20 frames a second a one-second run is about 20
// frames, not the 60 a headless second has.
TEST_F(WindowRun, SecondsAreRealTimeInTheWindow) {
    auto dir = test::FreshDir("window-seconds");
    ASSERT_EQ(RunGame("--scene sandbox --seconds 1 --max-fps 20 --trace " + (dir / "t.jsonl").string() +
                      " --data-dir " + (dir / "data").string()),
              0);
    auto end = EndOfTrace(dir / "t.jsonl");
    EXPECT_GE(end.value("t", 0.0), 1.0);
    EXPECT_LT(end.value("frames", 0), 30);
}

// The game's lines of a trace: what happened in the sea and on the HUD, frame by frame, without
// the lines that tell how it was run or what the machine offered (window, sound device).
std::vector<std::string> GameLines(const std::filesystem::path& trace) {
    std::ifstream in(trace);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line, nullptr, false);
        if (e.is_discarded()) continue;
        const std::string ev = e.value("ev", "");
        if (ev == "run" || ev == "log" || ev == "end") continue;
        out.push_back(line);
    }
    return out;
}

// In fixed steps a windowed run, however slowly its frames are drawn, is its headless run: the
// same frames at the same times with the same creatures where the script meets them.
TEST_F(WindowRun, AFixedStepRunRepeatsTheHeadlessRunFrameByFrame) {
    auto dir = test::FreshDir("window-fixed-step");
    const std::string script = "tests/scenarios/swim.jsonl";  // tests run in the source folder
    const std::string common = " --scene volcano_island --seconds 3.5 --script " + script + " --trace ";
    ASSERT_EQ(RunGame("--headless" + common + (dir / "headless.jsonl").string() + " --data-dir " +
                      (dir / "data-headless").string()),
              0);
    ASSERT_EQ(RunGame("--fixed-step --max-fps 0" + common + (dir / "window.jsonl").string() + " --data-dir " +
                      (dir / "data-window").string()),
              0);
    const auto headless = GameLines(dir / "headless.jsonl");
    ASSERT_GT(headless.size(), 20u);
    EXPECT_EQ(GameLines(dir / "window.jsonl"), headless);
    EXPECT_EQ(EndOfTrace(dir / "window.jsonl").value("frames", 0), 210);
}

// Without vsync (the virtual display has none) the frames are held to --max-fps.
TEST_F(WindowRun, FramesAreHeldToTheCap) {
    auto dir = test::FreshDir("window-cap");
    ASSERT_EQ(RunGame("--scene sandbox --frames 6 --max-fps 5 --trace " + (dir / "t.jsonl").string() +
                      " --data-dir " + (dir / "data").string()),
              0);
    // Five waits of a fifth of a second between the six frames.
    EXPECT_GE(EndOfTrace(dir / "t.jsonl").value("t", 0.0), 0.95);
}

bool HasLineStarting(const std::string& text, const std::string& prefix) {
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, prefix.size(), prefix) == 0) return true;
        size_t next = text.find('\n', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return false;
}

// The virtual display has no sound card: the game says so in one line of its own, and the audio
// libraries' own error lines stay out of the way, unless the user asked for them.
TEST_F(WindowRun, WithoutASoundCardOnlyTheGamesOwnNoticeIsPrinted) {
    auto dir = test::FreshDir("window-audio");
    Result r = RunGameWithErrors("--scene sandbox --frames 2 --data-dir " + (dir / "data").string());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(HasLineStarting(r.errors, "ALSA lib")) << r.errors;
    EXPECT_FALSE(HasLineStarting(r.errors, "AL lib:")) << r.errors;
    if (r.errors.find("Audio: no sound device") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound device: " << r.errors;

    Result asked = RunGameWithErrors("--scene sandbox --frames 2 --data-dir " + (dir / "data").string(),
                                     "ALSOFT_LOGLEVEL=1");
    ASSERT_EQ(asked.status, 0) << asked.errors;
    EXPECT_TRUE(HasLineStarting(asked.errors, "AL lib:")) << "the user's own log level holds: " << asked.errors;
}

}  // namespace
}  // namespace bf
