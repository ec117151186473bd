// What the settings store tests share: a recorder of trace events and log lines, and raw access to a
// store file for preparing files the store itself would never write.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"
#include "tests/support/trace_recorder.h"

namespace bf::test {

// Runs SQL on a database file through a connection of its own; fails the test on an error.
void ExecSql(const std::filesystem::path& file, const std::string& sql);
// The first column of each row of a query, as text; fails the test on an error.
std::vector<std::string> QueryRows(const std::filesystem::path& file, const std::string& sql);

std::string ReadBytes(const std::filesystem::path& file);

// A forked child: killed and reaped if the test ends before it does.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard();
    // Reaps the child; its exit code, or -1 when it did not exit by itself (a signal ended it).
    int Wait();
    // Reaps the child; its whole wait status.
    int WaitStatus();
};
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace bf::test
