#include "platform/storage/settings_store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/storage/sqlite_memory.h"

namespace bf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.sqlite3";
// Marks the file as ours, so a database of another program found under the same name is not taken
// for a store; the version lets a later layout tell an older file apart.
constexpr int kApplicationId = 0x42465354;  // "BFST"
constexpr int kSchemaVersion = 1;

// A write that finds the file locked by another program gives up after this long, so a save never
// stalls a frame; what it could not write waits in memory for the next try.
constexpr int kFrameWaitMs = 5;
// Held-back writes are tried again at most this often while the file stays locked.
constexpr std::chrono::milliseconds kRetryInterval{250};
// Closing the store waits this long for a locked file before it gives up on what is held back.
constexpr std::chrono::milliseconds kCloseWait{2000};
constexpr const char* kLockFileName = "settings.lock";
// Values that could not be read are copied here before their key is written again.
constexpr const char* kUnreadableTable = "settings_unreadable";

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Leaves a cached statement ready for its next use whichever way the step ended.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* s_;
};

int BindText(sqlite3_stmt* s, int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty text must stay an empty text.
    return sqlite3_bind_text64(s, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

// Failures that say the file's content is not a store; anything else (locks, permissions, I/O)
// says nothing about the content, so such a file is left where it is.
bool IsContentError(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Another connection holds what the write needs; trying again later may succeed.
bool IsBusy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool PathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A key or text as a message shows it: quoted, control bytes escaped, long ones cut short.
std::string Shown(std::string_view text) {
    constexpr size_t kMaxShown = 40;
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "'";
    if (text.size() > kMaxShown) out += fmt::format(" (cut, {} bytes)", text.size());
    return out;
}

// Renames the file and its journal siblings, keeping each sibling next to its database under the
// new name so the moved file can still be opened whole.
bool MoveAside(const fs::path& file, fs::path& moved, std::string& reason) {
    const std::string base = file.string() + ".unreadable-" + UtcStamp();
    moved = base;
    for (int n = 2; PathExists(moved); ++n) {
        moved = base + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, moved, ec);
    if (ec) {
        reason = "cannot rename it: " + ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path sibling = file.string() + suffix;
        if (!PathExists(sibling)) continue;
        fs::rename(sibling, moved.string() + suffix, ec);
        // A journal left behind would be replayed into the fresh store.
        if (ec && !fs::remove(sibling, ec)) {
            reason = "cannot move or remove '" + sibling.string() + "': " + ec.message();
            return false;
        }
    }
    return true;
}

// An advisory lock on a file of the data folder, held as long as the object lives. The kernel drops
// it when the process ends however it ends, so a crashed instance never leaves the folder locked, and
// the file itself stays: removing it could let two processes lock two different files of one name.
class FolderLock {
public:
    enum class Outcome { Held, InUse, Unsupported, Failed };

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderLock& operator=(FolderLock&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }

    // `reason` says why the lock is not held; for InUse it names the process holding it when known.
    Outcome Take(const fs::path& file, std::string& reason) {
        // Close-on-exec: a program the game starts must not keep the folder locked after the game ends.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            reason = std::strerror(errno);
            return Outcome::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                char text[32] = {};
                const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
                const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
                reason = holder > 0 ? fmt::format("process {}", holder) : "another process";
                ::close(fd);
                return Outcome::InUse;
            }
            reason = std::strerror(error);
            ::close(fd);
            return Outcome::Unsupported;
        }
        fd_ = fd;
        // Only for the message a second instance shows; the lock does not depend on it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
        }
        return Outcome::Held;
    }

private:
    int fd_ = -1;
};

void TraceWrite(std::string_view key, const Json& value) {
    if (!Trace::Enabled()) return;
    Trace::Emit("setting", {{"key", std::string(key)}, {"value", value}});
}

void TraceDelete(std::string_view key) {
    if (!Trace::Enabled()) return;
    Trace::Emit("setting", {{"key", std::string(key)}, {"deleted", true}});
}

void TraceDeleteAll() {
    if (Trace::Enabled()) Trace::Emit("setting", {{"all", true}, {"deleted", true}});
}

