// The runner's developer keys in a headless run: the keyboard's keys and a script's key lines
// switch the engine's debug lines alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/script.h"
#include "app/setup.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/render/debug_draw.h"

namespace bf {
namespace {

// Runs the engine in this process without a window: every test gets its own World and headless
// Platform, feeds keys in, and steps frames by hand.
class DeveloperKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        RegisterCoreTypes();
        World::SetCurrent(&world);
        RunOptions options;
        options.headless = true;
        platform = std::make_unique<Platform>(world, options);
        ASSERT_TRUE(platform->ok());
        RegisterFacilityTypes();
    }
    void TearDown() override {
        // The platform was built on the world, so it goes first, while that world is still the
        // current one.
        platform.reset();
        ResetProcessState();
        World::SetCurrent(nullptr);
    }
    // Parses one script line and runs it at once; nothing here waits for its "t". A failed ASSERT
    // leaves only this helper, so the test itself goes on.
    void Line(const std::string& json) {
        std::vector<ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParseScriptText(json, "keys.jsonl", lines, error)) << error;
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(RunScriptLine(world, lines[0], error)) << error;
    }
    void Frame() { world.Frame(1.0 / 60); }

    // Declared before the platform, so it is destroyed after it.
    World world;
    std::unique_ptr<Platform> platform;
};

TEST_F(DeveloperKeys, F4SwitchesTheDebugLinesOnAndOffOncePerPress) {
    Frame();
    EXPECT_FALSE(DebugDraw::enabled) << "off in a fresh run";
    Input::SetKey("F4", true);
    Frame();
    EXPECT_TRUE(DebugDraw::enabled);
    Frame();
    Frame();
    EXPECT_TRUE(DebugDraw::enabled) << "holding the key switches nothing more";
    // The key must be seen up for a frame before the next press counts as a new one: on, still on
    // while held, then off.
    Input::SetKey("F4", false);
    Frame();
    Input::SetKey("F4", true);
    Frame();
    EXPECT_FALSE(DebugDraw::enabled);
}

TEST_F(DeveloperKeys, AScriptsKeyTapSwitchesThemAsTheKeyboardDoes) {
    Line(R"({"t": 0, "do": "key", "key": "F4"})");
    Frame();
    EXPECT_TRUE(DebugDraw::enabled);
    EXPECT_FALSE(Input::GetKey("F4")) << "a tap lets the key go in the same frame";
    Line(R"({"t": 0, "do": "key", "key": "f4", "phase": "down"})");
    Frame();
    EXPECT_FALSE(DebugDraw::enabled) << "key names are not case-sensitive";
    EXPECT_TRUE(Input::GetKey("F4"));
    // Letting go switches nothing, so the lines stay off as the press before left them.
    Line(R"({"t": 0, "do": "key", "key": "F4", "phase": "up"})");
    Frame();
    EXPECT_FALSE(Input::GetKey("F4"));
    EXPECT_FALSE(DebugDraw::enabled);
}

TEST_F(DeveloperKeys, OtherKeysLeaveTheLinesAlone) {
    // Each key gets one frame down and one frame up, so a switch on either edge would show.
    for (const char* key : {"F3", "F5", "Escape", "4"}) {
        Input::SetKey(key, true);
        Frame();
        Input::SetKey(key, false);
        Frame();
    }
    EXPECT_FALSE(DebugDraw::enabled);
}

}  // namespace
}  // namespace bf
