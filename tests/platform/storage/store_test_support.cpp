/*
 * Reaches a store file from outside the store, either as SQL over a short-lived SQLite connection
 * or as raw bytes, and cleans up forked child processes. ExecSql and QueryRows each open, use and
 * close a connection within one call, so no handle or lock outlives them. ChildGuard holds a pid
 * that its destructor kills and that a wait clears.
 */
#include "tests/platform/storage/store_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "platform/core/trace.h"

namespace bf::test {

void ExecSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The message has to be read before the close. SQLite normally hands back a handle even when
    // the open fails, so the text is there in that case too.
    EXPECT_EQ(rc, SQLITE_OK) << file << ": " << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_close(db);
}

std::vector<std::string> QueryRows(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::vector<std::string> rows;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    // SQLITE_OK from the prepare starts the loop and SQLITE_ROW keeps it going, so a query of two
    // rows steps three times. A failed open or prepare skips the loop and its code reaches the
    // check below, which accepts SQLITE_DONE alone.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            rows.emplace_back(text ? text : "NULL");
        }
    }
    EXPECT_EQ(rc, SQLITE_DONE) << file << ": " << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

ChildGuard::~ChildGuard() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

int ChildGuard::WaitStatus() {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    // Without this the destructor would signal a pid that is already reaped and may belong to
    // another process by then.
    pid = -1;
    return done > 0 ? status : -1;
}

int ChildGuard::Wait() {
    const int status = WaitStatus();
    // A child that calls exit(3) gives 3; one ended by a signal fails WIFEXITED and gives -1, as
    // does a failed waitpid.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bf::test
