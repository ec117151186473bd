// Cost of a 1280x720 frame of a crowded sea through the render system on the software GL
// renderer: the level's sky, water, island and sea floor, a sweep of creatures all around the
// camera (about half of them behind it or out of the side of the view) and 100 floating texts.
// Reports the median and 95th percentile frame time, the CPU time a frame takes (the whole process,
// the software rasteriser's threads included, and the main thread alone: beside the wall time they
// tell a slow frame from a machine busy with other work), the draw calls, what culling left out,
// the ground parts and creatures drawn in a coarser version and the heap allocations per frame.
// Needs a display; run it under xvfb-run without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "bench/heap_counter.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"

namespace {
using namespace bf;

struct Display {
    std::unique_ptr<render::Window> window;
    std::unique_ptr<render::Renderer> renderer;
    std::string error;
};

Display& TheDisplay() {
    static Display d = [] {
        Display out;
        // The software rasteriser, so that figures compare between machines with and without a GPU.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        render::WindowOptions options;
        options.hidden = true;
        options.vsync = false;
        out.window = render::Window::Open(options, &out.error);
        if (out.window) out.renderer = render::Renderer::Create(*out.window, {}, &out.error);
        return out;
    }();
    return d;
}

double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

MeshRenderer* AddMesh(World& world, const char* name, const char* generator, Vector3 at) {
    GameObject* go = world.CreateObject(name);
    go->transform()->SetPosition(at);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->generator = generator;
    return mr;
}

void BM_RenderCrowd(benchmark::State& state) {
    Display& d = TheDisplay();
    if (!d.renderer) {
        state.SkipWithError(("cannot render (" + d.error + "); run under xvfb-run").c_str());
        return;
    }
    RegisterRenderTypes();
    Screen::SetSize(d.window->Width(), d.window->Height());
    const int creatures = static_cast<int>(state.range(0));
    {
        // Systems outlive the world they joined.
        auto settings = RenderSettings::MakeSceneSystem();
        std::unique_ptr<RenderSystem> system;
        World world;
        World::SetCurrent(&world);
        world.AddSystem(settings.get());
        system = std::make_unique<RenderSystem>(world, *d.renderer);
        world.AddSystem(system.get());

        GameObject* cam = world.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform()->SetPosition({0, 3, -200});
        cam->transform()->SetEulerAngles({8, 0, 0});
        cam->AddComponent<Camera>();
        AddMesh(world, "Sky", "sky", {0, 0, 0})->sky = true;
        MeshRenderer* water = AddMesh(world, "Water", "water", {0, 0, 0});
        water->water = true;
        water->transparent = true;
        water->sortingOrder = -1;
        AddMesh(world, "Island", "terrain", {0, 0, 0});
        AddMesh(world, "SeaFloor", "seafloor", {0, 0, 0});

        const char* kinds[] = {"fish", "shark", "barracuda", "jellyfish", "turtle", "crab", "dolphin"};
        std::vector<MeshRenderer*> swimmers;
        for (int i = 0; i < creatures; ++i) {
            // All the way round the camera, 6 to 80 units away, a little below the surface.
            const float a = static_cast<float>(i) * 2.39996f;
            const float r = 6.0f + static_cast<float>((i * 37) % 75);
            MeshRenderer* m = AddMesh(world, "Creature", kinds[i % 7],
                                      {r * std::sin(a), -1.5f - static_cast<float>(i % 5), -200 + r * std::cos(a)});
            m->transform()->SetEulerAngles({0, static_cast<float>((i * 53) % 360), 0});
            m->bendAmplitude = 0.2f;
            m->transparent = i % 7 == 3;  // the jellyfish
            swimmers.push_back(m);
        }
        for (int i = 0; i < 100; ++i) {
            GameObject* go = world.CreateObject("Popup");
            const float x = static_cast<float>(i % 10) * 2.0f - 9.0f;
            go->transform()->SetPosition({x, 1.0f + static_cast<float>(i / 10) * 0.6f, -180});
            auto* text = go->AddComponent<TextMesh>();
            text->text = (i % 2 ? "-" : "+") + std::to_string(5 + i % 20);
            text->color = i % 2 ? Color{1, 0.2f, 0.2f, 1} : Color{1, 0.9f, 0.2f, 1};
            text->characterSize = 0.5f;
        }

        auto frame = [&](int n) {
            for (size_t i = 0; i < swimmers.size(); ++i)
                swimmers[i]->bendPhase = static_cast<float>(n * 7 + static_cast<int>(i) * 40);
            world.Frame(1.0 / 60);
            d.renderer->Finish();
        };
        int n = 0;
        for (; n < 10; ++n)  // warm-up: shader compilation, mesh generation and uploads
            frame(n);
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(state.max_iterations));
        const long allocationsBefore = bench_heap::Allocations();
        bench_heap::Watch watch;  // BF_HEAP_STACKS=N prints where the first N come from
        const double processBefore = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double threadBefore = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            frame(n++);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const long allocations = bench_heap::Allocations() - allocationsBefore;
        const double frames = static_cast<double>(std::max<size_t>(1, ms.size()));
        state.counters["cpu_ms"] = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore) / frames;
        state.counters["main_cpu_ms"] = (CpuMs(CLOCK_THREAD_CPUTIME_ID) - threadBefore) / frames;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["draw_calls"] = d.renderer->Stats().drawCalls;
        state.counters["culled"] = d.renderer->Stats().culled;
        state.counters["culled_parts"] = d.renderer->Stats().culledParts;
        state.counters["coarse_parts"] = d.renderer->Stats().coarseParts;
        state.counters["coarse_meshes"] = d.renderer->Stats().coarseMeshes;
        state.counters["triangles"] = d.renderer->Stats().triangles;
        state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
        state.SetLabel(d.window->GlDescription());
        World::SetCurrent(nullptr);
    }
    Time::Reset();
}

}  // namespace

BENCHMARK(BM_RenderCrowd)
    ->ArgName("creatures")
    ->Arg(0)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
