// The `brinefall` program: options, start-up of the engine's facilities, and the frame loop
// with or without a window.
#pragma once
#include <cstdint>
#include <string>

namespace bf {

struct RunOptions {
    bool headless = false;
    std::string scene;  // empty: the project's first scene
    uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    double seconds = -1;  // run length; negative: until quit (or --frames)
    // With a window: frames per second at most; 0: as many as the machine draws; negative: the
    // player's preference (60 unless changed).
    double maxFps = -1;
    // With a window: every frame lasts `dt` of game and script time, however long it takes to draw,
    // so that a windowed run repeats the headless one (a screenshot at the end of a script).
    bool fixedStep = false;
    int64_t frames = -1;
    std::string dataDir;
    std::string configDir;  // where preferences.json lives; empty: $XDG_CONFIG_HOME/brinefall
    std::string script;
    std::string trace;  // file, "-" for stdout, empty for none
    std::string screenshot;
    std::string assets;  // extra asset folder searched first
    bool dev = false;    // development run: the level's development panel shows
    bool edit = false;   // the scene is opened for editing: components that prepare data do so
};

// Returns the process exit status: 0 done, 1 a script or run error, 2 a start-up error.
int Run(const RunOptions& options);

}  // namespace bf
