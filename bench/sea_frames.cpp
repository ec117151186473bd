// The real level headless with its sea full: the spawner at its limit, creatures hit one after
// another (each hit turns it on the dolphin or makes it flee, and floats a damage text), killed
// (the reward, its sound and text), and left behind when the dolphin moves on, so that the pool's
// objects keep going out and coming back; once alone, once with the whole herd (five companions
// and three babies restored from the store) following the dolphin and fighting what bites it.
// Reports simulated frames per second, how many times faster than real time the level runs, and
// heap allocations per steady frame, after a warm-up in which the pool has handed out its objects
// many times over. Frames in which objects moved between the pool and the sea or a kill was paid
// are counted apart (bench/sea_traffic.h); the sea allocates nothing in those either, and the
// allocation gate holds them to it too.
//
// Times real time: every frame simulates 1/60 s (the headless frame length, `--dt`), in which the
// engine runs the fixed steps of 0.02 s that are due (five in six frames have one), so
// x_real_time = frames * (1/60 s) / the CPU seconds the frames took.
//
// --fail_on_alloc exits 1 when a gated frame allocated; BF_HEAP_STACKS=N prints where the first N
// allocations of the measured frames come from.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <utility>
#include <vector>

#include "bench/alloc_gate.h"
#include "bench/level_data.h"
#include "game/companions/ally.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/player/player_controller.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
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

// What the player would do to the sea: hits a creature out that still lives, keeps the dolphin
// alive, and moves on now and then, the herd with it. Alone it hits the creatures in turn; with
// the herd it bites the nearest one as its attack button does, which turns the herd on it.
class SeaPlay {
public:
    explicit SeaPlay(std::vector<Ally*> herd) : herd_(std::move(herd)) {}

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
            const Vector3 by = kSpots[spot_] - player->transform()->position();
            player->transform()->SetPosition(kSpots[spot_]);
            // The herd keeps its places around the dolphin.
            for (Ally* a : herd_)
                a->transform()->SetPosition(a->transform()->position() + by);
        }
        if (frame % kHitEvery == 0 && !spawner->objects_spawned.empty()) {
            if (NPCBehaviour* npc = herd_.empty() ? NextAlive(*spawner) : NearestAlive(*spawner, *player)) {
                npc->TakeDamage(player->damage);
                if (!herd_.empty()) player->OnAttackEnemy(npc);
            }
        }
        world.Frame(kFrame);
    }
    const std::vector<Ally*>& herd() const { return herd_; }

private:
    NPCBehaviour* NextAlive(BotController& spawner) {
        const size_t n = spawner.objects_spawned.size();
        for (size_t k = 0; k < n; ++k) {
            next_ = (next_ + 1) % n;
            if (auto* npc = dynamic_cast<NPCBehaviour*>(spawner.objects_spawned[next_].NPC()); npc && !npc->Dead())
                return npc;
        }
        return nullptr;
    }
    static NPCBehaviour* NearestAlive(BotController& spawner, PlayerController& player) {
        NPCBehaviour* nearest = nullptr;
        float best = 0;
        const Vector3 at = player.transform()->position();
        for (const auto& node : spawner.objects_spawned)
            if (auto* npc = dynamic_cast<NPCBehaviour*>(node.NPC()); npc && !npc->Dead()) {
                const float d = SqrMagnitude(npc->transform()->position() - at);
                if (!nearest || d < best) {
                    nearest = npc;
                    best = d;
                }
            }
        return nearest;
    }

    std::vector<Ally*> herd_;
    int spot_ = 1;
    size_t next_ = 0;
};

void RunSea(benchmark::State& state, const char* name, const StoredHerd& stored) {
    int64_t frames = 0;
    size_t out = 0, registered = 0, alive = 0, chasing = 0;
    float timeScale = 0;
    {
        HeadlessLevel level;
        if (!OpenLevelFor(state, level, "brinefall-bench-sea-frames", stored)) return;
        World& world = level.world();
        Input::SetScriptAxes(0.3f, 1);  // swims in a wide circle between the moves
        SeaPlay play(HerdOut(world));
        int64_t frame = 0;
        for (; frame < kWarmUpFrames; ++frame)
            play.Frame(world, frame);
        frames = MeasureFrames(state, name, play.herd(), [&] { play.Frame(world, frame++); }).frames;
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
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(double(frames) * kFrame, benchmark::Counter::kIsRate);
    state.counters["out"] = double(out);
    state.counters["registered"] = double(registered);
    state.counters["alive"] = double(alive);
    state.counters["chasing"] = double(chasing);
    state.counters["time_scale"] = timeScale;  // 1: the level ran to the end unpaused
}

void BM_SeaAtTheLimit(benchmark::State& state) {
    RunSea(state, "at the limit", {});
}
// Five companions and three babies following the dolphin and fighting among the creatures.
void BM_SeaWithTheHerd(benchmark::State& state) {
    RunSea(state, "with the herd", kWholeHerd);
}

// A minute of play measured, the same stretch on every run.
BENCHMARK(BM_SeaAtTheLimit)->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeaWithTheHerd)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_gate::Main(argc, argv, "the full sea");
}
