// Costs of the settings store on a real file: one durable write, the eleven-key save of the player's
// progress as one batch, and a read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/storage/settings_store.h"

namespace {

namespace fs = std::filesystem;

const char* const kProgressKeys[] = {"GoldCurrent",       "GoldTotal",   "PlayerLevel", "HigestLevel",
                                     "TutorialCompleted", "ChildCount",  "AllyCount",   "HealthLevel",
                                     "EnergyLevel",       "HungerLevel", "WaterLevel"};

// A store in a folder of its own, removed again when the benchmark ends.
class BenchStore {
public:
    explicit BenchStore(const std::string& name)
        : dir_(fs::temp_directory_path() / ("brinefall-bench-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        store_ = bf::SettingsStore::Open(dir_);
    }
    ~BenchStore() {
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;
    bf::SettingsStore* get() const { return store_.get(); }

private:
    fs::path dir_;
    std::unique_ptr<bf::SettingsStore> store_;
};

void BM_SetInt(benchmark::State& state) {
    BenchStore store("set-int");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    int32_t value = 0;
    for (auto _ : state) {
        if (!store.get()->SetInt("GoldCurrent", ++value)) return state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SetInt);

void BM_CommitProgressBatch(benchmark::State& state) {
    BenchStore store("batch");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    int32_t value = 0;
    for (auto _ : state) {
        bf::SettingsStore::Batch batch;
        ++value;
        for (const char* key : kProgressKeys)
            batch.SetInt(key, value);
        if (!store.get()->Commit(batch)) return state.SkipWithError("commit failed");
    }
    state.counters["keys"] = static_cast<double>(std::size(kProgressKeys));
}
BENCHMARK(BM_CommitProgressBatch);

void BM_GetInt(benchmark::State& state) {
    BenchStore store("get-int");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    bf::SettingsStore::Batch batch;
    for (const char* key : kProgressKeys)
        batch.SetInt(key, 7);
    if (!store.get()->Commit(batch)) return state.SkipWithError("commit failed");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.get()->GetInt(kProgressKeys[i++ % std::size(kProgressKeys)]));
    }
}
BENCHMARK(BM_GetInt);

}  // namespace

BENCHMARK_MAIN();
