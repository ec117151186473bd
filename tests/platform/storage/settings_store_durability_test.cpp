// A writer killed at an arbitrary moment loses at most the batch it was committing, never a batch it had
// been told was committed, and never leaves half a batch behind.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "platform/storage/settings_store.h"
#include "tests/platform/storage/store_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxBatchesPerWriter = 100000;  // the writer stops by itself if it is never killed
constexpr int kPollTimeoutMs = 120000;        // guards against a hung writer, not a measure of speed

enum WriterExit { kWriterDone = 0, kWriterNoStore = 3, kWriterCommitFailed = 4, kWriterPipeFailed = 5 };

// Runs in the forked child: commits batch after batch, each reported through the pipe only after
// Commit returned. Continues from whatever batch the store already holds.
int WriteBatches(const fs::path& dir, int reportFd) {
    auto store = SettingsStore::Open(dir);
    if (!store) return kWriterNoStore;
    const std::string padding(3000, 'p');  // spreads each batch over several pages
    for (int32_t i = store->GetInt("n", -1) + 1, end = i + kMaxBatchesPerWriter; i < end; ++i) {
        SettingsStore::Batch batch;
        batch.SetInt("v" + std::to_string(i), i);
        batch.SetString("pad" + std::to_string(i % 4), padding + std::to_string(i));
        batch.SetInt("n", i);
        if (!store->Commit(batch)) return kWriterCommitFailed;
        if (::write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) return kWriterPipeFailed;
    }
    return kWriterDone;
}

TEST(SettingsStoreDurability, KilledWriterKeepsEveryReportedBatchWholeAndNoHalfBatch) {
    const fs::path dir = test::FreshDir("settings-durability");
    int32_t lastReported = -1;
    // Several rounds on the same file, each killed after a different number of batches, so the kill
    // lands at different points of a commit and each round recovers from the previous crash.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        test::ChildGuard child;
        child.pid = ::fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            ::close(fds[0]);
            ::_exit(WriteBatches(dir, fds[1]));
        }
        ::close(fds[1]);

        const int killAfter = 15 + 11 * round;
        int received = 0;
        bool killed = false;
        bool hung = false;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, kPollTimeoutMs) <= 0) {
                hung = true;
                break;
            }
            int32_t i = 0;
            const ssize_t n = ::read(fds[0], &i, sizeof i);
            if (n <= 0) break;  // the writer is gone and everything it reported has been read
            ASSERT_EQ(n, static_cast<ssize_t>(sizeof i));
            ASSERT_EQ(i, lastReported + 1) << "batches are reported in order";
            lastReported = i;
            if (++received == killAfter && !killed) {
                // A different pause each round moves the kill to a different point of the next batch.
                ::usleep(static_cast<useconds_t>(150 * round));
                ::kill(child.pid, SIGKILL);
                killed = true;
            }
        }
        ::close(fds[0]);
        ASSERT_FALSE(hung) << "the writer stopped reporting";
        const int status = child.WaitStatus();
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own with code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        auto store = SettingsStore::Open(dir);
        ASSERT_NE(store, nullptr);
        const int32_t n = store->GetInt("n", -1);
        // The batch in flight may have committed without being reported; nothing later can exist.
        EXPECT_GE(n, lastReported);
        EXPECT_LE(n, lastReported + 1);
        for (int32_t i = 0; i <= n; ++i) {
            ASSERT_EQ(store->GetInt("v" + std::to_string(i), -1), i) << "batch " << i << " is not whole";
        }
        EXPECT_FALSE(store->HasKey("v" + std::to_string(n + 1))) << "half of batch " << n + 1 << " is there";
        EXPECT_EQ(store->GetString("pad" + std::to_string(n % 4)),
                  std::string(3000, 'p') + std::to_string(n));
        lastReported = n;
    }
}

}  // namespace
}  // namespace bf
