// What a benchmark of the level needs around its world: the project settings, a settings store in
// a temporary folder (gone again with this object) holding a returning player's progress, the clock
// set to the project's fixed step, the types the runner registers; and the level itself, loaded
// headless.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "app/sandbox.h"
#include "app/setup.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/project.h"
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
        dir_ = std::filesystem::temp_directory_path() / folderName;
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

private:
    BenchLevelData data_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Platform> platform_;
};

}  // namespace bf
