// Other processes on the same store: a second instance of the game started on the same data folder,
// and another program holding the file's write lock while the game saves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <string>
#include <thread>

#include "platform/storage/settings_store.h"
#include "tests/platform/storage/store_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;
using test::ChildGuard;
using test::TraceRecorder;

constexpr int kPollTimeoutMs = 60000;  // guards against a hung child, not a measure of speed

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fd[0]; }
    int Write() const { return fd[1]; }
    void CloseRead() {
        if (fd[0] >= 0) ::close(fd[0]);
        fd[0] = -1;
    }
    void CloseWrite() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
};

// One message of a child: its length, then its bytes, in one write (atomic below PIPE_BUF).
void SendMessage(int fd, const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::string frame(reinterpret_cast<const char*>(&n), sizeof n);
    frame += text;
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) ::_exit(9);
}

bool ReadAll(int fd, char* out, size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollTimeoutMs) <= 0) return false;
        const ssize_t n = ::read(fd, out, size);
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The next message of a child; "<none>" when it ended or hung without one.
std::string ReceiveMessage(int fd) {
    uint32_t n = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&n), sizeof n) || n > 4096) return "<none>";
    std::string text(n, '\0');
    if (!ReadAll(fd, text.data(), n)) return "<none>";
    return text;
}

// What a started instance does in the child: open the store; when it gets it, report "running", keep
// saving batch after batch (as a player earns gold) until told to stop, save three more and report the
// last batch number; when refused, report the one line it would show.
[[noreturn]] void RunInstance(const fs::path& dir, int index, int startFd, int reportFd, int stopFd) {
    char byte;
    if (::read(startFd, &byte, 1) != 0) ::_exit(8);  // both start when the parent closes the pipe
    std::string why;
    auto store = SettingsStore::Open(dir, &why);
    if (!store) {
        SendMessage(reportFd, "refused:" + why);
        ::_exit(0);
    }
    SendMessage(reportFd, "running");
    int32_t n = 0;
    auto save = [&] {
        SettingsStore::Batch batch;
        batch.SetInt("owner", index);
        batch.SetInt("v" + std::to_string(n), n);
        batch.SetInt("n", n);
        if (!store->Commit(batch)) ::_exit(7);
        ++n;
    };
    for (int guard = 0; guard < 100000; ++guard) {
        pollfd p{stopFd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;
        save();
    }
    for (int i = 0; i < 3; ++i)
        save();
    store.reset();
    SendMessage(reportFd, std::to_string(n - 1));
    ::_exit(0);
}

TEST(SettingsStoreTwoInstances, StartedTogetherOnAnEmptyFolderOneRunsAndTheOtherIsRefusedWithOneLine) {
    const fs::path base = test::FreshDir("settings-two-instances");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path dir = base / std::to_string(round);  // does not exist yet: a first start
        Pipe start;
        Pipe report[2];
        Pipe stop[2];
        ChildGuard child[2];
        for (int i = 0; i < 2; ++i) {
            child[i].pid = ::fork();
            ASSERT_GE(child[i].pid, 0);
            if (child[i].pid == 0) {
                ::close(start.Write());
                RunInstance(dir, i, start.Read(), report[i].Write(), stop[i].Read());
            }
            report[i].CloseWrite();
            stop[i].CloseRead();
        }
        start.CloseWrite();  // both go

        std::string first[2] = {ReceiveMessage(report[0].Read()), ReceiveMessage(report[1].Read())};
        const int running = first[0] == "running" ? 0 : 1;
        const int refused = 1 - running;
        ASSERT_EQ(first[running], "running") << "neither got the store: " << first[0] << " / " << first[1];
        ASSERT_EQ(first[refused].rfind("refused:", 0), 0u) << "both got the store";
        const std::string line = first[refused].substr(8);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find("in use by another running instance"), std::string::npos) << line;
        EXPECT_NE(line.find((dir / "settings.lock").string()), std::string::npos) << line;
        EXPECT_EQ(child[refused].Wait(), 0);

        // The first keeps playing after the second was turned away.
        ASSERT_EQ(::write(stop[running].Write(), "x", 1), 1);
        const std::string last = ReceiveMessage(report[running].Read());
        ASSERT_EQ(child[running].Wait(), 0) << "the running instance failed to save";
        ASSERT_NE(last, "<none>");
        const int32_t lastBatch = std::stoi(last);

        auto store = SettingsStore::Open(dir);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("owner", -1), running);
        EXPECT_EQ(store->GetInt("n", -1), lastBatch);
        for (int32_t i = 0; i <= lastBatch; ++i) {
            ASSERT_EQ(store->GetInt("v" + std::to_string(i), -1), i) << "batch " << i << " is lost";
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos)
                << "a store was moved aside: " << entry.path();
        }
    }
}