std::atomic<SettingsStore*> g_current{nullptr};

enum class OpKind { Int, Text, Delete, DeleteAll };

// One write as a transaction applies it; views into the caller's batch or into the held writes.
struct Op {
    OpKind kind;
    std::string_view key;
    int32_t intValue = 0;
    std::string_view text;
};

// A write kept in memory while the file is locked: the last one of its key.
struct HeldWrite {
    OpKind kind;
    int32_t intValue = 0;
    std::string text;
};

// What the store holds back; applying it is the same as applying every accepted write in order.
struct HeldWrites {
    bool deleteAll = false;  // before the keys
    std::map<std::string, HeldWrite, std::less<>> keys;

    bool Empty() const { return !deleteAll && keys.empty(); }
    size_t Size() const { return keys.size() + (deleteAll ? 1 : 0); }
    void Add(const Op& op) {
        if (op.kind == OpKind::DeleteAll) {
            deleteAll = true;
            keys.clear();
            return;
        }
        HeldWrite& w = keys[std::string(op.key)];
        w = {op.kind, op.intValue, std::string(op.text)};
    }
    void AppendOps(std::vector<Op>& ops) const {
        if (deleteAll) ops.push_back({OpKind::DeleteAll, {}, 0, {}});
        for (const auto& [key, w] : keys)
            ops.push_back({w.kind, key, w.intValue, w.text});
    }
    // The names of the keys, for a message; a long list is cut short.
    std::string KeyList() const {
        constexpr size_t kMaxListed = 8;
        std::string out = deleteAll ? "the deletion of every key" : "";
        size_t listed = 0;
        for (const auto& entry : keys) {
            if (listed == kMaxListed) {
                out += fmt::format(" and {} more", keys.size() - listed);
                break;
            }
            if (!out.empty()) out += ", ";
            out += Shown(entry.first);
            ++listed;
        }
        return out;
    }
};

void TraceOps(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
            case OpKind::Int:
                TraceWrite(op.key, op.intValue);
                break;
            case OpKind::Text:
                TraceWrite(op.key, std::string(op.text));
                break;
            case OpKind::Delete:
                TraceDelete(op.key);
                break;
            case OpKind::DeleteAll:
                TraceDeleteAll();
                break;
        }
    }
}

// A stored value as read, before the caller's type decides whether it is usable.
struct StoredValue {
    int type = SQLITE_NULL;  // SQLITE_NULL: no such key
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // texts and binary data
    size_t size = 0;
};

// How a message describes a value the reader could not use.
std::string Describe(const StoredValue& v) {
    switch (v.type) {
        case SQLITE_INTEGER:
            return fmt::format("the integer {}", v.integer);
        case SQLITE_FLOAT:
            return fmt::format("the real number {}", v.real);
        case SQLITE_TEXT:
            return "the text " + Shown(v.bytes);
        default:
            return fmt::format("{} bytes of binary data", v.size);
    }
}

// What one write call did, for the messages and traces given after the connection's lock is released.
struct WriteResult {
    enum class Outcome { Written, Held, Refused } outcome = Outcome::Written;
    std::string error;          // for Refused and Held
    std::vector<Op> landed;     // writes now in the file, in order (kept only while tracing)
    HeldWrites landedHeld;      // owns what `landed` views of the writes held back until now
    bool announceHeld = false;  // the first write of a locked period was held back
    bool announceLanded = false;
    bool quiet = false;  // a refusal already reported for the writes held back
    size_t heldCount = 0;
};

// The open database and its cached statements.
struct Connection {
    // First, so that it goes last: the folder stays locked until the database is closed.
    FolderLock folderLock;
    sqlite3* db = nullptr;
    fs::path file;
    std::string name;  // how messages call this store
    Statement get, upsert, remove, removeAll, begin, commit, rollback;
    // Callers may sit on any thread; the cached statements may not be shared between two at once.
    std::mutex mutex;

