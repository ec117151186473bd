// The table of every clip the build synthesises: one row per clip, named as scenes and code
// address it (the file name without ".wav"). A new sound is one more row and one more recipe.
#pragma once
#include <span>

#include "tools/soundgen/synth.h"

namespace bf::soundgen {

struct ClipRecipe {
    const char* name;
    float seconds;
    bool loop;   // seamless: whatever runs past the end continues at the start
    float peak;  // loudest sample, 0..1
    const char* use;
    void (*render)(Signal& s, Rng& rng, bool wrap);
};

std::span<const ClipRecipe> Clips();

}  // namespace bf::soundgen
