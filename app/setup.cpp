#include "app/setup.h"

#include <iostream>

#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace bf {

void RegisterPlatformTypes() {
    RegisterPhysicsTypes();
    RegisterAnimationTypes();
    RegisterUiTypes();
    RegisterInputTypes();
    RegisterAudioTypes();
    RegisterAdsTypes();
}

struct Platform::Impl {
    World& world;
    RunOptions options;
};

Platform::Platform(World& world, const RunOptions& options)
    : impl_(std::make_unique<Impl>(Impl{world, options})) {
    if (options.headless) {
        Audio::UseSimulatedDevice();
    } else {
        Audio::TryOpenDevice();  // falls back to the simulated device and says so once
    }
    // Input first: everything after it in the frame reads this frame's input.
    Input::Attach(world);
    Physics::Attach(world);
    Animation::Attach(world);
    Audio::Attach(world);
    AdSdk::Attach(world);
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
