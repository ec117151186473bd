// What the world's update pass costs against a plain loop making the same virtual calls: objects
// with three behaviours each, hung at a given depth below parents, so a cost that grows with the
// hierarchy shows. Each case also times the plain loop over the same behaviours in the same run
// and reports the ratio (world / plain). Arguments: objects, depth. Beside them, the cost and the
// heap allocations of raising an event and of sending a message by name.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <time.h>

#include <vector>

#include "platform/core/event.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace {
using namespace bf;

struct Counter : Behaviour {
    int n = 0;
    void Update() override { ++n; }
    void Hear(int v) { n += v; }
};
struct Summer : Behaviour {
    float sum = 0;
    void Update() override { sum += 0.5f; }
};
struct Flipper : Behaviour {
    bool on = false;
    void Update() override { on = !on; }
};

struct Scene {
    World world;
    std::vector<Behaviour*> behaviours;
    Scene(int objects, int depth) {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterCoreTypes();
        Transform* parent = nullptr;
        for (int d = 0; d < depth; ++d)
            parent = world.CreateObject("parent", parent)->transform();
        for (int i = 0; i < objects; ++i) {
            GameObject* go = world.CreateObject("obj", parent);
            behaviours.push_back(go->AddComponent<Counter>());
            behaviours.push_back(go->AddComponent<Summer>());
            behaviours.push_back(go->AddComponent<Flipper>());
        }
        world.Frame(1.0 / 60);  // runs every Start
    }
    ~Scene() { World::SetCurrent(nullptr); }
    void Plain() const {
        for (Behaviour* b : behaviours)
            b->Update();
    }
};

// CPU time of this thread: the ratio stays honest on a machine busy with other work.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double PlainSecondsPerPass(const Scene& s, int64_t passes) {
    const double t0 = CpuSeconds();
    for (int64_t i = 0; i < passes; ++i) {
        s.Plain();
        benchmark::ClobberMemory();
    }
    return (CpuSeconds() - t0) / double(passes);
}

void BM_WorldUpdates(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double t0 = CpuSeconds();
    int64_t passes = 0;
    for (auto _ : state) {
        s.world.RunUpdates();
        benchmark::ClobberMemory();
        ++passes;
    }
    const double world = passes ? (CpuSeconds() - t0) / double(passes) : 0;
    const double plain = PlainSecondsPerPass(s, passes);
    state.counters["plain_us"] = plain * 1e6;
    // With no objects both loops cost a few nanoseconds and their ratio means nothing.
    if (state.range(0) > 0) state.counters["ratio"] = world / plain;
}
BENCHMARK(BM_WorldUpdates)
    ->ArgNames({"objects", "depth"})
    ->ArgsProduct({{0, 30, 100, 300, 1000}, {0, 1, 3, 8}})
    ->Unit(benchmark::kMicrosecond);

void BM_PlainUpdates(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        s.Plain();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainUpdates)
    ->ArgName("objects")
    ->Arg(0)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// A message by name to one object of `components` components, each of which takes it (an
// animation event, the creatures' "Method1"), beside the same calls made directly; a message
// allocates nothing.
struct Listener : Behaviour {
    int n = 0;
    void Hear(int v) { n += v; }
    static void Bind(TypeBuilder<Listener>& t) { t.base<Behaviour>().method("Hear", &Listener::Hear); }
};

void BM_SendMessage(benchmark::State& state) {
    Scene s(0, 0);
    Registry::Register<Listener>("Listener");
    GameObject* go = s.world.CreateObject("listener");
    std::vector<Listener*> listeners;
    for (int i = 0; i < state.range(0); ++i)
        listeners.push_back(go->AddComponent<Listener>());
    go->SendMessage("Hear", Value(1));
    const long before = bench_heap::Allocations();
    const double t0 = CpuSeconds();
    int64_t sends = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(go->SendMessage("Hear", Value(1)));
        ++sends;
    }
    const double engine = sends ? (CpuSeconds() - t0) / double(sends) : 0;
    const long allocs = bench_heap::Allocations() - before;
    const double t1 = CpuSeconds();
    for (int64_t i = 0; i < sends; ++i) {
        for (Listener* l : listeners)
            l->Hear(1);
        benchmark::ClobberMemory();
    }
    const double plain = sends ? (CpuSeconds() - t1) / double(sends) : 0;
    state.counters["allocs_per_send"] = sends ? double(allocs) / double(sends) : 0;
    state.counters["plain_ns"] = plain * 1e9;
    state.counters["ratio"] = plain > 0 ? engine / plain : 0;
}
BENCHMARK(BM_SendMessage)->ArgName("components")->Arg(1)->Arg(3)->Arg(8);

// Raising an event with member subscribers on live objects; a raise allocates nothing.
void BM_EventRaise(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), 0);
    Event<int> e;
    std::vector<Counter*> counters;
    for (Behaviour* b : s.behaviours)
        if (auto* c = dynamic_cast<Counter*>(b)) {
            e.Add(c, &Counter::Hear);
            counters.push_back(c);
        }
    int v = 0;
    e(v);
    const long before = bench_heap::Allocations();
    int64_t raises = 0;
    for (auto _ : state) {
        e(++v);
        benchmark::ClobberMemory();
        ++raises;
    }
    const long allocs = bench_heap::Allocations() - before;
    state.counters["allocs_per_raise"] = raises ? double(allocs) / double(raises) : 0;
    state.counters["subscribers"] = double(e.size());
}
BENCHMARK(BM_EventRaise)
    ->ArgName("subscribers")
    ->Arg(0)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
