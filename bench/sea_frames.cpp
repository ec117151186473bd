// The real level headless with its sea full: the spawner at its limit, creatures hit one after
// another (each hit turns it on the dolphin or makes it flee, and floats a damage text), killed
// (the reward, its sound and text), and left behind when the dolphin moves on, so that the pool's
// objects keep going out and coming back. Reports simulated frames per second, how many times
// faster than real time the level runs (at 60 frames a second), and heap allocations per steady
// frame, after a warm-up in which the pool has handed out its objects many times over. Frames in
// which objects moved between the pool and the sea are counted apart (bench/sea_traffic.h).
//
// --fail_on_alloc exits 1 when any other measured frame allocated; BF_HEAP_STACKS=N prints where
// the first N allocations come from.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <string>

#include "bench/alloc_gate.h"
#include "bench/level_data.h"
#include "bench/sea_traffic.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"

namespace {
using namespace bf;

constexpr double kFrame = 1.0 / 60;
// Two spots in deep water farther apart than the return distance: each move leaves the whole
// sea behind and fills it anew around the dolphin.
const Vector3 kSpots[] = {{0, -2, -230}, {260, -2, 0}};
// Frames between two moves, between two hits.
constexpr int kMoveEvery = 60 * 120;
constexpr int kHitEvery = 150;
// Four moves, every pooled object out many times over; measuring starts 55 s after the last move,
// when the new sea has reached its limit, and ends before the next.
constexpr int kWarmUpFrames = 4 * kMoveEvery + 60 * 55;

// What the player would do to the sea: hits the next creature out that still lives, keeps the
// dolphin alive, and moves on now and then.
class SeaPlay {
public:
    void Frame(World& world, int64_t frame) {
        PlayerController* player = PlayerController::Instance();
        BotController* spawner = BotController::Instance.get();
        if (!player || !spawner) return;
        // Fed, watered and healed whenever a need runs low: the dolphin never dies, so the level
        // never pauses.
        PlayerStats& stats = *player->Stats();
        for (StatType t : kAllStatTypes)
            if (stats.GetCurrentValue(t) < stats.GetMaxValue(t) / 2) stats[t] = stats.GetMaxValue(t);
        if (frame % kMoveEvery == 0) {
            spot_ = 1 - spot_;
            player->transform()->SetPosition(kSpots[spot_]);
        }
        if (frame % kHitEvery == 0 && !spawner->objects_spawned.empty()) {
            const size_t n = spawner->objects_spawned.size();
            for (size_t k = 0; k < n; ++k) {
                next_ = (next_ + 1) % n;
                if (auto* npc = dynamic_cast<NPCBehaviour*>(spawner->objects_spawned[next_].NPC()); npc && !npc->Dead()) {
                    npc->TakeDamage(player->damage);
                    break;
                }
            }
        }
        world.Frame(kFrame);
    }

private:
    int spot_ = 1;
    size_t next_ = 0;
};

void BM_SeaAtTheLimit(benchmark::State& state) {
    ResetProcessState();
    ResetGameState();
    Random::InitState(1);
    long allocs = 0, trafficAllocs = 0;
    int64_t frames = 0, framesWithAllocs = 0, trafficFrames = 0;
    size_t out = 0, registered = 0, alive = 0, chasing = 0;
    float timeScale = 0;
    {
        std::string error;
        HeadlessLevel level;
        if (!level.Open("brinefall-bench-sea-frames", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        World& world = level.world();
        Input::SetScriptAxes(0.3f, 1);  // swims in a wide circle between the moves
        SeaPlay play;
        int64_t frame = 0;
        for (; frame < kWarmUpFrames; ++frame)
            play.Frame(world, frame);
        SeaTraffic traffic;
        traffic.Before();
        {
            bench_heap::Watch watch;
            for (auto _ : state) {
                traffic.Before();
                const long before = bench_heap::Allocations();
                play.Frame(world, frame++);
                const long made = bench_heap::Allocations() - before;
                ++frames;
                if (traffic.Moved()) {
                    trafficAllocs += made;
                    ++trafficFrames;
                    continue;
                }
                allocs += made;
                framesWithAllocs += made > 0 ? 1 : 0;
            }
        }
        if (BotController* spawner = BotController::Instance.get()) {
            out = spawner->objects_spawned.size();
            registered = spawner->all_inited_npc.size();
            for (const auto& node : spawner->objects_spawned)
                if (auto* npc = dynamic_cast<NPCBehaviour*>(node.NPC()); npc && !npc->Dead()) {
                    ++alive;
                    chasing += npc->state == NPCBehaviour::States::Agressive;
                }
        }
        timeScale = Time::timeScale;
        Input::Reset();
    }
    bench_gate::Measured()["at the limit"] += allocs;
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(double(frames) * kFrame, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = frames > trafficFrames ? double(allocs) / double(frames - trafficFrames) : 0;
    state.counters["frames_with_allocs"] = double(framesWithAllocs);
    state.counters["traffic_frames"] = double(trafficFrames);
    state.counters["traffic_allocs"] = double(trafficAllocs);
    state.counters["out"] = double(out);
    state.counters["registered"] = double(registered);
    state.counters["alive"] = double(alive);
    state.counters["chasing"] = double(chasing);
    state.counters["time_scale"] = timeScale;  // 1: the level ran to the end unpaused
}

// A minute of play measured, the same stretch on every run.
BENCHMARK(BM_SeaAtTheLimit)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_gate::Main(argc, argv, "the full sea");
}
