// Cost of one frame of the main loop with 1,000 objects, three behaviours each and a running
// routine apiece, and the heap allocations a steady-state frame makes (expected: none).
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace {
using namespace bf;

struct Mover : Behaviour {
    float speed = 1;
    void Update() override { transform()->Translate({0, 0, speed * Time::deltaTime}); }
};
struct Turner : Behaviour {
    void FixedUpdate() override { transform()->Rotate({0, 10 * Time::deltaTime, 0}); }
};
struct Pulser : Behaviour {
    int beats = 0;
    void LateUpdate() override { beats += transform()->position().z > 100 ? 1 : 0; }
    Routine cr_Beat() {
        while (true) {
            co_await WaitForSeconds(0.25f);
            ++beats;
            co_await NextFrame();
        }
    }
};

void BM_FrameLoop(benchmark::State& state) {
    Time::Reset();
    World world;
    World::SetCurrent(&world);
    RegisterCoreTypes();
    for (int i = 0; i < 1000; ++i) {
        GameObject* go = world.CreateObject("obj");
        go->AddComponent<Mover>();
        go->AddComponent<Turner>();
        auto* p = go->AddComponent<Pulser>();
        p->StartCoroutine(p->cr_Beat());
    }
    for (int i = 0; i < 120; ++i)
        world.Frame(1.0 / 60);  // warm up: starts, pools, capacities
    long before = bench_heap::Allocations();
    int64_t frames = 0;
    for (auto _ : state) {
        world.Frame(1.0 / 60);
        ++frames;
    }
    long allocs = bench_heap::Allocations() - before;
    state.counters["allocs_per_frame"] = benchmark::Counter(frames ? double(allocs) / double(frames) : 0);
    state.counters["routines"] = double(world.routines().ActiveCount());
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
