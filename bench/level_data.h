// What a benchmark of the level needs around its world: the project settings, a settings store in
// a temporary folder (gone again with this object) holding a returning player's progress, the clock
// set to the project's fixed step, the types the runner registers; and the level itself, loaded
// headless, with the herd a later run of the game restores from the store; and the measured frames
// of such a level, with their heap allocations.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/sandbox.h"
#include "app/setup.h"
#include "bench/alloc_gate.h"
#include "bench/heap_count.h"
#include "bench/sea_traffic.h"
#include "game/companions/ally.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/project.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/storage/settings_store.h"

// Under callgrind (--instr-atstart=no), only the measured frames are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BF_BENCH_MEASURE_START() CALLGRIND_START_INSTRUMENTATION
#define BF_BENCH_MEASURE_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define BF_BENCH_MEASURE_START() ((void)0)
#define BF_BENCH_MEASURE_STOP() ((void)0)
#endif

namespace bf {

// The types the runner registers, with addresses kept from the browser.
inline void RegisterRunnerTypes() {
    RegisterFacilityTypes();
    RegisterSandboxTypes();
    RegisterGameTypes();
    Services::SetLaunchOnDesktop(false);
}

class BenchLevelData {
public:
    BenchLevelData() = default;
    BenchLevelData(const BenchLevelData&) = delete;
    BenchLevelData& operator=(const BenchLevelData&) = delete;
    ~BenchLevelData() {
        if (!store_) return;
        SettingsStore::SetCurrent(nullptr);
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    // False with the reason when the project settings cannot be read.
    bool Open(const std::string& folderName, std::string& error) {
        auto project = Assets::Find("project.json");
        if (!project) {
            error = "project.json not found in the asset folders";
            return false;
        }
        if (!Project::Load(project->string(), &error)) return false;
        // One folder per process: suites of other checkouts may run the same benchmark at once.
        const char* tmp = std::getenv("BF_TEST_TMP");
        dir_ = (tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
               (folderName + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        store_ = SettingsStore::Open(dir_);
        if (!store_) {
            error = "the settings store in " + dir_.string() + " could not be opened";
            return false;
        }
        SettingsStore::SetCurrent(store_.get());
        // The level as it is played after the first start's tutorial: progress as a first start
        // leaves it, with the tutorial completed, so that no overlay holds the dolphin's keys.
        for (const char* key : {"GoldCurrent", "GoldTotal", "ChildCount", "AllyCount"})
            store_->SetInt(key, 0);
        for (const char* key : {"PlayerLevel", "HigestLevel", "TutorialCompleted", "HealthLevel", "EnergyLevel",
                                "HungerLevel", "WaterLevel"})
            store_->SetInt(key, 1);
        Time::Reset();
        Time::fixedDeltaTime = Project::Get().fixedDeltaTime;
        return true;
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<SettingsStore> store_;
};

// The level loaded headless, as the runner plays it, in a world of its own.
class HeadlessLevel {
public:
    HeadlessLevel() = default;
    HeadlessLevel(const HeadlessLevel&) = delete;
    HeadlessLevel& operator=(const HeadlessLevel&) = delete;
    ~HeadlessLevel() {
        platform_.reset();
        world_.reset();
        World::SetCurrent(nullptr);
    }

    // False with the reason when the project settings or the level cannot be loaded.
    bool Open(const std::string& folderName, std::string& error) {
        if (!data_.Open(folderName, error)) return false;
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        RunOptions options;
        options.headless = true;
        platform_ = std::make_unique<Platform>(*world_, options);
        RegisterRunnerTypes();
        if (!world_->LoadSceneNow("volcano_island")) {
            error = "the level scene could not be loaded";
            return false;
        }
        return true;
    }
    World& world() { return *world_; }
    // Loads the level again from its scene file, as a new run of the game does.
    bool Reload(std::string& error) {
        ResetGameState();
        if (world_->LoadSceneNow("volcano_island")) return true;
        error = "the level scene could not be loaded again";
        return false;
    }

private:
    BenchLevelData data_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Platform> platform_;
};

// The companions and babies the level starts with, restored from the store as in the next run
// of the game: the stored companion list ("TamedAllies") and the saved number of babies.
struct StoredHerd {
    const char* tamedAllies = "";
    int32_t children = 0;
};
// The whole herd: five companions and three babies.
inline constexpr StoredHerd kWholeHerd{"0,1,2,3,4", 3};

// Opens the level for a benchmark of its frames from a fresh process state, with the engine's
// random source seeded as `--seed 1` does, and the herd restored; a level that cannot be opened
// skips the benchmark with the reason.
inline bool OpenLevelFor(benchmark::State& state, HeadlessLevel& level, const std::string& folderName,
                         const StoredHerd& herd = {}) {
    ResetProcessState();
    ResetGameState();
    Random::InitState(1);
    std::string error;
    bool open = level.Open(folderName, error);
    if (open && (*herd.tamedAllies || herd.children)) {
        SettingsStore::Current()->SetString("TamedAllies", herd.tamedAllies);
        SettingsStore::Current()->SetInt("ChildCount", herd.children);
        // Three babies are had from the last baby level on; below it every companion that meets
        // the dolphin's volume would bring the message naming the level needed.
        SettingsStore::Current()->SetInt("PlayerLevel", 30);
        open = level.Reload(error);
    }
    if (!open) state.SkipWithError(error.c_str());
    return open;
}

// The herd members out in the level now: companions and babies that follow the dolphin.
inline std::vector<Ally*> HerdOut(World& world) {
    std::vector<Ally*> out;
    for (Ally* a : world.FindObjectsOfType<Ally>())
        if (a->ally) out.push_back(a);
    return out;
}

// What the measured frames of a level benchmark counted.
struct MeasuredFrames {
    int64_t frames = 0;
    // Frames that moved objects between the pool and the sea or paid a kill, or followed one
    // closely (bench/sea_traffic.h), and their heap allocations.
    int64_t trafficFrames = 0;
    long trafficAllocs = 0;
    // The other frames: the steady ones.
    long steadyAllocs = 0;
    int64_t steadyFramesWithAllocs = 0;
    // Frames in which a member of the herd was fighting.
    int64_t fightingFrames = 0;
};

// The benchmark's measured frames, each played by `playFrame()`: counts each frame's heap
// allocations (the frames with traffic apart) and the frames in which any of `herd` is fighting,
// adds the allocations of all of them to the allocation gate under `name` (spawn, return and kill
// frames take no heap memory either once every pooled object has been out once), and reports the
// counts as the benchmark's counters. BF_HEAP_STACKS=N prints where the first N allocations of these
// frames come from; run under `valgrind --tool=callgrind --instr-atstart=no`, only these frames
// are counted (instructions per frame: the total over the benchmark's iterations).
template <class PlayFrame>
MeasuredFrames MeasureFrames(benchmark::State& state, const char* name, const std::vector<Ally*>& herd,
                             PlayFrame&& playFrame) {
    MeasuredFrames m;
    SeaTraffic moves;
    moves.Before();
    {
        bench_heap::Watch watch;
        BF_BENCH_MEASURE_START();
        for (auto _ : state) {
            moves.Before();
            const long before = bench_heap::Allocations();
            playFrame();
            const long made = bench_heap::Allocations() - before;
            ++m.frames;
            m.fightingFrames += std::any_of(herd.begin(), herd.end(), [](const Ally* a) { return a->AttackingEnemy(); });
            if (moves.Moved()) {
                m.trafficAllocs += made;
                ++m.trafficFrames;
                continue;
            }
            m.steadyAllocs += made;
            m.steadyFramesWithAllocs += made > 0 ? 1 : 0;
        }
        BF_BENCH_MEASURE_STOP();
    }
    bench_gate::Measured()[name] += m.steadyAllocs + m.trafficAllocs;
    const int64_t steady = m.frames - m.trafficFrames;
    state.counters["allocs_per_frame"] = steady > 0 ? double(m.steadyAllocs) / double(steady) : 0;
    state.counters["frames_with_allocs"] = double(m.steadyFramesWithAllocs);
    state.counters["traffic_frames"] = double(m.trafficFrames);
    state.counters["traffic_allocs"] = double(m.trafficAllocs);
    state.counters["herd"] = double(herd.size());
    state.counters["herd_fighting_frames"] = double(m.fightingFrames);
    return m;
}

}  // namespace bf
