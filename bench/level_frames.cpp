// Heap allocations of the real level's steady frames, headless as the runner plays it: the level
// left alone, and the dolphin swimming in circles along the surface and under water, with the
// sea's creatures around it. A frame allocates nothing, also when the spawner moved objects
// between the pool and the sea or paid a kill (such frames are counted apart: bench/sea_traffic.h,
// MeasureFrames in bench/level_data.h). With --fail_on_alloc the program exits 1 when any measured
// frame allocated, which is how the test suite runs it. Set BF_HEAP_STACKS=N to print where the first N of those allocations
// come from.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include "bench/alloc_gate.h"
#include "bench/level_data.h"
#include "game/player/player_controller.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/debug_draw.h"

namespace {
using namespace bf;

// Frames before measuring (a minute and a half of play): the first frames start every component,
// fill the pools and grow the containers to their working size, the spawner brings the sea to its
// limit; the diving dolphin reaches the sea floor, whose contacts grow the physics lists once.
constexpr int kWarmUpFrames = 5400;
// The herd swims in from its places behind the dolphin and keeps meeting the dolphin's volume in
// new ways for a while: its touching pairs reach their working number later.
constexpr int kHerdWarmUpFrames = 5400;

// What the player does through the measured frames: the stick, and a key held down.
struct Play {
    float horizontal;
    float vertical;
    const char* heldKey;
    StoredHerd herd = {};
    int warmUpFrames = kWarmUpFrames;
    // The developer's debug lines on (F4): every creature out outlines its ranges each frame.
    bool debugLines = false;
};

void RunLevel(benchmark::State& state, const char* name, Play play) {
    bool onSurface = false;
    size_t lines = 0;
    {
        HeadlessLevel level;
        if (!OpenLevelFor(state, level, "brinefall-bench-level-frames", play.herd)) return;
        World& world = level.world();
        Input::SetScriptAxes(play.horizontal, play.vertical);
        if (play.heldKey) Input::SetKey(play.heldKey, true);
        DebugDraw::enabled = play.debugLines;
        for (int i = 0; i < play.warmUpFrames; ++i)
            world.Frame(1.0 / 60);
        // The herd members out now, to count the frames in which any of them is fighting.
        MeasureFrames(state, name, HerdOut(world), [&] { world.Frame(1.0 / 60); });
        lines = DebugDraw::Lines().size();
        DebugDraw::Reset();
        if (PlayerController* player = PlayerController::Instance()) onSurface = player->OnSurface();
        Input::Reset();
    }
    state.counters["on_surface"] = onSurface ? 1 : 0;  // where the last frame left the dolphin
    state.counters["debug_lines"] = double(lines);  // drawn in the last frame
}

void BM_LevelAtRest(benchmark::State& state) {
    RunLevel(state, "at rest", {0, 0, nullptr});
}
// Circles along the surface.
void BM_LevelSwimming(benchmark::State& state) {
    RunLevel(state, "swimming", {0.5f, 1, nullptr});
}
// Circles under water, the dive key held.
void BM_LevelDiving(benchmark::State& state) {
    RunLevel(state, "diving", {0.5f, 1, "F"});
}
// At rest among the creatures with the whole herd: five companions and three babies follow
// the dolphin and fight what bites it.
void BM_LevelWithHerd(benchmark::State& state) {
    RunLevel(state, "with the herd", {0, 0, nullptr, kWholeHerd, kHerdWarmUpFrames});
}
// The herd following the dolphin in circles along the surface.
void BM_LevelSwimmingWithHerd(benchmark::State& state) {
    RunLevel(state, "swimming with the herd", {0.5f, 1, nullptr, kWholeHerd, kHerdWarmUpFrames});
}

// Circles along the surface with the creatures' range outlines drawn.
void BM_LevelSwimmingWithRangeOutlines(benchmark::State& state) {
    RunLevel(state, "swimming with range outlines", {0.5f, 1, nullptr, {}, kWarmUpFrames, true});
}

// A fixed number of frames, so that every run measures the same stretch of play.
BENCHMARK(BM_LevelAtRest)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSwimming)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelDiving)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelWithHerd)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSwimmingWithHerd)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSwimmingWithRangeOutlines)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_gate::Main(argc, argv, "the level");
}
