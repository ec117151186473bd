// Scenes that a component under test loads by name, written as files holding one marker object
// each ("Marker_<scene>"), in a fresh asset folder searched first for as long as this lives: a
// load really replaces the running scene, and the marker says which scene came.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/json.h"
#include "tests/support/test_support.h"

namespace bf::test {

class MarkerScenes {
public:
    MarkerScenes(const std::string& dirName, std::initializer_list<const char*> scenes)
        : dir_(FreshDir(dirName)), savedRoots_(Assets::Roots()) {
        std::filesystem::create_directories(dir_ / "scenes");
        for (const char* scene : scenes)
            std::ofstream(dir_ / "scenes" / (std::string(scene) + ".json"))
                << Json{{"objects", {{{"name", std::string("Marker_") + scene}}}}}.dump();
        auto roots = savedRoots_;
        roots.insert(roots.begin(), dir_);
        Assets::SetRoots(roots);
    }
    ~MarkerScenes() { Assets::SetRoots(savedRoots_); }
    MarkerScenes(const MarkerScenes&) = delete;
    MarkerScenes& operator=(const MarkerScenes&) = delete;

private:
    std::filesystem::path dir_;
    std::vector<std::filesystem::path> savedRoots_;
};

}  // namespace bf::test