    HeldWrites held;
    std::atomic<bool> holding{false};  // `held` is not empty; read without the mutex
    std::chrono::steady_clock::time_point nextRetry;
    std::string heldReason;  // why the last try failed
    bool heldRefusalReported = false;
    // Keys whose stored value a read could not use (it is copied aside before the key is written),
    // and those already named in a warning.
    std::set<std::string, std::less<>> unreadable;
    // Reused by every write under the mutex, so that a save costs no heap memory once done once:
    // the writes of the call, and those with the held-back ones before them.
    std::vector<Op> callOps;
    std::vector<Op> allOps;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // close_v2 waits for the statements, which are finalized right after as members.
    ~Connection() { sqlite3_close_v2(db); }

    std::string Reason() const { return sqlite3_errmsg(db); }

    // Runs one statement to its end; SQLITE_DONE on success.
    int Step(sqlite3_stmt* s) {
        StatementUse use(s);
        return sqlite3_step(s);
    }

    int Set(std::string_view key, int32_t value) {
        StatementUse use(upsert.get());
        int rc = BindText(upsert.get(), 1, key);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert.get(), 2, value);
        return rc == SQLITE_OK ? sqlite3_step(upsert.get()) : rc;
    }

    int Set(std::string_view key, std::string_view text) {
        StatementUse use(upsert.get());
        int rc = BindText(upsert.get(), 1, key);
        if (rc == SQLITE_OK) rc = BindText(upsert.get(), 2, text);
        return rc == SQLITE_OK ? sqlite3_step(upsert.get()) : rc;
    }

    int Delete(std::string_view key) {
        StatementUse use(remove.get());
        const int rc = BindText(remove.get(), 1, key);
        return rc == SQLITE_OK ? sqlite3_step(remove.get()) : rc;
    }

    // Copies the stored value of `key` into the table of unreadable values, inside the open
    // transaction. Rare, so nothing is cached for it.
    int KeepAside(std::string_view key) {
        const std::string create = fmt::format(
            "CREATE TABLE IF NOT EXISTS {} (key TEXT NOT NULL, value ANY, kept_at TEXT NOT NULL) STRICT",
            kUnreadableTable);
        int rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        const std::string copy = fmt::format(
            "INSERT INTO {} (key, value, kept_at) SELECT key, value, ?2 FROM settings WHERE key = ?1",
            kUnreadableTable);
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, copy.c_str(), -1, &raw, nullptr);
        Statement s(raw);
        if (rc != SQLITE_OK) return rc;
        const std::string stamp = UtcStamp();
        rc = BindText(s.get(), 1, key);
        if (rc == SQLITE_OK) rc = BindText(s.get(), 2, stamp);
        return rc == SQLITE_OK ? sqlite3_step(s.get()) : rc;
    }

    int DeleteEverything() {
        const int rc = Step(removeAll.get());
        if (rc != SQLITE_DONE) return rc;
        // Clearing the store clears the values kept aside too: the player asked for nothing to remain.
        const std::string drop = fmt::format("DROP TABLE IF EXISTS {}", kUnreadableTable);
        return sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE
                                                                                     : sqlite3_errcode(db);
    }

    // `kept` lists the keys whose unreadable value this transaction has already copied aside, so a later
    // write of the same key does not copy the value an earlier one wrote.
    int Apply(const Op& op, std::set<std::string_view>& kept) {
        if (op.kind != OpKind::DeleteAll && unreadable.count(op.key) != 0 && kept.insert(op.key).second) {
            const int rc = KeepAside(op.key);
            if (rc != SQLITE_DONE) return rc;
        }
        switch (op.kind) {
            case OpKind::Int:
                return Set(op.key, op.intValue);
            case OpKind::Text:
                return Set(op.key, op.text);
            case OpKind::Delete:
                return Delete(op.key);
            case OpKind::DeleteAll:
                return DeleteEverything();
        }
        return SQLITE_MISUSE;
    }

    // All of `ops` in one transaction, or none of them. SQLITE_DONE on success.
    int Transaction(const std::vector<Op>& ops, std::string& error) {
        int rc = Step(begin.get());
        if (rc != SQLITE_DONE) {
            error = "cannot begin a transaction: " + Reason();
            return rc;
        }
        std::set<std::string_view> kept;
        for (const Op& op : ops) {
            rc = Apply(op, kept);
            if (rc != SQLITE_DONE) {
                error = op.kind == OpKind::DeleteAll ? Reason() + " (deleting every key)"
                                                     : Reason() + " (at key " + Shown(op.key) + ")";
                break;
            }
        }
        if (rc == SQLITE_DONE) {
            rc = Step(commit.get());
            if (rc != SQLITE_DONE) error = "cannot commit: " + Reason();
        }
        // A failed COMMIT may leave the transaction open; nothing of the batch may stay behind.
        if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db)) Step(rollback.get());
        return rc;
    }

    // Writes what is held back followed by `ops`, in one transaction. A locked file keeps all of it in
    // memory; any other failure refuses `ops` and keeps what was held before.
    WriteResult Write(const std::vector<Op>& ops) {
        WriteResult result;
        std::vector<Op>& all = allOps;
        all.clear();
        held.AppendOps(all);
        const size_t heldOps = all.size();
        all.insert(all.end(), ops.begin(), ops.end());
        if (all.empty()) return result;
        std::string error;
        const int rc = Transaction(all, error);
        if (rc == SQLITE_DONE) {
            for (const Op& op : all) {
                if (op.kind == OpKind::DeleteAll) {
                    unreadable.clear();
                } else if (auto it = unreadable.find(op.key); it != unreadable.end()) {
                    unreadable.erase(it);
                }
            }
            result.announceLanded = heldOps > 0;
            result.landedHeld = std::move(held);
            held = HeldWrites();
            holding = false;
            heldRefusalReported = false;
            // The views into the old held writes now point into landedHeld, whose nodes did not move.
            if (Trace::Enabled()) result.landed = all;
            return result;
        }
        if (IsBusy(rc)) {
            result.outcome = WriteResult::Outcome::Held;
            result.announceHeld = heldOps == 0 && !ops.empty();
            for (const Op& op : ops)
                held.Add(op);
            holding = !held.Empty();
            heldReason = error;
            result.error = error;
            nextRetry = std::chrono::steady_clock::now() + kRetryInterval;
            result.heldCount = held.Size();
            return result;
        }
        result.outcome = WriteResult::Outcome::Refused;
        result.error = error;
        if (ops.empty()) {
            // Only the held-back writes were tried: say so once, and try again no sooner than usual.
            result.quiet = std::exchange(heldRefusalReported, true);
            nextRetry = std::chrono::steady_clock::now() + kRetryInterval;
        }
        return result;
    }

    // The value of `key` as the store sees it: a held-back write first, else the file.
    StoredValue Read(std::string_view key, bool wantBytes, std::string& error) {
        StoredValue v;
        if (auto it = held.keys.find(key); it != held.keys.end()) {
            const HeldWrite& w = it->second;
            if (w.kind == OpKind::Int) {
                v.type = SQLITE_INTEGER;
                v.integer = w.intValue;
            } else if (w.kind == OpKind::Text) {
                v.type = SQLITE_TEXT;
                v.size = w.text.size();
                if (wantBytes) v.bytes = w.text;
            }
            return v;
        }
        if (held.deleteAll) return v;
        sqlite3_stmt* s = get.get();
        StatementUse use(s);
        int rc = BindText(s, 1, key);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            v.type = sqlite3_column_type(s, 0);
            if (v.type == SQLITE_INTEGER) v.integer = sqlite3_column_int64(s, 0);
            if (v.type == SQLITE_FLOAT) v.real = sqlite3_column_double(s, 0);
            if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
                const void* bytes = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, 0))
                                                          : sqlite3_column_blob(s, 0);
                v.size = static_cast<size_t>(sqlite3_column_bytes(s, 0));
                if (wantBytes && bytes) v.bytes.assign(static_cast<const char*>(bytes), v.size);
            }
            return v;
        }
        if (rc != SQLITE_DONE) error = Reason();
        return v;
    }

    // Notes that the value of `key` could not be read; true the first time, when a warning is due.
    bool MarkUnreadable(std::string_view key) { return unreadable.emplace(key).second; }
};

