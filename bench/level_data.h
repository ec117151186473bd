// What a benchmark of the level needs around its world: the project settings, a settings store in
// a temporary folder (gone again with this object) holding a returning player's progress, the clock
// set to the project's fixed step, the types the runner registers; and the level itself, loaded
// headless, with the herd a later run of the game restores from the store.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/sandbox.h"
#include "app/setup.h"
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

}  // namespace bf
