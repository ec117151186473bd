// The real program with its window, under a virtual display: it starts a scene, renders frames and
// writes the screenshot it was asked for. Without a display every case skips.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/render/renderer.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

int RunGame(const std::string& args) {
    // The GL driver is unloaded when the program closes its window at exit, and the leak checker
    // of a sanitizer build cannot attribute what it leaves; the program's own leaks are covered by
    // the in-process window tests.
    std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 " + std::string(BF_BRINEFALL_EXE) + " " + args + " >/dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int raw = pclose(p);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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

}  // namespace
}  // namespace bf
