/*
 * Resolves relative asset names against an ordered list of root folders, where an earlier root
 * hides same-named files in later ones. The list is worked out on first use and can be replaced
 * through SetRoots; Find and List consult it on each call. Both refuse paths that could leave the
 * roots, while ReadText opens whatever path it is given.
 */
#include "platform/core/assets.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace bf::Assets {

namespace {
// An installed game carries its data under the install prefix (bin/brinefall beside
// share/brinefall/assets); only a game run where it was built reads the build's folders.
std::optional<std::filesystem::path> InstalledRoot() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // An executable at /usr/bin/brinefall gives /usr/share/brinefall/assets, which counts only if
    // project.json is there.
    auto root = exe.parent_path().parent_path() / "share" / "brinefall" / "assets";
    if (!std::filesystem::is_regular_file(root / "project.json", ec)) return std::nullopt;
    return root;
}

// Folders from the environment come first and so take precedence, but the installed or build
// folders still follow them. Empty parts are skipped: "a::b" adds two roots.
std::vector<std::filesystem::path> DefaultRoots() {
    std::vector<std::filesystem::path> roots;
    if (const char* env = std::getenv("BRINEFALL_ASSETS"); env && *env) {
        std::stringstream ss(env);
        std::string part;
        while (std::getline(ss, part, ':'))
            if (!part.empty()) roots.emplace_back(part);
    }
    if (auto installed = InstalledRoot()) {
        roots.push_back(std::move(*installed));
        return roots;
    }
    roots.emplace_back(BF_SOURCE_ASSET_DIR);
    roots.emplace_back(BF_GENERATED_ASSET_DIR);
    return roots;
}
std::vector<std::filesystem::path>& RootsRef() {
    static std::vector<std::filesystem::path> r = DefaultRoots();
    return r;
}
}  // namespace

const std::vector<std::filesystem::path>& Roots() {
    return RootsRef();
}
void SetRoots(std::vector<std::filesystem::path> roots) {
    RootsRef() = std::move(roots);
}

namespace {
// Data names come from files and scripts: keep them inside the asset folders.
bool StaysInside(const std::filesystem::path& rel) {
    if (rel.is_absolute()) return false;
    // Whole components are compared, so "a..b" passes while "a/../b" is refused.
    for (auto& part : rel)
        if (part == "..") return false;
    return true;
}
}  // namespace

std::optional<std::filesystem::path> Find(std::string_view relative) {
    std::filesystem::path rel{std::string(relative)};
    if (!StaysInside(rel)) return std::nullopt;
    for (auto& root : Roots()) {
        // With an error code, a root that cannot be examined counts as having no match instead of
        // throwing.
        std::error_code ec;
        auto p = root / rel;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> List(std::string_view folder) {
    // Keyed by file name: emplace keeps the entry of the earlier root, and the map's order makes
    // the result independent of the order the disk returns.
    std::map<std::string, std::filesystem::path> byName;
    if (!StaysInside(std::filesystem::path(std::string(folder)))) return {};
    for (auto& root : Roots()) {
        std::error_code ec;
        auto dir = root / std::string(folder);
        if (!std::filesystem::is_directory(dir, ec)) continue;
        for (auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file()) byName.emplace(e.path().filename().string(), e.path());
    }
    std::vector<std::filesystem::path> out;
    for (auto& [n, p] : byName)
        out.push_back(p);
    return out;
}

// Binary mode keeps the bytes unchanged. An empty file gives an empty string, not nullopt.
std::optional<std::string> ReadText(const std::filesystem::path& p, std::string* error) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        if (error) *error = p.string() + ": cannot be opened (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace bf::Assets