enum class OpenOutcome { Ok, Unreadable, Failed };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Failed;
    std::string reason;
};

int Prepare(sqlite3* db, const char* sql, Statement& out) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    out.reset(s);
    return rc;
}

// Reads one integer result of a statement such as a pragma.
int QueryInt(sqlite3* db, const char* sql, int& value) {
    Statement s;
    int rc = Prepare(db, sql, s);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_int(s.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

int QueryText(sqlite3* db, const char* sql, std::string& value) {
    Statement s;
    int rc = Prepare(db, sql, s);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        value = text ? text : "";
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

OpenResult OpenDatabase(Connection& c, const std::string& location, bool create, bool inMemory) {
    c.name = inMemory ? "the in-memory settings store" : "'" + location + "'";
    if (!inMemory) c.file = location;
    auto fail = [](int rc, std::string reason) {
        return OpenResult{IsContentError(rc) ? OpenOutcome::Unreadable : OpenOutcome::Failed,
                          std::move(reason)};
    };
    auto unreadable = [](std::string reason) {
        return OpenResult{OpenOutcome::Unreadable, std::move(reason)};
    };

    // Before SQLite's first use: saves during play take no heap memory once done once.
    sqlite_memory::Install();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(location.c_str(), &c.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc, c.db ? c.Reason() : sqlite3_errstr(rc));
    }
    if (sqlite3_db_readonly(c.db, "main") == 1) return {OpenOutcome::Failed, "the file is read-only"};
    sqlite3_busy_timeout(c.db, kFrameWaitMs);
    // Until the file has proved to be a store, closing must not delete a journal found beside it:
    // an unreadable file is moved aside together with its journal, as it was.
    int persistJournal = 1;
    sqlite3_file_control(c.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persistJournal);

    // The first statement reads the file's header, so this is where a file of another kind shows.
    int applicationId = 0;
    int version = 0;
    int objects = 0;
    if ((rc = QueryInt(c.db, "PRAGMA application_id", applicationId)) != SQLITE_OK ||
        (rc = QueryInt(c.db, "PRAGMA user_version", version)) != SQLITE_OK ||
        (rc = QueryInt(c.db, "SELECT count(*) FROM sqlite_schema", objects)) != SQLITE_OK) {
        return fail(rc, c.Reason());
    }
    if (applicationId == 0 && version == 0 && objects == 0) {
        // An empty database (also a zero-length file) is a first start. The folder's lock keeps other
        // instances out; the transaction and IF NOT EXISTS keep any other program from seeing, or
        // tripping over, half a layout.
        const std::string schema = fmt::format(
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID;"
            "PRAGMA application_id = {};"
            "PRAGMA user_version = {};"
            "COMMIT;",
            kApplicationId, kSchemaVersion);
        rc = sqlite3_exec(c.db, schema.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "cannot create the settings table: " + c.Reason());
    } else if (applicationId != kApplicationId) {
        return unreadable("it is a database of another kind");
    } else if (version != kSchemaVersion) {
        return unreadable("its layout version " + std::to_string(version) + " is not " +
                          std::to_string(kSchemaVersion));
    }

    std::string check;
    rc = QueryText(c.db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return fail(rc, c.Reason());
    if (check != "ok") return unreadable("the integrity check failed: " + check);

    // Only now that the file is known to be a store: switching the journal rewrites its header.
    std::string mode;
    rc = QueryText(c.db, "PRAGMA journal_mode = WAL", mode);
    if (rc != SQLITE_OK) return fail(rc, c.Reason());
    if (!inMemory && mode != "wal") {
        Log::Warningf("settings store: {} keeps journal mode '{}' (write-ahead log not available)", c.name,
                      mode);
    }
    // Each commit reaches the disk before it returns, so a committed batch survives a crash.
    rc = sqlite3_exec(c.db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, c.Reason());

    const std::pair<Statement*, const char*> statements[] = {
        {&c.get, "SELECT value FROM settings WHERE key = ?1"},
        {&c.upsert,
         "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
         "excluded.value"},
        {&c.remove, "DELETE FROM settings WHERE key = ?1"},
        {&c.removeAll, "DELETE FROM settings"},
        // IMMEDIATE takes the write lock at the start, so a busy file is waited for before any write.
        {&c.begin, "BEGIN IMMEDIATE"},
        {&c.commit, "COMMIT"},
        {&c.rollback, "ROLLBACK"},
    };
    for (const auto& [statement, sql] : statements) {
        rc = Prepare(c.db, sql, *statement);
        // A plain error here means the settings table does not have the columns the store uses.
        if ((rc & 0xff) == SQLITE_ERROR) return unreadable("its settings table does not fit: " + c.Reason());
        if (rc != SQLITE_OK) return fail(rc, c.Reason());
    }
    persistJournal = 0;
    sqlite3_file_control(c.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persistJournal);
    return {OpenOutcome::Ok, {}};
}

}  // namespace

fs::path ResolveDataDir(const std::string& dataDirOption) {
    if (!dataDirOption.empty()) return fs::path(dataDirOption);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "brinefall";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "brinefall";
    // No HOME in the environment (started by a service manager): the account's home folder.
    const struct passwd* account = getpwuid(getuid());
    if (account && account->pw_dir && *account->pw_dir) {
        return fs::path(account->pw_dir) / ".local" / "share" / "brinefall";
    }
    return {};
}

SettingsStore::Batch::Write& SettingsStore::Batch::Next(Kind kind) {
    if (size_ == writes_.size()) writes_.emplace_back();
    Write& w = writes_[size_++];
    w.kind = kind;
    return w;
}

void SettingsStore::Batch::SetInt(std::string_view key, int32_t value) {
    Write& w = Next(Kind::Int);
    w.key.assign(key);
    w.intValue = value;
    w.text.clear();
}

void SettingsStore::Batch::SetString(std::string_view key, std::string_view value) {
    Write& w = Next(Kind::Text);
    w.key.assign(key);
    w.intValue = 0;
    w.text.assign(value);
}

void SettingsStore::Batch::DeleteKey(std::string_view key) {
    Write& w = Next(Kind::Delete);
    w.key.assign(key);
    w.intValue = 0;
    w.text.clear();
}

struct SettingsStore::Impl : Connection {};

namespace {

// Runs writes under the connection's lock and gives the messages and traces outside it: logging
// reaches the trace, whose listener may call back into the store. `what` begins the error message.
// `fill` lists the call's writes into the connection's reused list, under the lock.
template <class Fill>
bool WriteOps(Connection& c, Fill&& fill, const std::function<std::string()>& what) {
    WriteResult r;
    {
        std::lock_guard lock(c.mutex);
        c.callOps.clear();
        fill(c.callOps);
        r = c.Write(c.callOps);
    }
    if (r.announceHeld) {
        Log::Warningf(
            "settings store: {} is locked by another program ({}); the writes are kept in memory and go to "
            "the file once it is free",
            c.name, r.error);
    }
    if (r.announceLanded) Log::Infof("settings store: the writes kept in memory are now in {}", c.name);
    if (r.outcome == WriteResult::Outcome::Refused) {
        if (!r.quiet) Log::Errorf("settings store: {} {}: {}", what(), c.name, r.error);
        return false;
    }
    TraceOps(r.landed);
    return true;
}

bool WriteOne(Connection& c, std::string_view verb, const Op& op) {
    return WriteOps(c, [&](std::vector<Op>& ops) { ops.push_back(op); }, [&] {
        return op.kind == OpKind::DeleteAll ? std::string("cannot delete every key in")
                                            : fmt::format("cannot {} {} in", verb, Shown(op.key));
    });
}

StoredValue ReadOne(Connection& c, std::string_view key, bool wantBytes) {
    std::string error;
    StoredValue v;
    {
        std::lock_guard lock(c.mutex);
        v = c.Read(key, wantBytes, error);
    }
    if (!error.empty()) Log::Errorf("settings store: cannot read {} from {}: {}", Shown(key), c.name, error);
    return v;
}

// Says once per key that its value could not be read and what happens to it.
void WarnUnreadable(Connection& c, std::string_view key, const StoredValue& v, std::string_view expected,
                    std::string_view shownDefault) {
    bool first;
    {
        std::lock_guard lock(c.mutex);
        first = c.MarkUnreadable(key);
    }
    if (!first) return;
    Log::Warningf(
        "settings store: {} in {} holds {}, not {}; it reads as {}, and the stored value is kept in table "
        "{} when the key is written",
        Shown(key), c.name, Describe(v), expected, shownDefault, kUnreadableTable);
}

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SettingsStore::~SettingsStore() {
    SettingsStore* self = this;
    g_current.compare_exchange_strong(self, nullptr);
    if (PendingWrites() == 0 || Flush(kCloseWait)) return;
    std::string keys;
    std::string reason;
    {
        std::lock_guard lock(impl_->mutex);
        keys = impl_->held.KeyList();
        reason = impl_->heldReason;
    }
    Log::Errorf("settings store: {} stayed locked by another program for {} ms at closing; these writes are "
                "lost: {} ({})",
                impl_->name, kCloseWait.count(), keys, reason);
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const fs::path& dataDir, std::string* whyNot) {
    auto refuse = [whyNot](std::string reason) -> std::unique_ptr<SettingsStore> {
        if (whyNot) {
            *whyNot = std::move(reason);
        } else {
            Log::Error("settings store: " + reason);
        }
        return nullptr;
    };
    if (dataDir.empty()) return refuse("no data folder (no --data-dir and no home folder)");
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec || !fs::is_directory(dataDir)) {
        return refuse(fmt::format("cannot create the data folder '{}': {}", dataDir.string(),
                                  ec ? ec.message() : "a file of that name is in the way"));
    }
    // Before the store file is looked at: whoever holds the lock alone creates, moves aside and writes.
    const fs::path lockFile = dataDir / kLockFileName;
    FolderLock folderLock;
    std::string lockReason;
    switch (folderLock.Take(lockFile, lockReason)) {
        case FolderLock::Outcome::Held:
            break;
        case FolderLock::Outcome::InUse:
            return refuse(fmt::format(
                "the data folder '{}' is in use by another running instance ({} holds '{}'); close it "
                "first or give this one another --data-dir",
                dataDir.string(), lockReason, lockFile.string()));
        case FolderLock::Outcome::Unsupported:
            Log::Warningf("settings store: cannot lock '{}' ({}); a second instance on this data folder "
                          "would not be refused",
                          lockFile.string(), lockReason);
            break;
        case FolderLock::Outcome::Failed:
            return refuse(fmt::format("cannot create the lock file '{}': {}", lockFile.string(), lockReason));
    }

    const fs::path file = dataDir / kFileName;
    auto impl = std::make_unique<Impl>();
    OpenResult result = OpenDatabase(*impl, file.string(), !PathExists(file), false);
    if (result.outcome == OpenOutcome::Unreadable) {
        impl.reset();  // the file must be closed before it is moved
        fs::path moved;
        std::string moveFailure;
        if (!MoveAside(file, moved, moveFailure)) {
            return refuse(fmt::format("'{}' cannot be read ({}) and {}", file.string(), result.reason,
                                      moveFailure));
        }
        Log::Warningf(
            "settings store: '{}' could not be read ({}); moved it to '{}' and started a fresh store",
            file.string(), result.reason, moved.string());
        impl = std::make_unique<Impl>();
        result = OpenDatabase(*impl, file.string(), true, false);
    }
    if (result.outcome != OpenOutcome::Ok) {
        return refuse(fmt::format("cannot open '{}': {}", file.string(), result.reason));
    }
    impl->folderLock = std::move(folderLock);
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(impl)));
}

