// Copying objects of the real level with Instantiate, field by field through the type registry,
// beside the old way of writing the hierarchy out as data and loading it back: the time and the
// heap allocations of one copy. The copies go under an inactive object, as the pool's templates
// do, so that they do not wake.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <string>

#include "bench/level_data.h"
#include "platform/core/loader.h"
#include "platform/core/world.h"

namespace {
using namespace bf;

using CopyFn = GameObject* (*)(const GameObject&, Transform*);

void BM_Copy(benchmark::State& state, const char* path, CopyFn copy) {
    std::string error;
    HeadlessLevel level;
    if (!level.Open("brinefall-bench-instantiate", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    World& world = level.world();
    world.Frame(1.0 / 60);
    GameObject* original = world.FindByPath(path, true);
    GameObject* shelf = world.CreateObject("Shelf");
    shelf->SetActive(false);
    if (!original) {
        state.SkipWithError((std::string("the level has no ") + path).c_str());
        return;
    }
    long allocs = 0;
    for (auto _ : state) {
        const long before = bench_heap::Allocations();
        GameObject* made = copy(*original, shelf->transform());
        allocs += bench_heap::Allocations() - before;
        state.PauseTiming();
        if (made) world.DestroyImmediate(made);
        state.ResumeTiming();
    }
    state.counters["allocs_per_copy"] = double(allocs) / double(state.iterations());
}

void RegisterCopies() {
    for (const char* path : {"Player", "Pool/Popup/FloatingText", "HUD"}) {
        benchmark::RegisterBenchmark((std::string("BM_Instantiate/") + path + "/direct").c_str(), BM_Copy,
                                     path, CopyFn(&Instantiate))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_Instantiate/") + path + "/through_data").c_str(),
                                     BM_Copy, path, CopyFn(&InstantiateThroughData))
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterCopies();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
