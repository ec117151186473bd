// Cost of a whole 1280x720 frame of the level as the player sees it: the game's frame (input,
// physics, animation, behaviours) and the render system's frame (camera view, meshes, HUD), on the
// software GL renderer. Falls back to the sandbox scene when the level is not there. Reports the
// median and 95th percentile frame time, at the start above water (argument 0) and with the
// dolphin held under water in the same place (argument 1: fog, screen effects and the under-water
// scenery). Needs a display; run it under xvfb-run without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/setup.h"
#include "bench/level_data.h"
#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/project.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/ui.h"

namespace {
using namespace bf;

void BM_RenderLevel(benchmark::State& state) {
    // The software rasteriser, so that figures compare between machines with and without a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    render::WindowOptions options;
    options.hidden = true;
    options.vsync = false;
    std::string error;
    auto window = render::Window::Open(options, &error);
    std::unique_ptr<render::Renderer> renderer =
        window ? render::Renderer::Create(*window, {}, &error) : nullptr;
    if (!renderer) {
        state.SkipWithError(("cannot render (" + error + "); run under xvfb-run").c_str());
        return;
    }
    BenchLevelData data;
    if (!data.Open("brinefall-bench-render-level", error)) {
        state.SkipWithError(("project settings not found: " + error).c_str());
        return;
    }
    Screen::SetSize(window->Width(), window->Height());
    {
        // Systems outlive the world they joined.
        auto settings = RenderSettings::MakeSceneSystem();
        std::unique_ptr<RenderSystem> renderSystem;
        World world;
        World::SetCurrent(&world);
        Audio::UseSimulatedDevice();
        Input::Attach(world);
        Physics::Attach(world);
        Animation::Attach(world);
        Audio::Attach(world);
        AdSdk::Attach(world);
        world.AddSystem(settings.get());
        renderSystem = std::make_unique<RenderSystem>(world, *renderer);
        world.AddSystem(renderSystem.get());
        RegisterRunnerTypes();
        std::string scene = "volcano_island";
        if (!Assets::Find("scenes/volcano_island.json") || !world.LoadSceneNow(scene)) {
            scene = "sandbox";
            if (!world.LoadSceneNow(scene)) {
                state.SkipWithError("neither the level nor the sandbox scene could be loaded");
                return;
            }
        }
        GameObject* player = world.Find("Player");
        const bool under = state.range(0) != 0 && player;
        const Vector3 start = player ? player->transform()->position() : Vector3{0.0f};
        auto hold = [&] {
            if (under) player->transform()->SetPosition({start.x, start.y - 4, start.z});
        };
        for (int i = 0; i < 10; ++i) {  // warm-up: shader compilation, mesh generation and uploads
            hold();
            world.Frame(1.0 / 60);
        }
        renderer->Finish();
        std::vector<double> ms;
        for (auto _ : state) {
            hold();
            auto begin = std::chrono::steady_clock::now();
            world.Frame(1.0 / 60);
            renderer->Finish();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["draw_calls"] = renderer->Stats().drawCalls;
        state.counters["triangles"] = renderer->Stats().triangles;
        state.counters["meshes"] = static_cast<double>(renderSystem->CachedMeshCount());
        state.SetLabel(scene + (under ? ", under water, " : ", ") + window->GlDescription());
        World::SetCurrent(nullptr);
    }
}

}  // namespace

BENCHMARK(BM_RenderLevel)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
