/*
 * Checks that opening a window without a usable display returns null and gives one line of text
 * that points to --headless. One test clears the display variables, the other points DISPLAY at a
 * server number where nothing listens. Both change the environment of the whole process, so each
 * puts the old values back.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/render/window.h"

namespace bf::render {
namespace {

// Clears a variable for one test and puts it back afterwards.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer be valid after the
        // unsetenv below.
        if (const char* v = std::getenv(name)) old_ = v;
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
    }

private:
    // Not a copy: the name must outlive this object, as the string literals passed here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Window, WithoutADisplayOpenFailsWithOneLineNamingHeadless) {
    ScopedUnset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    std::string error;
    auto window = Window::Open(WindowOptions{}, &error);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(error, "No display found (DISPLAY is not set): run with --headless");
}

TEST(Window, ADisplayNobodyAnswersAtFailsInsteadOfDrawingOffScreen) {
    ScopedUnset wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    const char* old = std::getenv("DISPLAY");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("DISPLAY", ":4093", 1);  // no X server listens there
    std::string error;
    auto window = Window::Open(WindowOptions{}, &error);
    if (saved)
        ::setenv("DISPLAY", saved->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(error, "No display server answers at DISPLAY=:4093: run with --headless");
}

}  // namespace
}  // namespace bf::render
