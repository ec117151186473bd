// Start-up of the engine's facilities for one run: the real backends with a window, or the
// simulated ones headless. The choice is made here once; game code never makes it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/runner.h"

namespace bf {

class World;

class Platform {
public:
    Platform(World& world, const RunOptions& options);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    bool ok() const { return ok_; }
    bool quitRequested() const;
    // The length of the next frame: fixed headless, measured with a window.
    double FrameTime(double headlessDt);
    bool Screenshot(const std::string& path, std::string& error);
    // The pixels of the last frame shown (RGBA, rows from the top); false without a window.
    bool ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ok_ = true;
};

}  // namespace bf
