// The ground under a point, as movers ask for it every physics step: the heightfield read on its
// triangles, beside the engine's ray probe straight down that finds the same height.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/ground.h"
#include "platform/physics/physics.h"

namespace bf {
namespace {

struct Island {
    World world;
    Island() {
        World::SetCurrent(&world);
        world.CreateObject("Ground")->AddComponent<HeightfieldCollider>();
        world.Frame(Time::fixedDeltaTime);
    }
    ~Island() { World::SetCurrent(nullptr); }
};

void BM_GroundQuery(benchmark::State& state) {
    Time::Reset();
    Island island;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> where(-350.0f, 350.0f);
    GroundHit hit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::GroundAt({where(rng), 0.0f, where(rng)}, hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_GroundQuery)->Unit(benchmark::kNanosecond);

void BM_RayProbeDown(benchmark::State& state) {
    Time::Reset();
    Island island;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> where(-350.0f, 350.0f);
    RaycastHit hit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::Raycast({where(rng), 400.0f, where(rng)}, {0, -1, 0}, hit, 800.0f));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RayProbeDown)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
