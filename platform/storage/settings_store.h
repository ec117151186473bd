// The settings store keeps the player's progress and options (integers and texts by key) in one file
// of the data folder, so they outlive the process and a crash costs at most the batch in flight.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bf {

// Where the store lives: `dataDirOption` when given, else $XDG_DATA_HOME/brinefall when that is an
// absolute path, else $HOME/.local/share/brinefall. Empty when no home folder can be found.
std::filesystem::path ResolveDataDir(const std::string& dataDirOption);

class SettingsStore {
public:
    // Writes collected here reach the file together in one transaction through Commit(), or not at all.
    class Batch {
    public:
        void SetInt(std::string key, int32_t value);
        void SetString(std::string key, std::string value);
        void DeleteKey(std::string key);
        bool Empty() const { return writes_.empty(); }
        size_t Size() const { return writes_.size(); }
        void Clear() { writes_.clear(); }

    private:
        friend class SettingsStore;
        enum class Kind { Int, Text, Delete };
        struct Write {
            Kind kind;
            std::string key;
            int32_t intValue = 0;
            std::string text;
        };
        std::vector<Write> writes_;
    };

    // The store in `dataDir`/settings.sqlite3; the folder is created when missing. A file that is not a
    // usable store is moved aside as settings.sqlite3.unreadable-<UTC time> and a fresh store begins.
    // Null (with an error in the log) when the folder or the file cannot be created or opened.
    static std::unique_ptr<SettingsStore> Open(const std::filesystem::path& dataDir);
    // A store that lives only as long as the object; for tests and for runs without a data folder.
    static std::unique_ptr<SettingsStore> OpenInMemory();

    // The process-wide store the game reads and writes; the runner owns it and installs it here.
    // Before one is installed (or after SetCurrent(nullptr)) this is an in-memory store, announced once
    // in the log, so game code never sees null. Tests install a store of their own the same way.
    static SettingsStore* Current();
    static void SetCurrent(SettingsStore* store);

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool HasKey(std::string_view key) const;
    // A key that is missing, or holds the other type, reads as the default.
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

    // Each is one transaction, on disk when the call returns. False (and an error in the log) when the
    // write could not be made; the store then holds what it held before.
    bool SetInt(std::string_view key, int32_t value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    // All writes of the batch in one transaction. On failure nothing of it is applied and the reason
    // is logged. The batch is left as it was.
    bool Commit(const Batch& batch);

    // The store's file; empty for an in-memory store.
    const std::filesystem::path& File() const;

private:
    struct Impl;
    explicit SettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bf