std::unique_ptr<SettingsStore> SettingsStore::OpenInMemory() {
    auto impl = std::make_unique<Impl>();
    const OpenResult result = OpenDatabase(*impl, ":memory:", true, true);
    if (result.outcome != OpenOutcome::Ok) {
        Log::Errorf("settings store: cannot create an in-memory store: {}", result.reason);
        return nullptr;
    }
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(impl)));
}

SettingsStore* SettingsStore::Current() {
    if (SettingsStore* store = g_current.load(std::memory_order_acquire)) return store;
    // Kept until the process ends, so a late caller during shutdown still finds it.
    static SettingsStore* fallback = nullptr;
    static std::once_flag once;
    bool created = false;
    std::call_once(once, [&] {
        fallback = OpenInMemory().release();
        created = true;
    });
    // Logged outside call_once: a trace listener may call back into the store.
    if (created) {
        if (!fallback) {
            Log::Error("settings store: no store is open and none can be made in memory");
            std::abort();
        }
        Log::Warning("settings store: none was opened; settings are kept in memory for this run only");
    }
    return fallback;
}

void SettingsStore::SetCurrent(SettingsStore* store) {
    g_current.store(store, std::memory_order_release);
}

const fs::path& SettingsStore::File() const {
    return impl_->file;
}

