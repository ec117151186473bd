// The engine's log: plain text lines with a level, to stderr and to the trace.
#pragma once
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace bf {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

namespace Log {
// Lines below this level are dropped (default Info). Tests raise it to keep their output short.
void SetLevel(LogLevel level);
LogLevel GetLevel();
// When false, nothing goes to stderr (the trace still receives every line at or above the level).
void SetEcho(bool echo);

void Write(LogLevel level, std::string_view message);
inline void Debug(std::string_view m) {
    Write(LogLevel::Debug, m);
}
inline void Info(std::string_view m) {
    Write(LogLevel::Info, m);
}
inline void Warning(std::string_view m) {
    Write(LogLevel::Warning, m);
}
inline void Error(std::string_view m) {
    Write(LogLevel::Error, m);
}

template <class... A>
void Infof(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warningf(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Errorf(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}

const char* LevelName(LogLevel level);
}  // namespace Log

}  // namespace bf
