// Cost of the input step's keyboard shortcuts on a HUD of eight buttons and an overlay panel, in
// frames without a key press and in frames that tap a key, with the heap allocations each frame
// makes; beside a plain loop that matches the same keys and calls the same handlers.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/heap_counter.h"

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace {
using namespace bf;

const char* const kKeys[] = {"Space", "Left Shift", "J", "Left Ctrl", "E", "Q", "Escape", "R"};

struct Hud {
    World world;
    int clicks = 0;
    Hud() {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterInputTypes();
        Input::Reset();
        Input::Attach(world);
        GameObject* canvas = world.CreateObject("HUD");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        world.CreateObject("EventSystem")->AddComponent<EventSystem>();
        float x = 100;
        for (const char* key : kKeys) {
            GameObject* b = world.CreateObject(key, canvas->transform());
            auto* rt = b->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            rt->anchoredPosition = {x, 60};
            x += 130;
            b->AddComponent<Image>();
            b->AddComponent<Button>()->onClick.Add([this] { ++clicks; });
            b->AddComponent<KeyShortcut>()->key = key;
        }
        // A closed menu above them, as the level's pause menu is until it opens.
        GameObject* menu = world.CreateObject("PauseMenu", canvas->transform());
        auto* rt = menu->AddComponent<RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        menu->AddComponent<Image>();
        menu->SetActive(false);
    }
};

void Report(benchmark::State& state, long allocs, int64_t frames, int clicks) {
    state.counters["allocs_per_frame"] = benchmark::Counter(frames ? double(allocs) / double(frames) : 0);
    state.counters["clicks_per_frame"] = benchmark::Counter(frames ? double(clicks) / double(frames) : 0);
}

// Arg 0: no key goes down; arg 1: Space is tapped (down and up) in every frame.
void BM_ShortcutFrames(benchmark::State& state) {
    Hud hud;
    const bool tap = state.range(0) == 1;
    auto frame = [&] {
        if (tap) {
            Input::SetKey("Space", true);
            Input::SetKey("Space", false);
        }
        hud.world.Frame(1.0 / 60);
    };
    for (int i = 0; i < 120; ++i)
        frame();  // warm up: starts, buffers, capacities
    hud.clicks = 0;
    const long before = bench_heap::Allocations();
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    Report(state, bench_heap::Allocations() - before, frames, hud.clicks);
    World::SetCurrent(nullptr);
}
BENCHMARK(BM_ShortcutFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same matching without the engine: the pressed key against every shortcut's key, and a call
// of the handler of each that matches.
void BM_PlainShortcutLoop(benchmark::State& state) {
    struct Plain {
        std::string key;
        std::function<void()> onClick;
    };
    int clicks = 0;
    std::vector<Plain> shortcuts;
    for (const char* key : kKeys)
        shortcuts.push_back({key, [&clicks] { ++clicks; }});
    const std::string pressed = state.range(0) == 1 ? "Space" : "";
    const long before = bench_heap::Allocations();
    int64_t frames = 0;
    for (auto _ : state) {
        for (const Plain& s : shortcuts)
            if (!pressed.empty() && s.key == pressed) s.onClick();
        benchmark::DoNotOptimize(clicks);
        ++frames;
    }
    Report(state, bench_heap::Allocations() - before, frames, clicks);
}
BENCHMARK(BM_PlainShortcutLoop)->Arg(0)->Arg(1);
}  // namespace

BENCHMARK_MAIN();