// A program of its own (a backup tool, a database browser) holding the write lock of the store file in
// a child process until it is told to let go, or for `holdMs` when that is not 0.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const fs::path& file, int holdMs = 0) {
        child_.pid = ::fork();
        if (child_.pid == 0) {
            ::close(ready_.Read());
            ::close(release_.Write());
            sqlite3* db = nullptr;
            const bool held = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (::write(ready_.Write(), held ? "1" : "0", 1) != 1) ::_exit(1);
            pollfd p{release_.Read(), POLLIN, 0};
            ::poll(&p, 1, holdMs > 0 ? holdMs : kPollTimeoutMs);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(0);
        }
        ready_.CloseWrite();
        release_.CloseRead();
        char held = '0';
        held_ = child_.pid > 0 && ReadAll(ready_.Read(), &held, 1) && held == '1';
    }
    bool held() const { return held_; }
    // Returns once the child has let go and ended.
    void Release() {
        release_.CloseWrite();
        if (child_.pid > 0) child_.Wait();
    }

private:
    ChildGuard child_;
    Pipe ready_;
    Pipe release_;
    bool held_ = false;
};

// What the file itself holds, read through a connection of its own.
int64_t OnDisk(const fs::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    int64_t value = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        value = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

class SettingsStoreLockedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::FreshDir(std::string("settings-locked-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store_ = SettingsStore::Open(dir_);
        ASSERT_NE(store_, nullptr);
        ASSERT_TRUE(store_->SetInt("GoldCurrent", 10));
    }
    // The game's save of its progress.
    bool Save(int32_t gold, int32_t total) {
        SettingsStore::Batch batch;
        batch.SetInt("GoldCurrent", gold);
        batch.SetInt("GoldTotal", total);
        return store_->Commit(batch);
    }

    fs::path dir_;
    std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsStoreLockedTest, SaveReturnsWhileTheLockIsHeldAndLandsOnceItIsReleased) {
    const fs::path file = store_->File();
    // Lets go by itself after a while: a save that waited for the lock would find it free and write at
    // once, so a save held back shows that it came back before the other program let go.
    WriteLockHolder holder(file, 2000);
    ASSERT_TRUE(holder.held());
    TraceRecorder trace(true);

    // Accepted at once, though the holder still has the lock (a save used to wait 5 s for it, then fail).
    EXPECT_TRUE(Save(20, 5));
    EXPECT_TRUE(store_->SetInt("GoldCurrent", 30));
    EXPECT_TRUE(store_->DeleteKey("TamedAllies"));
    EXPECT_EQ(store_->PendingWrites(), 3u);
    EXPECT_EQ(store_->GetInt("GoldCurrent"), 30) << "reads see what is held back";
    EXPECT_EQ(store_->GetInt("GoldTotal"), 5);
    EXPECT_EQ(OnDisk(file, "GoldCurrent"), 10);
    EXPECT_EQ(trace.WarningsMentioning("locked by another program"), 1) << "reported once";
    EXPECT_TRUE(trace.Errors().empty());
    EXPECT_TRUE(trace.Events("setting").empty()) << "traced when written, not before";

    holder.Release();
    // The game's frames retry now and then; a bounded number of them is plenty.
    for (int frame = 0; frame < 200 && store_->PendingWrites() > 0; ++frame) {
        store_->RetryPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(store_->PendingWrites(), 0u);
    EXPECT_EQ(OnDisk(file, "GoldCurrent"), 30);
    EXPECT_EQ(OnDisk(file, "GoldTotal"), 5);
    EXPECT_EQ(trace.Events("setting").size(), 3u);
    EXPECT_TRUE(trace.Errors().empty());

    // A later lock is a new episode, reported again.
    WriteLockHolder again(file);
    ASSERT_TRUE(again.held());
    EXPECT_TRUE(Save(40, 6));
    EXPECT_EQ(trace.WarningsMentioning("locked by another program"), 2);
    again.Release();
    EXPECT_TRUE(store_->Flush(std::chrono::seconds(5)));
    EXPECT_EQ(OnDisk(file, "GoldCurrent"), 40);
}

TEST_F(SettingsStoreLockedTest, ClosingWaitsForAShortLockAndWritesWhatWasHeldBack) {
    const fs::path file = store_->File();
    WriteLockHolder holder(file, 300);  // lets go by itself, well within the wait at closing
    ASSERT_TRUE(holder.held());
    TraceRecorder trace(true);
    EXPECT_TRUE(Save(70, 8));
    store_.reset();
    EXPECT_EQ(OnDisk(file, "GoldCurrent"), 70);
    EXPECT_EQ(OnDisk(file, "GoldTotal"), 8);
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(SettingsStoreLockedTest, ClosingUnderALockThatOutlastsTheWaitNamesWhatIsLost) {
    const fs::path file = store_->File();
    WriteLockHolder holder(file);
    ASSERT_TRUE(holder.held());
    TraceRecorder trace(true);
    EXPECT_TRUE(Save(70, 8));
    store_.reset();
    const auto errors = trace.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'GoldCurrent', 'GoldTotal'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
    holder.Release();
    EXPECT_EQ(OnDisk(file, "GoldCurrent"), 10);
}

}  // namespace
}  // namespace bf
