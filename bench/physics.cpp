// Cost of one physics step with many moving trigger volumes, and of ray probes against the
// island ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bf {
namespace {

class ReportCounter : public Behaviour {
public:
    int64_t* count = nullptr;
    void OnTriggerEnter(Collider&) override { ++*count; }
    void OnTriggerStay(Collider&) override { ++*count; }
    void OnTriggerExit(Collider&) override { ++*count; }
};

struct Swarm {
    World world;
    std::vector<Transform*> swimmers;
    int64_t reports = 0;
    std::mt19937 rng{1234};

    explicit Swarm(int n, float spread) {
        World::SetCurrent(&world);
        RegisterPhysicsTypes();
        std::uniform_real_distribution<float> place(-spread, spread);
        for (int i = 0; i < n; ++i) {
            GameObject* go = world.CreateObject("fish" + std::to_string(i));
            go->transform()->SetPosition({place(rng), place(rng) * 0.3f, place(rng)});
            auto* rb = go->AddComponent<Rigidbody>();
            rb->isKinematic = true;
            rb->useGravity = false;
            auto* s = go->AddComponent<SphereCollider>();
            s->radius = 1.5f;
            s->isTrigger = true;
            go->AddComponent<ReportCounter>()->count = &reports;
            swimmers.push_back(go->transform());
        }
    }
    ~Swarm() { World::SetCurrent(nullptr); }

    void Move() {
        std::uniform_real_distribution<float> step(-0.3f, 0.3f);
        for (Transform* t : swimmers)
            t->Translate(Vector3{step(rng), step(rng), step(rng)}, Space::World);
    }
};

void BM_StepWithMovingTriggers(benchmark::State& state) {
    Time::Reset();
    Swarm swarm(static_cast<int>(state.range(0)), 60.0f);
    PhysicsSystem& physics = Physics::Attach(swarm.world);
    for (int i = 0; i < 5; ++i) {
        swarm.Move();
        physics.AfterFixedUpdate(Time::fixedDeltaTime);
    }
    swarm.reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        swarm.Move();
        state.ResumeTiming();
        physics.AfterFixedUpdate(Time::fixedDeltaTime);
    }
    state.counters["reports/step"] =
        benchmark::Counter(static_cast<double>(swarm.reports) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StepWithMovingTriggers)->Arg(500)->Unit(benchmark::kMicrosecond);

// The island ground, and `swimmers` trigger volumes around it that probes must pass by.
struct IslandScene {
    Swarm swarm;
    explicit IslandScene(int swimmers) : swarm(swimmers, 300.0f) {
        swarm.world.CreateObject("Ground")->AddComponent<HeightfieldCollider>();
        swarm.world.Frame(Time::fixedDeltaTime);
    }
};

// The spawner's first probe: straight down from 400 above, at most 800 long, the ground only.
void BM_RayProbeIsland(benchmark::State& state) {
    Time::Reset();
    IslandScene scene(static_cast<int>(state.range(0)));
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> where(-350.0f, 350.0f);
    int64_t hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        Vector3 origin{where(rng), 400.0f, where(rng)};
        hits += Physics::Raycast(origin, {0, -1, 0}, hit, 800.0f);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit rate"] =
        benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RayProbeIsland)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

// The second probe: unlimited, here slanted across the island so that it crosses many cells.
void BM_RayProbeIslandUnlimitedSlanted(benchmark::State& state) {
    Time::Reset();
    IslandScene scene(static_cast<int>(state.range(0)));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    RaycastHit hit;
    for (auto _ : state) {
        float a = angle(rng);
        Vector3 origin{390.0f * std::cos(a), 80.0f, 390.0f * std::sin(a)};
        Physics::Raycast(origin, Vector3{0, 30, 0} - origin, hit);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RayProbeIslandUnlimitedSlanted)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
