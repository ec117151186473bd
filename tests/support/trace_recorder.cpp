/*
 * Collects trace events through a listener on Trace, held from construction to destruction, and
 * answers queries by filtering the collected list. The mutex guards that list between the listener
 * and the queries.
 */
#include "tests/support/trace_recorder.h"

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace bf::test {

TraceRecorder::TraceRecorder(bool quiet) : quiet_(quiet) {
    Trace::SetListener([this](const Json& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    });
    if (quiet_) Log::SetEcho(false);
}

TraceRecorder::~TraceRecorder() {
    if (quiet_) Log::SetEcho(true);
    // The listener holds a raw this, so it must be gone before the members are.
    Trace::SetListener(nullptr);
}

std::vector<Json> TraceRecorder::Events(std::string_view ev) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const Json& e : events_)
        if (e.value("ev", "") == ev) out.push_back(e);
    return out;
}

std::vector<std::string> TraceRecorder::LogLines(std::string_view level) const {
    std::vector<std::string> out;
    // Events locks and returns a copy; holding mutex_ here as well would deadlock, since
    // std::mutex is not recursive.
    for (const Json& e : Events("log"))
        if (e.value("level", "") == level) out.push_back(e.value("msg", ""));
    return out;
}

int TraceRecorder::WarningsMentioning(std::string_view text) const {
    int n = 0;
    for (const Json& e : Events("log")) {
        std::string level = e.value("level", "");
        if (level != "warning" && level != "error") continue;
        if (e.value("msg", "").find(text) != std::string::npos) ++n;
    }
    return n;
}

void TraceRecorder::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace bf::test
