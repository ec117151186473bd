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
#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "bench/alloc_gate.h"
#include "bench/level_data.h"
#include "bench/sea_traffic.h"
#include "game/companions/ally.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/storage/settings_store.h"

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
    // The stored companion list the level starts with, and the saved number of babies.
    const char* tamedAllies = "";
    int32_t children = 0;
    int warmUpFrames = kWarmUpFrames;
};


void RunLevel(benchmark::State& state, const char* name, Play play) {
    ResetProcessState();
    ResetGameState();
    Random::InitState(1);
    long allocs = 0, trafficAllocs = 0;
    int64_t frames = 0, framesWithAllocs = 0, trafficFrames = 0;
    bool onSurface = false;
    int64_t fightingFrames = 0;
    double herdSize = 0;
    {
        std::string error;
        HeadlessLevel level;
        if (!level.Open("brinefall-bench-level-frames", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        World& world = level.world();
        if (*play.tamedAllies || play.children) {
            // The herd comes back at level start from the store, as in the next run of the game.
            SettingsStore::Current()->SetString("TamedAllies", play.tamedAllies);
            SettingsStore::Current()->SetInt("ChildCount", play.children);
            // Three babies are had from the last baby level on; below it every companion that
            // meets the dolphin's volume would bring the message naming the level needed.
            SettingsStore::Current()->SetInt("PlayerLevel", 30);
            ResetGameState();
            if (!world.LoadSceneNow("volcano_island")) {
                state.SkipWithError("the level scene could not be loaded again");
                return;
            }
        }
        Input::SetScriptAxes(play.horizontal, play.vertical);
        if (play.heldKey) Input::SetKey(play.heldKey, true);
        for (int i = 0; i < play.warmUpFrames; ++i)
            world.Frame(1.0 / 60);
        // The herd members out now, to count the frames in which any of them is fighting.
        const std::vector<Ally*> herd = [&world] {
            std::vector<Ally*> out;
            for (Ally* a : world.FindObjectsOfType<Ally>())
                if (a->ally) out.push_back(a);
            return out;
        }();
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
    RunLevel(state, "with the herd", {0, 0, nullptr, "0,1,2,3,4", 3, kHerdWarmUpFrames});
}
// The herd following the dolphin in circles along the surface.
void BM_LevelSwimmingWithHerd(benchmark::State& state) {
    RunLevel(state, "swimming with the herd", {0.5f, 1, nullptr, "0,1,2,3,4", 3, kHerdWarmUpFrames});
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