bool SettingsStore::HasKey(std::string_view key) const {
    return ReadOne(*impl_, key, false).type != SQLITE_NULL;
}

int32_t SettingsStore::GetInt(std::string_view key, int32_t defaultValue) const {
    const StoredValue v = ReadOne(*impl_, key, true);
    if (v.type == SQLITE_NULL) return defaultValue;
    if (v.type == SQLITE_INTEGER && v.integer >= INT32_MIN && v.integer <= INT32_MAX) {
        return static_cast<int32_t>(v.integer);
    }
    WarnUnreadable(*impl_, key, v, "a 32-bit integer", std::to_string(defaultValue));
    return defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    StoredValue v = ReadOne(*impl_, key, true);
    if (v.type == SQLITE_NULL) return std::string(defaultValue);
    if (v.type == SQLITE_TEXT) return std::move(v.bytes);
    WarnUnreadable(*impl_, key, v, "a text", Shown(defaultValue));
    return std::string(defaultValue);
}

bool SettingsStore::SetInt(std::string_view key, int32_t value) {
    return WriteOne(*impl_, "write", {OpKind::Int, key, value, {}});
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
    return WriteOne(*impl_, "write", {OpKind::Text, key, 0, value});
}

bool SettingsStore::DeleteKey(std::string_view key) {
    return WriteOne(*impl_, "delete", {OpKind::Delete, key, 0, {}});
}

