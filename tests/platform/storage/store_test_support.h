// What the settings store tests share: a recorder of trace events and log lines, and raw access to a
// store file for preparing files the store itself would never write.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"

namespace bf::test {

// Records every trace event while it lives.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<Json> Events(std::string_view ev) const;
    // The messages of the log lines of one level ("warning", "error").
    std::vector<std::string> LogLines(std::string_view level) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Json> events_;
};

// Runs SQL on a database file through a connection of its own; fails the test on an error.
void ExecSql(const std::filesystem::path& file, const std::string& sql);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace bf::test
