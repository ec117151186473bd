// Heap allocations of the real level's steady frames, headless as the runner plays it: the level
// left alone, and the dolphin swimming in circles along the surface and under water, with the
// sea's creatures around it. A steady frame allocates nothing; frames in which the spawner moved
// objects between the pool and the sea or paid a kill are counted apart (bench/sea_traffic.h).
// With --fail_on_alloc the program exits 1 when any other measured frame allocated, which is how
// the test suite runs it. Set BF_HEAP_STACKS=N to print where the first N of those allocations
// come from.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bench/alloc_gate.h"
#include "bench/level_data.h"
#include "bench/sea_traffic.h"
#include "game/companions/ally.h"
#include "game/player/player_controller.h"
#include "platform/core/world.h"
#include "platform/input/input.h"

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
};

void RunLevel(benchmark::State& state, const char* name, Play play) {
    long allocs = 0, trafficAllocs = 0;
    int64_t frames = 0, framesWithAllocs = 0, trafficFrames = 0;
    bool onSurface = false;
    int64_t fightingFrames = 0;
    double herdSize = 0;
    {
        HeadlessLevel level;
        if (!OpenLevelFor(state, level, "brinefall-bench-level-frames", play.herd)) return;
        World& world = level.world();
        Input::SetScriptAxes(play.horizontal, play.vertical);
        if (play.heldKey) Input::SetKey(play.heldKey, true);
        for (int i = 0; i < play.warmUpFrames; ++i)
            world.Frame(1.0 / 60);
        // The herd members out now, to count the frames in which any of them is fighting.
        const std::vector<Ally*> herd = HerdOut(world);
        SeaTraffic traffic;
        traffic.Before();
        {
            bench_heap::Watch watch;
            for (auto _ : state) {
                traffic.Before();
                const long before = bench_heap::Allocations();
                world.Frame(1.0 / 60);
                const long made = bench_heap::Allocations() - before;
                ++frames;
                fightingFrames += std::any_of(herd.begin(), herd.end(), [](const Ally* a) { return a->AttackingEnemy(); });
                if (traffic.Moved()) {
                    trafficAllocs += made;
                    ++trafficFrames;
                    continue;
                }
                allocs += made;
                framesWithAllocs += made > 0 ? 1 : 0;
            }
        }
        herdSize = static_cast<double>(herd.size());
        if (PlayerController* player = PlayerController::Instance()) onSurface = player->OnSurface();
        Input::Reset();
    }
    bench_gate::Measured()[name] += allocs;
    state.counters["allocs_per_frame"] = frames > trafficFrames ? double(allocs) / double(frames - trafficFrames) : 0;
    state.counters["frames_with_allocs"] = double(framesWithAllocs);
    state.counters["traffic_frames"] = double(trafficFrames);
    state.counters["traffic_allocs"] = double(trafficAllocs);
    state.counters["on_surface"] = onSurface ? 1 : 0;  // where the last frame left the dolphin
    state.counters["herd"] = herdSize;
    state.counters["herd_fighting_frames"] = double(fightingFrames);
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

// A fixed number of frames, so that every run measures the same stretch of play.
BENCHMARK(BM_LevelAtRest)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSwimming)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelDiving)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelWithHerd)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSwimmingWithHerd)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_gate::Main(argc, argv, "the level");
}
