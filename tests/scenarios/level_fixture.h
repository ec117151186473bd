// Runs the real level scene headless, in process, the way the runner does, so that scenario
// tests can drive input, step frames and look at the components and the trace.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "platform/core/math.h"
#include "platform/core/world.h"
#include "platform/storage/settings_store.h"
#include "tests/support/trace_recorder.h"

namespace bf {
class PlayerController;
class MainConroller;
class Food;
class NPCBehaviour;

namespace test {

class LevelScenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs whole frames of 1/60 s for `seconds` of real time.
    void Run(double seconds);
    void Frames(int n);
    PlayerController& Player();
    MainConroller& Level();
    GameObject& Find(const std::string& path);
    // The height of the terrain's physics shape (the triangles that are drawn) under a point,
    // probed from above; far below everything where no ground lies under it.
    float GroundUnder(const Vector3& p) const;
    // Puts the dolphin at a point, level, heading `yaw` degrees (0 along +z, 90 along +x).
    void Place(const Vector3& p, float yaw);
    // Counts trace events of a kind whose field `key` equals `value`.
    size_t Count(const std::string& ev, const std::string& key, const std::string& value) const;
    // Runs `seconds` of frames with a script's lines (docs/automation.md) as the runner runs
    // them: each in the first frame whose real time reaches its `t`. Fails the test on a line that
    // does not parse or run, or when lines are left over.
    void RunScript(const std::string& text, double seconds);
    // What the UI label at `path` showed, change by change.
    std::vector<std::string> Texts(const std::string& path) const;
    // Every stat of the dolphin at its maximum: through a long watch the level never pauses on a
    // death.
    void Heal();
    // Puts a creature or food just ahead of the dolphin's nose, inside the reach of its
    // interaction finder.
    void BringClose(Food& food);
    // Presses a UI button as a click would; throws with the reason when it cannot take the click.
    void Press(const std::string& path);
    // The attack button pressed as often as its cooldown lets it, the creature brought back to
    // the nose before each press (a hit coward flees), until it dies; throws after 30 bites.
    void BiteToDeath(NPCBehaviour& creature);

    // A first start shows the tutorial; by default a scenario starts as a player who has been
    // through it and nothing more (the first start's progress with the tutorial completed).
    bool first_start = false;

    // The scene SetUp starts; a fixture that starts elsewhere (the menu) sets it in its constructor.
    std::string firstScene = "volcano_island";
    std::filesystem::path dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<TraceRecorder> trace;
    std::unique_ptr<World> world;
    std::unique_ptr<Platform> platform;
};

}  // namespace test
}  // namespace bf
