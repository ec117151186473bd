// Opening a damaged settings store file: the bytes are the store's file, opened, read and written.
#include "platform/storage/settings_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
const char* const kKeys[] = {"GoldCurrent", "GoldTotal", "PlayerLevel", "HigestLevel", "TutorialCompleted",
                             "HealthLevel", "TamedAllies"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = (bf::fuzz::Quiet(), bf::fuzz::ScratchDir("store"));
    // SQLite can keep a journal beside its database; one left by the previous input could change
    // how these bytes open.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    bf::fuzz::WriteFile(dir / "settings.sqlite3", bf::fuzz::Text(data, size));
    auto store = bf::SettingsStore::Open(dir);
    if (!store) return 0;
    // Every key is read both as a number and as text, whatever type the damaged file holds for it.
    for (const char* key : kKeys) {
        (void)store->HasKey(key);
        (void)store->GetInt(key, 7);
        (void)store->GetString(key, "x");
    }
    // Writes come after the reads, and their results are ignored: a damaged file may refuse them,
    // but must not crash.
    bf::SettingsStore::Batch batch;
    batch.SetInt("GoldCurrent", 10);
    batch.SetString("TamedAllies", "1,2");
    (void)store->Commit(batch);
    (void)store->SetInt("PlayerLevel", 3);
    return 0;
}
