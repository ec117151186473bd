// Collects the trace events (log lines, settings written) that game code causes while it lives.
// The log lines it collects are not echoed: a test that provokes errors checks them itself.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace bf::test {

class TraceCapture {
public:
    TraceCapture() {
        Trace::SetListener([this](const Json& line) { events_.push_back(line); });
        Log::SetEcho(false);
    }
    ~TraceCapture() {
        Log::SetEcho(true);
        Trace::SetListener(nullptr);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<Json> Events(std::string_view ev) const {
        std::vector<Json> out;
        for (const Json& e : events_)
            if (e.value("ev", "") == ev) out.push_back(e);
        return out;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const Json& e : Events("log"))
            if (e.value("level", "") == "error") out.push_back(e.value("msg", ""));
        return out;
    }
    void Clear() { events_.clear(); }

private:
    std::vector<Json> events_;
};

}  // namespace bf::test