bool SettingsStore::DeleteAll() {
    return WriteOne(*impl_, "delete", {OpKind::DeleteAll, {}, 0, {}});
}

bool SettingsStore::Commit(const Batch& batch) {
    if (batch.Empty()) return true;
    auto fill = [&batch](std::vector<Op>& ops) {
        for (size_t i = 0; i < batch.size_; ++i) {
            const Batch::Write& w = batch.writes_[i];
            switch (w.kind) {
                case Batch::Kind::Int:
                    ops.push_back({OpKind::Int, w.key, w.intValue, {}});
                    break;
                case Batch::Kind::Text:
                    ops.push_back({OpKind::Text, w.key, 0, w.text});
                    break;
                case Batch::Kind::Delete:
                    ops.push_back({OpKind::Delete, w.key, 0, {}});
                    break;
            }
        }
    };
    return WriteOps(*impl_, fill, [&] { return fmt::format("batch of {} writes not applied to", batch.Size()); });
}

size_t SettingsStore::PendingWrites() const {
    if (!impl_->holding.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(impl_->mutex);
    return impl_->held.Size();
}

void SettingsStore::RetryPending() {
    Connection& c = *impl_;
    if (!c.holding.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(c.mutex);
        if (std::chrono::steady_clock::now() < c.nextRetry) return;
    }
    WriteOps(c, [](std::vector<Op>&) {}, [] { return std::string("the writes kept in memory cannot go to"); });
}

bool SettingsStore::Flush(std::chrono::milliseconds wait) {
    Connection& c = *impl_;
    if (!c.holding.load(std::memory_order_acquire)) return true;
    {
        std::lock_guard lock(c.mutex);
        sqlite3_busy_timeout(c.db, static_cast<int>(wait.count()));
    }
    WriteOps(c, [](std::vector<Op>&) {}, [] { return std::string("the writes kept in memory cannot go to"); });
    std::lock_guard lock(c.mutex);
    sqlite3_busy_timeout(c.db, kFrameWaitMs);
    return c.held.Empty();
}

}  // namespace bf
