// Handing pooled objects out and taking them back, as the spawner and the floating texts do every
// few frames: the cost of a Pop/Return pair once the pool has grown to its working size, and the
// heap allocations such a pair makes.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <vector>

#include "game/creatures/object_pool.h"
#include "game/register_game.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace {
using namespace bf;

void BM_PoolPopReturn(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    Time::Reset();
    World world;
    World::SetCurrent(&world);
    RegisterCoreTypes();
    RegisterGameTypes();
    GameObject* root = world.CreateObject("Pool");
    auto* pool = root->AddComponent<MonoPull>();
    GameObject* group = world.CreateObject("Fish", root->transform());
    GameObject* templ = world.CreateObject("FishTemplate", group->transform());
    templ->SetActive(false);
    pool->Init();
    // Grow the group to its working size, then keep `live` objects out.
    std::vector<GameObject*> out;
    for (int i = 0; i < live; ++i)
        out.push_back(pool->Pop("Fish"));
    world.Frame(1.0 / 60);
    long before = bench_heap::Allocations();
    size_t next = 0;
    for (auto _ : state) {
        pool->Return(out[next], "Fish");
        out[next] = pool->Pop("Fish");
        benchmark::DoNotOptimize(out[next]);
        next = (next + 1) % out.size();
    }
    state.counters["allocs_per_pair"] =
        double(bench_heap::Allocations() - before) / double(state.iterations());
}
BENCHMARK(BM_PoolPopReturn)->Arg(10)->Arg(100)->Arg(500);
}  // namespace

BENCHMARK_MAIN();
