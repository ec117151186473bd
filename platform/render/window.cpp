/*
 * Opens an SDL window with an OpenGL 3.3 core context and translates SDL events into WindowEvents.
 * Open checks the display, then starts video, then makes the window and the context, and last
 * checks the GL version; a failure at one of these steps returns null with a one-line reason, and
 * the destructor of Impl undoes what was already set up. PollEvents keeps the tables of fingers
 * and gamepads in Impl up to date while it feeds the handler. Sizes and pointer positions are in
 * drawable pixels. The context is current on the thread that opened the window, so drawing and
 * swapping belong there.
 */
#include "platform/render/window.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <epoxy/gl.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace bf::render {
namespace {

// The text ends up inside parentheses in a longer message, so line breaks become spaces and
// trailing dots and spaces go: "No device.\n" becomes "No device".
std::string OneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    while (!s.empty() && (s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "no reason given" : s;
}

void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + ": run with --headless";
}

// Says which display is missing before the video library fails with a vaguer message.
bool DisplayPresent(std::string* error) {
#if defined(__linux__) && !defined(__ANDROID__)
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;  // an explicit choice (offscreen, kmsdrm, ...) is honoured
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing. One of the two display variables is
    // enough to go on.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        SetError(error, "No display found (DISPLAY is not set)");
        return false;
    }
#else
    (void)error;
#endif
    return true;
}

// Starts the video subsystem on a real display. Without an explicit driver choice the video
// library quietly falls back to drawing off screen when the display server does not answer, and a
// player would get no window and no word about it. Connecting to an X server now and then fails
// for a moment under load (a virtual display taking many short connections), so a few tries are made.
bool InitVideo(std::string* error) {
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const bool explicitChoice = requested && *requested;
    // At most five tries, with waits of 50, 100, 200 and 400 ms between them, so giving up takes
    // about 750 ms of waiting.
    for (int attempt = 0;; ++attempt) {
        // An outright failure is reported at once; only the quiet fallback to another driver is
        // tried again.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SetError(error, "Cannot open the display (" + OneLine(SDL_GetError()) + ")");
            return false;
        }
#if defined(__linux__) && !defined(__ANDROID__)
        // The driver actually in use shows whether a real display answered; the name can be null,
        // which is treated as no driver.
        const std::string used = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (explicitChoice || used == "x11" || used == "wayland") return true;
        // SDL counts subsystem starts, so without this the next start would only raise the count
        // and keep the fallback driver. It also leaves the count balanced when the last try fails.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (attempt < 4) {
            SDL_Delay(50u << attempt);
            continue;
        }
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string which = x11 && *x11 ? std::string("DISPLAY=") + x11 : "";
        if (wayland && *wayland)
            which += (which.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
        SetError(error, "No display server answers at " + which);
        return false;
#else
        (void)explicitChoice;
        (void)attempt;
        return true;
#endif
    }
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The two owns flags are set only after a successful start, so the destructor stops just what
    // this window started; SDL's counting keeps a subsystem running for other windows.
    bool ownsVideo = false;
    bool ownsGamepads = false;
    std::map<SDL_JoystickID, SDL_GameController*> gamepads;
    // SDL's finger ids mapped to small pointer numbers from 1, held only while the finger is down.
    std::map<SDL_FingerID, int> fingers;

    // The order matters: gamepads close before their subsystem stops, and the context goes before
    // its window, which goes before video.
    ~Impl() {
        for (auto& entry : gamepads)
            SDL_GameControllerClose(entry.second);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (ownsGamepads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last window out also releases what the library set up on the side (its bus
        // connection, hints), so nothing is left behind between windows or at exit.
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }

    // Window coordinates to drawable pixels (they differ on high-density screens).
    float Scale() const {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        // A window 1280 units wide with 2560 drawable pixels gives 2. The width alone decides, and
        // the same factor serves both axes; a width of 0 gives 1 instead of a division by zero.
        return ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    }

    // A known finger keeps its number and a new one gets the lowest free number: with 1 and 3
    // down, the next is 2. An unknown finger that is not going down yields 0, which PollEvents
    // takes as a sign to skip the event.
    int FingerIndex(SDL_FingerID id, bool down) {
        auto it = fingers.find(id);
        if (it != fingers.end()) return it->second;
        if (!down) return 0;
        int n = 1;
        while (std::any_of(fingers.begin(), fingers.end(), [n](const auto& f) { return f.second == n; }))
            ++n;
        fingers[id] = n;
        return n;
    }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error) {
    if (!DisplayPresent(error)) return nullptr;
    // Needed because SDL_MAIN_HANDLED leaves main to the program; it has to come before SDL is
    // started.
    SDL_SetMainReady();
    auto impl = std::make_unique<Impl>();
    if (!InitVideo(error)) return nullptr;
    // Set only now, so that a failed InitVideo, which has already balanced its own starts, is not
    // undone a second time.
    impl->ownsVideo = true;
    // Gamepads are optional: a machine without the subsystem still gets its window.
    impl->ownsGamepads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    // These attributes apply to windows and contexts created afterwards, so they must be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The scene has its own depth buffer in the renderer's frame buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // This kind of fullscreen keeps the desktop's resolution instead of switching the display
    // mode.
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(options.width, 1), std::max(options.height, 1), flags);
    if (!impl->window) {
        SetError(error, "Cannot open a window (" + OneLine(SDL_GetError()) + ")");
        return nullptr;
    }
    // Creating the context also makes it current, which the version query and the swap interval
    // below rely on.
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        SetError(error, "OpenGL 3.3 core profile is not available (" + OneLine(SDL_GetError()) + ")");
        return nullptr;
    }
    // The version is ten times the major number plus the minor, so 33 is 3.3 and 46 would be
    // printed as 4.6.
    int version = epoxy_gl_version();
    if (version < 33) {
        SetError(error, "OpenGL 3.3 is required but the driver offers " + std::to_string(version / 10) + "." +
                            std::to_string(version % 10));
        return nullptr;
    }
    // The result is ignored here, so a driver that refuses the setting still gets its window;
    // SetVsync is the call that reports it.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

