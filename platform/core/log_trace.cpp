#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"

namespace bf {

namespace {
LogLevel g_level = LogLevel::Info;
bool g_echo = true;
std::ostream* g_trace = nullptr;
std::function<void(const Json&)> g_listener;
std::mutex g_mutex;  // log lines may come from the store's or the web's worker threads
}  // namespace

namespace Log {
void SetLevel(LogLevel level) {
    g_level = level;
}
LogLevel GetLevel() {
    return g_level;
}
void SetEcho(bool echo) {
    g_echo = echo;
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Write(LogLevel level, std::string_view message) {
    if (level < g_level) return;
    {
        std::lock_guard lock(g_mutex);
        if (g_echo) {
            std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()),
                         message.data());
        }
    }
    Trace::Emit("log", {{"level", LevelName(level)}, {"msg", std::string(message)}});
}
}  // namespace Log

namespace Trace {
void SetStream(std::ostream* out) {
    std::lock_guard lock(g_mutex);
    g_trace = out;
}
void SetListener(std::function<void(const Json&)> listener) {
    std::lock_guard lock(g_mutex);
    g_listener = std::move(listener);
}
bool Enabled() {
    return g_trace != nullptr || static_cast<bool>(g_listener);
}

void Emit(std::string_view event, Json fields) {
    std::unique_lock lock(g_mutex);
    if (!g_trace && !g_listener) return;
    Json line = Json::object();
    line["frame"] = Time::frameCount;
    line["t"] = std::round(Time::unscaledTimeAsDouble * 1e6) / 1e6;
    line["ev"] = std::string(event);
    if (fields.is_object()) {
        for (auto& [k, v] : fields.items())
            line[k] = std::move(v);
    }
    if (g_trace) {
        // Invalid UTF-8 in a message must not abort a run; it is replaced on the way out.
        *g_trace << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        g_trace->flush();
    }
    // The listener may log or emit in turn, so it runs outside the lock.
    auto listener = g_listener;
    lock.unlock();
    if (listener) listener(line);
}
}  // namespace Trace

}  // namespace bf
