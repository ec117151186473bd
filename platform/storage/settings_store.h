// The settings store keeps the player's progress and options (integers and texts by key) in one file
// of the data folder, so they outlive the process and a crash costs at most the batch in flight (and,
// while another program holds the file's lock, the writes held back in memory for it).
#pragma once
#include <chrono>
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
    // A batch may be kept and filled again after Clear(): it reuses its room, so that a save made
    // again and again takes no heap memory.
    class Batch {
    public:
        void SetInt(std::string_view key, int32_t value);
        void SetString(std::string_view key, std::string_view value);
        void DeleteKey(std::string_view key);
        bool Empty() const { return size_ == 0; }
        size_t Size() const { return size_; }
        void Clear() { size_ = 0; }

    private:
        friend class SettingsStore;
        enum class Kind { Int, Text, Delete };
        struct Write {
            Kind kind = Kind::Int;
            std::string key;
            int32_t intValue = 0;
            std::string text;
        };
        Write& Next(Kind kind);
        std::vector<Write> writes_;  // the first size_ are the batch's; the rest keep their room
        size_t size_ = 0;
    };

    // The store in `dataDir`/settings.sqlite3; the folder is created when missing. A file that is not a
    // usable store is moved aside as settings.sqlite3.unreadable-<UTC time> and a fresh store begins.
    // The store holds the lock on `dataDir`/settings.lock for its whole life: a second store on the same
    // folder (another instance of the game) is refused, so two can never write over each other, and a
    // first start creates the file under that lock. Null when the folder is in use or the folder or the
    // file cannot be created or opened; the one-line reason goes to `whyNot` when given (the caller
    // reports it), else to the log as an error.
    static std::unique_ptr<SettingsStore> Open(const std::filesystem::path& dataDir,
                                               std::string* whyNot = nullptr);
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
    // A missing key reads as the default. So does a value the call cannot read (for GetInt a text, a
    // real number, binary data or an integer outside 32 bits; for GetString anything but a text), with
    // one warning naming the key; such a value is not lost to the next write of its key, which first
    // copies it into the file's table settings_unreadable.
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

    // Each is one transaction, on disk when the call returns, true. False (and an error in the log) when
    // the write is refused (a full disk, a read-only file...); the store then holds what it held before.
    // When another program holds the file's write lock, a write waits a few milliseconds at most, so
    // that a save never stalls a frame: it is then kept in memory (reads see it, true is returned, the
    // log says so once) and goes to the file with the next write, RetryPending() or Flush(), at the
    // latest when the store is closed.
    bool SetInt(std::string_view key, int32_t value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    // All writes of the batch in one transaction (held back whole while the file is locked, as above).
    // When refused nothing of it is applied and the reason is logged. The batch is left as it was.
    bool Commit(const Batch& batch);

    // How many keys have writes that are kept in memory because the file was locked; 0 when everything
    // accepted is in the file.
    size_t PendingWrites() const;
    // Cheap enough for every frame: when writes are held back, tries them again now and then (with the
    // same short wait).
    void RetryPending();
    // Tries to write what is held back, waiting up to `wait` for the file's lock. True when nothing is
    // left in memory. Closing the store does this with a wait of a few seconds and logs what is lost.
    bool Flush(std::chrono::milliseconds wait);

    // The store's file; empty for an in-memory store.
    const std::filesystem::path& File() const;

private:
    struct Impl;
    explicit SettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bf
