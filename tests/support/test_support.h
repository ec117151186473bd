// Helpers shared by the test suites.
#pragma once
#include <filesystem>
#include <string>

namespace bf::test {
// A fresh, empty folder for one test, below the build tree's test-tmp folder.
std::filesystem::path FreshDir(const std::string& name);
// The whole file's bytes; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& file);
}  // namespace bf::test
