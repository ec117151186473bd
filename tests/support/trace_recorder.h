// Records every trace event (log lines, settings written, sounds played...) while it lives.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"

namespace bf::test {

class TraceRecorder {
public:
    // `quiet` keeps the log off stderr while recording: for tests that provoke errors on purpose.
    explicit TraceRecorder(bool quiet = false);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<Json> Events(std::string_view ev) const;
    // The messages of the log lines of one level ("warning", "error").
    std::vector<std::string> LogLines(std::string_view level) const;
    std::vector<std::string> Errors() const { return LogLines("error"); }
    // Log lines at warning level or above that contain `text`.
    int WarningsMentioning(std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Json> events_;
    bool quiet_;
};

}  // namespace bf::test
