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
#include "platform/input/input.h"
#include "platform/render/renderer.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"

namespace bf::test {

class WindowPlatform : public ::testing::Test {
protected:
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
        RegisterPlatformTypes();
        RegisterServicesTypes();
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
