// Where data files are found: the source tree's assets/ and the build's generated assets/
// (sounds, icons), or folders given on the command line.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bf::Assets {
// Searched in order. The defaults are the build's folders unless BRINEFALL_ASSETS is set.
const std::vector<std::filesystem::path>& Roots();
void SetRoots(std::vector<std::filesystem::path> roots);
// The first existing file with this relative path, or nothing.
std::optional<std::filesystem::path> Find(std::string_view relative);
// Every file directly inside the relative folder across all roots (first root wins by name).
std::vector<std::filesystem::path> List(std::string_view folder);
// Reads a whole file; nullopt with a reason naming the file when it cannot.
std::optional<std::string> ReadText(const std::filesystem::path& p, std::string* error);
}  // namespace bf::Assets