// Empties the whole queue. In the switch, break delivers the event to the handler, while continue
// drops it and goes on to the next one.
void Window::PollEvents(const std::function<void(const WindowEvent&)>& handler) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowEvent out;
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
        switch (e.type) {
            case SDL_QUIT:
                out.type = WindowEventType::Quit;
                break;
            case SDL_WINDOWEVENT:
                // This event comes for size changes made by the user and by the program alike;
                // other window events are dropped.
                if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) continue;
                out.type = WindowEventType::Resize;
                out.width = dw;
                out.height = dh;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                out.type = e.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp;
                // The name comes from the key's meaning in the current layout, not from its
                // physical position.
                out.key = SDL_GetKeyName(e.key.keysym.sym);
                out.repeat = e.key.repeat != 0;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) continue;  // the finger events carry touches
                float s = impl_->Scale();
                out.type =
                    e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::PointerDown : WindowEventType::PointerUp;
                out.button = e.button.button;
                out.x = static_cast<float>(e.button.x) * s;
                out.y = static_cast<float>(e.button.y) * s;
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
                float s = impl_->Scale();
                out.type = WindowEventType::PointerMove;
                out.x = static_cast<float>(e.motion.x) * s;
                out.y = static_cast<float>(e.motion.y) * s;
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
                out.type = e.type == SDL_FINGERDOWN ? WindowEventType::PointerDown
                           : e.type == SDL_FINGERUP ? WindowEventType::PointerUp
                                                    : WindowEventType::PointerMove;
                // Only a finger going down may claim a new number, hence the second argument.
                out.pointer = impl_->FingerIndex(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
                if (out.pointer == 0) continue;  // motion of a finger that never went down here
                // Erased after its number was read, so the release still carries it and the next
                // finger can reuse it.
                if (e.type == SDL_FINGERUP) impl_->fingers.erase(e.tfinger.fingerId);
                out.button = 1;
                // SDL gives finger positions as fractions of the window, so they are multiplied by
                // the drawable size: 0.5 across 2560 pixels is 1280. Scale is not needed here.
                out.x = e.tfinger.x * static_cast<float>(dw);
                out.y = e.tfinger.y * static_cast<float>(dh);
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // In this event "which" is a device index, whereas the removal, axis and button
                // events carry an instance id. The table is therefore keyed by the instance id
                // asked from the opened pad.
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    impl_->gamepads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
                }
                continue;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = impl_->gamepads.find(e.cdevice.which); it != impl_->gamepads.end()) {
                    // A pad must be closed before its entry goes, as the table holds the only
                    // pointer kept to it.
                    SDL_GameControllerClose(it->second);
                    impl_->gamepads.erase(it);
                }
                continue;
            case SDL_CONTROLLERAXISMOTION: {
                out.type = WindowEventType::GamepadAxis;
                out.gamepad = e.caxis.which;
                const char* name =
                    SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
                out.control = name ? name : "";
                // The raw range is -32768 to 32767, so the lowest value would come out just under
                // -1 without the clamp.
                out.value = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                out.type = e.type == SDL_CONTROLLERBUTTONDOWN ? WindowEventType::GamepadButtonDown
                                                              : WindowEventType::GamepadButtonUp;
                out.gamepad = e.cbutton.which;
                const char* name = SDL_GameControllerGetStringForButton(
                    static_cast<SDL_GameControllerButton>(e.cbutton.button));
                out.control = name ? name : "";
                out.value = e.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f;
                break;
            }
            default:
                continue;
        }
        // Without a handler the queue is still emptied and the finger and gamepad tables still
        // follow the events.
        if (handler) handler(out);
    }
}

void Window::SwapBuffers() {
    SDL_GL_SwapWindow(impl_->window);
}

void Window::ToggleFullscreen() {
    SetFullscreen(!IsFullscreen());
}

void Window::SetFullscreen(bool fullscreen) {
    // Asking for the state the window is already in makes no call to change it.
    if (fullscreen == IsFullscreen()) return;
    SDL_SetWindowFullscreen(impl_->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::SetVsync(bool vsync) {
    // False means the driver refused. The setting belongs to the current context, so this window's
    // context must be current.
    return SDL_GL_SetSwapInterval(vsync ? 1 : 0) == 0;
}

bool Window::IsFullscreen() const {
    // The state is asked from SDL rather than remembered, and either kind of fullscreen counts.
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

int Window::Width() const {
    // Drawable pixels, matching the resize events, and not the window units passed to Open, which
    // can be smaller on high-density screens.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::Height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

void Window::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(impl_->window, title.c_str());
}

std::string Window::GlDescription() const {
    auto str = [](GLenum e) {
        // glGetString returns null on an error, for which "?" stands in, since a std::string must
        // not be built from null.
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return "OpenGL " + str(GL_VERSION) + ", " + str(GL_RENDERER);
}

}  // namespace bf::render
