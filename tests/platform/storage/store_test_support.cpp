#include "tests/platform/storage/store_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "platform/core/trace.h"

namespace bf::test {

TraceRecorder::TraceRecorder() {
    Trace::SetListener([this](const Json& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    });
}

TraceRecorder::~TraceRecorder() {
    Trace::SetListener(nullptr);
}

std::vector<Json> TraceRecorder::Events(std::string_view ev) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const Json& e : events_) {
        if (e.value("ev", "") == ev) out.push_back(e);
    }
    return out;
}

std::vector<std::string> TraceRecorder::LogLines(std::string_view level) const {
    std::vector<std::string> out;
    for (const Json& e : Events("log")) {
        if (e.value("level", "") == level) out.push_back(e.value("msg", ""));
    }
    return out;
}

void TraceRecorder::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void ExecSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << file << ": " << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_close(db);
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

}  // namespace bf::test
