/*
 * Turns the command line into a RunOptions and hands it to bf::Run, whose result becomes the exit
 * status of the process. Each option writes straight into a field of `o`, so an option that is not
 * given leaves the default from RunOptions, and a negative default for seconds or frames means no
 * limit. The checks turn down bad values while parsing, before Run starts anything.
 */
#include <CLI/CLI.hpp>

#include "app/runner.h"

int main(int argc, char** argv) {
    bf::RunOptions o;
    CLI::App app{"Brinefall: live as a dolphin in the sea around a volcanic island."};
    app.add_flag("--headless", o.headless, "Run without a window or sound device");
    app.add_option("--scene", o.scene, "Scene to start (default: the project's first scene)");
    app.add_option("--seed", o.seed, "Seed of the random source");
    // The lower bound keeps dt above zero, because RunLimit divides by it: --seconds 2 with --dt
    // 0.02 makes 100 frames.
    app.add_option("--dt", o.dt, "Length of a headless (or --fixed-step) frame in seconds")->check(CLI::Range(1e-4, 1.0));
    auto* secs = app.add_option("--seconds", o.seconds, "Stop after this much real time")
                     ->check(CLI::NonNegativeNumber);
    app.add_option("--frames", o.frames, "Stop after this many frames")
        ->check(CLI::NonNegativeNumber)
        ->excludes(secs);
    app.add_option("--max-fps", o.maxFps,
                   "With a window: frames per second at most (0: no cap; default: the player's preference)")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_flag("--fixed-step", o.fixedStep,
                 "With a window: frames of --dt, not of real time, so a run repeats its headless run");
    app.add_option("--data-dir", o.dataDir, "Folder of the settings store (default: the user's data folder)");
    app.add_option("--config-dir", o.configDir,
                   "Folder of preferences.json (default: $XDG_CONFIG_HOME/brinefall or ~/.config/brinefall)");
    app.add_option("--script", o.script, "JSON-lines script of input and probes")->check(CLI::ExistingFile);
    app.add_option("--trace", o.trace, "Write the trace (JSON lines) to this file, or - for standard output");
    app.add_option("--screenshot", o.screenshot, "Write a PNG of the window after --frames and exit");
    app.add_option("--assets", o.assets, "An asset folder searched before the built-in ones");
    app.add_flag("--dev", o.dev, "Development run: show the level's development panel (level up, gold, jumps)");
    app.add_flag("--edit", o.edit,
                 "Open the scene for editing: the effect components fill in their atlas, pictures and material");
    // On a bad option or --help this macro prints the message and returns from main, so Run is not
    // reached.
    CLI11_PARSE(app, argc, argv);
    return bf::Run(o);
}
