#include "app/setup.h"

#include <iostream>

#include "platform/audio/audio.h"
#include "platform/core/world.h"

namespace bf {

void RegisterPlatformTypes() { RegisterAudioTypes(); }

struct Platform::Impl {
    World& world;
    RunOptions options;
};

Platform::Platform(World& world, const RunOptions& options)
    : impl_(std::make_unique<Impl>(Impl{world, options})) {
    if (!options.headless) {
        std::cerr << "brinefall: this build has no window yet; run with --headless\n";
        ok_ = false;
    }
}

Platform::~Platform() = default;

bool Platform::quitRequested() const {
    return false;
}

double Platform::FrameTime(double headlessDt) {
    return headlessDt;
}

bool Platform::Screenshot(const std::string& path, std::string& error) {
    error = "cannot write " + path + ": screenshots need the window (run without --headless)";
    return false;
}

}  // namespace bf
