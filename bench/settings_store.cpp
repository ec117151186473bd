// Costs of the settings store on a real file: one durable write, the eleven-key save of the player's
// progress as one batch, a read, and the save while another program holds the file's write lock.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// The game's save: every progress key, each set to `value`.
bf::SettingsStore::Batch ProgressBatch(int32_t value) {
    bf::SettingsStore::Batch batch;
    for (const char* key : kProgressKeys)
        batch.SetInt(key, value);
    return batch;
}

void BM_CommitProgressBatch(benchmark::State& state) {
    BenchStore store("batch");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    int32_t value = 0;
    for (auto _ : state) {
        if (!store.get()->Commit(ProgressBatch(++value))) return state.SkipWithError("commit failed");
    }
    state.counters["keys"] = static_cast<double>(std::size(kProgressKeys));
}
BENCHMARK(BM_CommitProgressBatch);

void BM_GetInt(benchmark::State& state) {
    BenchStore store("get-int");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    if (!store.get()->Commit(ProgressBatch(7))) return state.SkipWithError("commit failed");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.get()->GetInt(kProgressKeys[i++ % std::size(kProgressKeys)]));
    }
}
BENCHMARK(BM_GetInt);

// A child process that holds the write lock of a store file until it is told to let go.
class LockHolder {
public:
    explicit LockHolder(const fs::path& file) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            char ok = 0;
            if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                ok = 1;
            }
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            char byte;
            (void)::read(release[0], &byte, 1);  // returns when the parent closes its end
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The game's save while another program holds the write lock: what one frame pays for it.
void BM_CommitProgressBatchWhileLocked(benchmark::State& state) {
    BenchStore store("locked");
    if (!store.get()) return state.SkipWithError("cannot open the store");
    LockHolder holder(store.get()->File());
    if (!holder.held()) return state.SkipWithError("the child could not take the write lock");
    int32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.get()->Commit(ProgressBatch(++value)));
    }
}
// Few iterations: before saves gave up early, each one waited for seconds.
BENCHMARK(BM_CommitProgressBatchWhileLocked)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
