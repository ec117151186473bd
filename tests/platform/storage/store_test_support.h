// What the settings store tests share: a recorder of trace events and log lines, and raw access to a
// store file for preparing files the store itself would never write.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"
#include "tests/support/trace_recorder.h"

namespace bf::test {

// Runs SQL on a database file through a connection of its own; fails the test on an error.
void ExecSql(const std::filesystem::path& file, const std::string& sql);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace bf::test
