// The engine started the way the runner starts it with a window, in the test's own process, so a
// test can feed device events and read the frames back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/sandbox.h"
#include "app/setup.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"

namespace bf::test {

class WindowPlatform : public ::testing::Test {
protected:
    // One small hidden window stays open for the whole process: when the last window closes the
    // GL driver is unloaded, and what it leaves behind can no longer be attributed by the leak
    // checker. Each test still opens and closes the game's own window.
    static void SetUpTestSuite() {
        static render::Window* keepDriverLoaded = nullptr;  // never closed, not even at exit
        if (keepDriverLoaded) return;
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        render::WindowOptions o;
        o.width = 16;
        o.height = 16;
        o.hidden = true;
        std::string error;
        keepDriverLoaded = render::Window::Open(o, &error).release();
    }

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        auto project = Assets::Find("project.json");
        ASSERT_TRUE(project);
        std::string error;
        ASSERT_TRUE(Project::Load(project->string(), &error)) << error;
        Time::Reset();
        Time::fixedDeltaTime = Project::Get().fixedDeltaTime;
        Input::Reset();
        RegisterCoreTypes();
        RegisterSandboxTypes();
        World::SetCurrent(&world);
        RunOptions options;
        options.headless = false;
        platform = std::make_unique<Platform>(world, options);
        ASSERT_TRUE(platform->ok());
        RegisterFacilityTypes();
        RegisterGameTypes();
        Services::SetLaunchOnDesktop(false);
    }
    void TearDown() override {
        Time::timeScale = 1;
        platform.reset();
        Input::Reset();
        World::SetCurrent(nullptr);
    }

    render::Image Frame() {
        world.Frame(1.0 / 60);
        render::Image image;
        EXPECT_TRUE(platform->ReadFrame(image.rgba, image.width, image.height));
        return image;
    }

    World world;
    std::unique_ptr<Platform> platform;
};

}  // namespace bf::test
