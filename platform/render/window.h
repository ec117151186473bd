// The desktop window with its OpenGL 3.3 core context, and the raw device events it receives.
// The input layer turns these events into axes, pointers and key presses; nothing of the windowing
// library shows through this header.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace bf::render {

struct WindowOptions {
    std::string title = "Brinefall";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool vsync = true;
    bool fullscreen = false;
    // Never shown on screen: for tests, benchmarks and screenshots. Rendering still works because
    // the renderer draws into its own frame buffers.
    bool hidden = false;
};

enum class WindowEventType {
    Quit,
    Resize,       // width, height: the new size in pixels
    KeyDown,      // key, repeat
    KeyUp,        // key
    PointerDown,  // pointer, button, x, y
    PointerUp,    // pointer, button, x, y
    PointerMove,  // pointer, x, y
    GamepadAxis,  // gamepad, control ("leftx", "lefty", "rightx", "righty", "lefttrigger", ...), value -1..1
    GamepadButtonDown,  // gamepad, control ("a", "b", "x", "y", "start", "dpup", ...)
    GamepadButtonUp,
};

struct WindowEvent {
    WindowEventType type = WindowEventType::Quit;
    // Key name as the keyboard labels it: "W", "A", "Left", "Right", "Up", "Down", "Space", "Escape",
    // "Return", "F11", ...
    std::string key;
    bool repeat = false;
    // 0 for the mouse; touch fingers count from 1 in the order they went down.
    int pointer = 0;
    int button = 0;  // mouse: 1 left, 2 middle, 3 right; touch: 1
    float x = 0.0f;  // window pixels, origin top-left, y down
    float y = 0.0f;
    int width = 0;
    int height = 0;
    int gamepad = 0;
    std::string control;
    float value = 0.0f;
};

class Window {
public:
    // Opens the window and makes its GL context current. Without a display, or when the driver
    // cannot give OpenGL 3.3 core, returns nullptr and sets `error` to one line naming what is missing
    // and pointing to --headless.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drains pending events.
    void PollEvents(const std::function<void(const WindowEvent&)>& handler);
    void SwapBuffers();
    void ToggleFullscreen();
    // Fullscreen at the desktop's size, or back to the window.
    void SetFullscreen(bool fullscreen);
    // Waits for the display's refresh at every swap, or not; false when the driver refuses.
    bool SetVsync(bool vsync);
    bool IsFullscreen() const;
    // Size of the drawable area in pixels.
    int Width() const;
    int Height() const;
    void SetTitle(const std::string& title);
    // "OpenGL 4.5 (Core Profile) Mesa ..., llvmpipe": for the log.
    std::string GlDescription() const;

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bf::render
