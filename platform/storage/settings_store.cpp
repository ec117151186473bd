#include "platform/storage/settings_store.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace bf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.sqlite3";
// Marks the file as ours, so a database of another program found under the same name is not taken
// for a store; the version lets a later layout tell an older file apart.
constexpr int kApplicationId = 0x42465354;  // "BFST"
constexpr int kSchemaVersion = 1;
// Another process holding the file (a second game instance) gets this long before a write gives up.
constexpr int kBusyTimeoutMs = 5000;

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

void TraceWrite(std::string_view key, const Json& value) {
    if (!Trace::Enabled()) return;
    Trace::Emit("setting", {{"key", std::string(key)}, {"value", value}});
}

void TraceDelete(std::string_view key) {
    if (!Trace::Enabled()) return;
    Trace::Emit("setting", {{"key", std::string(key)}, {"deleted", true}});
}

std::atomic<SettingsStore*> g_current{nullptr};

// The open database and its cached statements.
struct Connection {
    sqlite3* db = nullptr;
    fs::path file;
    std::string name;  // how messages call this store
    Statement get, upsert, remove, removeAll, begin, commit, rollback;
    // Callers may sit on any thread; the cached statements may not be shared between two at once.
    std::mutex mutex;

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

    // The value's column type, or SQLITE_NULL when the key is missing; `read` copies the value out
    // before the statement is reset.
    template <class Read>
    int Lookup(std::string_view key, Read&& read, std::string& error) {
        sqlite3_stmt* s = get.get();
        StatementUse use(s);
        int rc = BindText(s, 1, key);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const int type = sqlite3_column_type(s, 0);
            read(s, type);
            return type;
        }
        if (rc != SQLITE_DONE) error = Reason();
        return SQLITE_NULL;
    }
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

    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(location.c_str(), &c.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc, c.db ? c.Reason() : sqlite3_errstr(rc));
    }
    if (sqlite3_db_readonly(c.db, "main") == 1) return {OpenOutcome::Failed, "the file is read-only"};
    sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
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
        // An empty database (also a zero-length file) is a first start.
        const std::string schema = fmt::format(
            "BEGIN;"
            "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID;"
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

void SettingsStore::Batch::SetInt(std::string key, int32_t value) {
    writes_.push_back({Kind::Int, std::move(key), value, {}});
}

void SettingsStore::Batch::SetString(std::string key, std::string value) {
    writes_.push_back({Kind::Text, std::move(key), 0, std::move(value)});
}

void SettingsStore::Batch::DeleteKey(std::string key) {
    writes_.push_back({Kind::Delete, std::move(key), 0, {}});
}

struct SettingsStore::Impl : Connection {};

namespace {

// Runs one write under the lock and logs its failure outside it: logging reaches the trace, whose
// listener may call back into the store.
template <class Op>
bool WriteOne(Connection& c, std::string_view what, std::string_view key, Op&& op) {
    std::string error;
    {
        std::lock_guard lock(c.mutex);
        if (op() != SQLITE_DONE) error = c.Reason();
    }
    if (error.empty()) return true;
    Log::Errorf("settings store: cannot {} '{}' in {}: {}", what, key, c.name, error);
    return false;
}

template <class Read>
int ReadOne(Connection& c, std::string_view key, Read&& read) {
    std::string error;
    int type;
    {
        std::lock_guard lock(c.mutex);
        type = c.Lookup(key, read, error);
    }
    if (!error.empty()) Log::Errorf("settings store: cannot read '{}' from {}: {}", key, c.name, error);
    return type;
}

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SettingsStore::~SettingsStore() {
    SettingsStore* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const fs::path& dataDir) {
    if (dataDir.empty()) {
        Log::Error("settings store: no data folder (no --data-dir and no home folder)");
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec || !fs::is_directory(dataDir)) {
        Log::Errorf("settings store: cannot create the data folder '{}': {}", dataDir.string(),
                    ec ? ec.message() : "a file of that name is in the way");
        return nullptr;
    }
    const fs::path file = dataDir / kFileName;
    auto impl = std::make_unique<Impl>();
    OpenResult result = OpenDatabase(*impl, file.string(), !PathExists(file), false);
    if (result.outcome == OpenOutcome::Unreadable) {
        impl.reset();  // the file must be closed before it is moved
        fs::path moved;
        std::string moveFailure;
        if (!MoveAside(file, moved, moveFailure)) {
            Log::Errorf("settings store: '{}' cannot be read ({}) and {}", file.string(), result.reason,
                        moveFailure);
            return nullptr;
        }
        Log::Warningf(
            "settings store: '{}' could not be read ({}); moved it to '{}' and started a fresh store",
            file.string(), result.reason, moved.string());
        impl = std::make_unique<Impl>();
        result = OpenDatabase(*impl, file.string(), true, false);
    }
    if (result.outcome != OpenOutcome::Ok) {
        Log::Errorf("settings store: cannot open '{}': {}", file.string(), result.reason);
        return nullptr;
    }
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
    return ReadOne(*impl_, key, [](sqlite3_stmt*, int) {}) != SQLITE_NULL;
}

int32_t SettingsStore::GetInt(std::string_view key, int32_t defaultValue) const {
    int32_t value = defaultValue;
    ReadOne(*impl_, key, [&](sqlite3_stmt* s, int type) {
        if (type == SQLITE_INTEGER) value = sqlite3_column_int(s, 0);
    });
    return value;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::string value(defaultValue);
    ReadOne(*impl_, key, [&](sqlite3_stmt* s, int type) {
        if (type != SQLITE_TEXT) return;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        value.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    });
    return value;
}

bool SettingsStore::SetInt(std::string_view key, int32_t value) {
    if (!WriteOne(*impl_, "write", key, [&] { return impl_->Set(key, value); })) return false;
    TraceWrite(key, value);
    return true;
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
    if (!WriteOne(*impl_, "write", key, [&] { return impl_->Set(key, value); })) return false;
    TraceWrite(key, std::string(value));
    return true;
}

bool SettingsStore::DeleteKey(std::string_view key) {
    if (!WriteOne(*impl_, "delete", key, [&] { return impl_->Delete(key); })) return false;
    TraceDelete(key);
    return true;
}

bool SettingsStore::DeleteAll() {
    if (!WriteOne(*impl_, "delete", "every key", [&] { return impl_->Step(impl_->removeAll.get()); })) {
        return false;
    }
    if (Trace::Enabled()) Trace::Emit("setting", {{"all", true}, {"deleted", true}});
    return true;
}

bool SettingsStore::Commit(const Batch& batch) {
    if (batch.Empty()) return true;
    Impl& c = *impl_;
    std::string error;
    {
        std::lock_guard lock(c.mutex);
        if (c.Step(c.begin.get()) != SQLITE_DONE) {
            error = "cannot begin a transaction: " + c.Reason();
        } else {
            for (const Batch::Write& w : batch.writes_) {
                int rc = SQLITE_DONE;
                switch (w.kind) {
                    case Batch::Kind::Int:
                        rc = c.Set(w.key, w.intValue);
                        break;
                    case Batch::Kind::Text:
                        rc = c.Set(w.key, std::string_view(w.text));
                        break;
                    case Batch::Kind::Delete:
                        rc = c.Delete(w.key);
                        break;
                }
                if (rc != SQLITE_DONE) {
                    error = c.Reason() + " (at key '" + w.key + "')";
                    break;
                }
            }
            if (error.empty() && c.Step(c.commit.get()) != SQLITE_DONE) {
                error = "cannot commit: " + c.Reason();
            }
            // A failed COMMIT may leave the transaction open; nothing of the batch may stay behind.
            if (!error.empty() && !sqlite3_get_autocommit(c.db)) c.Step(c.rollback.get());
        }
    }
    if (!error.empty()) {
        Log::Errorf("settings store: batch of {} writes not applied to {}: {}", batch.Size(), c.name, error);
        return false;
    }
    for (const Batch::Write& w : batch.writes_) {
        switch (w.kind) {
            case Batch::Kind::Int:
                TraceWrite(w.key, w.intValue);
                break;
            case Batch::Kind::Text:
                TraceWrite(w.key, w.text);
                break;
            case Batch::Kind::Delete:
                TraceDelete(w.key);
                break;
        }
    }
    return true;
}

}  // namespace bf
