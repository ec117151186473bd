#include "app/setup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/debug_draw.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/services/services.h"
#include "platform/storage/preferences.h"
#include "platform/ui/ui.h"
#include "platform/web/web.h"

namespace bf {

namespace {

// The runner's developer keys, in every run: each switches one of the engine's aids for
// developers. Their keys come from the key bindings and are read once the frame's input is in, so
// a script's key lines switch them as the keyboard does; not while a new key is being chosen.
struct DeveloperKey {
    const char* action;
    void (*toggle)(RenderSystem* render);  // render: null without a window
};

constexpr std::array<DeveloperKey, 2> kDeveloperKeys{{
    // The overlay of frame time and draw calls.
    {"DeveloperOverlay",
     [](RenderSystem* render) {
         if (render) render->developerOverlay = !render->developerOverlay;
     }},
    // The debug lines, among them the creatures' range outlines.
    {"DebugLines", [](RenderSystem*) { DebugDraw::enabled = !DebugDraw::enabled; }},
}};

class DeveloperKeySystem : public System {
public:
    explicit DeveloperKeySystem(RenderSystem* render) : render_(render) {}

    void Input() override {
        if (Input::Capturing()) return;
        for (const DeveloperKey& k : kDeveloperKeys) {
            const std::string& key = KeyBindings::KeyOf(k.action);
            if (!key.empty() && Input::GetKeyDown(key)) k.toggle(render_);
        }
    }

private:
    RenderSystem* render_;
};

// Hands the window's device events to the input layer at the start of each frame.
class WindowEventSystem : public System {
public:
    explicit WindowEventSystem(render::Window& window) : window_(window) {}

    void Input() override {
        window_.PollEvents([this](const render::WindowEvent& e) { Handle(e); });
    }

    bool quit = false;

private:
    void Handle(const render::WindowEvent& e) {
        using T = render::WindowEventType;
        switch (e.type) {
            case T::Quit:
                quit = true;
                break;
            case T::Resize:
                if (e.width > 0 && e.height > 0) Screen::SetSize(e.width, e.height);
                break;
            case T::KeyDown:
                if (e.repeat) break;
                // Fullscreen from the key bindings; not while a new key is being chosen.
                if (!Input::Capturing() && KeyBindings::Is("Fullscreen", e.key)) {
                    PreferenceValues p = Preferences::Get();
                    p.fullscreen = !window_.IsFullscreen();
                    Preferences::Set(p);
                }
                Input::SetKey(e.key, true);
                break;
            case T::KeyUp:
                Input::SetKey(e.key, false);
                break;
            case T::PointerDown:
                if (!IsPrimary(e, true)) break;
                if (AdSdk::houseAdvert().showing) {
                    advertPress_ = AdvertPart(Screen::WindowToReference({e.x, e.y}));
                    break;
                }
                Input::PointerDown(Screen::WindowToReference({e.x, e.y}));
                break;
            case T::PointerMove:
                if (e.pointer != 0 && e.pointer != finger_) break;
                Input::PointerMove(Screen::WindowToReference({e.x, e.y}));
                break;
            case T::PointerUp:
                if (!IsPrimary(e, false)) break;
                if (e.pointer != 0) finger_ = -1;
                if (advertPress_ != Part::None) {
                    ReleaseOnAdvert(Screen::WindowToReference({e.x, e.y}));
                    break;
                }
                Input::PointerUp(Screen::WindowToReference({e.x, e.y}));
                break;
            case T::GamepadAxis:
                if (e.control == "leftx") Input::SetGamepadAxis("Horizontal", e.value);
                if (e.control == "lefty")
                    Input::SetGamepadAxis("Vertical", -e.value);  // stick up is negative
                break;
            case T::GamepadButtonDown:
            case T::GamepadButtonUp:
                Input::SetGamepadButton(e.control, e.type == T::GamepadButtonDown);
                break;
        }
    }

    // The left mouse button, or the first finger down while no other finger holds the pointer.
    bool IsPrimary(const render::WindowEvent& e, bool down) {
        if (e.pointer == 0) return e.button == 1;
        if (down && finger_ < 0) finger_ = e.pointer;
        return e.pointer == finger_;
    }

    // The house advert covers the game: a tap on its close button closes it, a tap anywhere else on
    // it is a click on the advert, and neither reaches the game's UI below.
    enum class Part { None, Close, Body };
    static Part AdvertPart(Vector2 reference) {
        const AdRect& c = AdSdk::houseAdvert().closeButton;
        const bool onClose = reference.x >= c.x && reference.x <= c.x + c.width && reference.y >= c.y &&
                             reference.y <= c.y + c.height;
        return onClose ? Part::Close : Part::Body;
    }
    void ReleaseOnAdvert(Vector2 reference) {
        const Part pressed = advertPress_;
        advertPress_ = Part::None;
        if (!AdSdk::houseAdvert().showing || AdvertPart(reference) != pressed) return;
        if (pressed == Part::Close)
            AdSdk::CloseHouseAdvert();
        else
            AdSdk::ClickHouseAdvert();
    }

    render::Window& window_;
    int finger_ = -1;
    Part advertPress_ = Part::None;
};

}  // namespace

// Frames per second while the game is paused (time scale 0): enough for the pause menu's
// buttons to answer at once.
constexpr double kPausedFramesPerSecond = 15;
constexpr auto kShortestWait = std::chrono::microseconds(500);

struct Platform::Impl {
    World& world;
    RunOptions options;
    std::unique_ptr<System> sceneSettings = RenderSettings::MakeSceneSystem();
    // Declared in the order they are made, so that the GL objects go before their window.
    std::unique_ptr<render::Window> window;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<WindowEventSystem> events;
    std::unique_ptr<DeveloperKeySystem> developerKeys;
    int windowPreferences = 0;
    std::chrono::steady_clock::time_point lastFrame{};
    std::chrono::steady_clock::time_point nextSlot{};
    std::chrono::steady_clock::duration slotPeriod{};
    bool firstFrame = true;
    bool vsync = true;

    Impl(World& w, const RunOptions& o) : world(w), options(o) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (windowPreferences) Preferences::RemoveApplier(windowPreferences);
        if (developerKeys) world.RemoveSystem(developerKeys.get());
        if (events) world.RemoveSystem(events.get());
        if (render) world.RemoveSystem(render.get());
        world.RemoveSystem(sceneSettings.get());
    }

    // Without vsync (a virtual display, a driver that ignores it) nothing else holds the loop
    // back: frames are capped at --max-fps or else the player's frame cap, and a paused game, whose
    // picture hardly changes, is drawn a few times a second. 0: no cap.
    double FramesPerSecondNow() const {
        const double fps = options.maxFps >= 0 ? options.maxFps : Preferences::Get().frameCap;
        if (Time::timeScale == 0 && (fps <= 0 || fps > kPausedFramesPerSecond)) return kPausedFramesPerSecond;
        return fps;
    }

    void WaitForFrameSlot() {
        const double fps = FramesPerSecondNow();
        if (fps <= 0 || firstFrame) return;
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        // Slots follow one another at the period, so that the sleep's overshoot does not add up;
        // after a slow frame or a change of the period the schedule starts again from the last
        // frame.
        const auto slot = period == slotPeriod && nextSlot > lastFrame ? std::min(nextSlot, lastFrame + period)
                                                                       : lastFrame + period;
        slotPeriod = period;
        // A wait shorter than the sleep's own precision is skipped: with vsync at about the cap,
        // frames already come at the right pace and a tiny sleep would only make one miss a
        // refresh now and then.
        if (slot - Clock::now() > kShortestWait) std::this_thread::sleep_until(slot);
        const auto now = Clock::now();
        nextSlot = now - slot > period ? now + period : slot + period;
    }

    // A stall (a dragged window, a debugger) counts as a tenth of a second at most, so the game
    // does not leap ahead; a cap below ten frames a second still runs in real time.
    double LongestFrame() const {
        const double fps = FramesPerSecondNow();
        return fps > 0 ? std::max(0.1, 2.0 / fps) : 0.1;
    }

    bool OpenWindow() {
        render::WindowOptions wo;
        wo.title = "Brinefall";
        wo.width = 1280;
        wo.height = 720;
        wo.resizable = true;
        wo.vsync = Preferences::Get().vsync;
        wo.fullscreen = Preferences::Get().fullscreen;
        std::string error;
        window = render::Window::Open(wo, &error);
        vsync = wo.vsync;
        if (window) renderer = render::Renderer::Create(*window, {}, &error);
        if (!renderer) {
            std::cerr << "brinefall: " << error << "\n";
            renderer.reset();
            window.reset();
            return false;
        }
        Log::Info("window: " + window->GlDescription());
        Screen::SetSize(window->Width(), window->Height());
        render = std::make_unique<RenderSystem>(world, *renderer);
        events = std::make_unique<WindowEventSystem>(*window);
        // The player's screen settings at once; the frame cap is read at every frame.
        windowPreferences = Preferences::AddApplier([this](const PreferenceValues& p) {
            window->SetFullscreen(p.fullscreen);
            if (p.vsync != vsync) {
                vsync = p.vsync;
                if (!window->SetVsync(vsync)) Log::Warning("window: the driver does not let vsync be switched");
            }
        });
        return true;
    }
};

Platform::Platform(World& world, const RunOptions& options) : impl_(std::make_unique<Impl>(world, options)) {
    Services::ClearQuit();
    if (!options.headless && !impl_->OpenWindow()) {
        ok_ = false;
        return;
    }
    // A run that must repeat itself waits for its web requests frame by frame, and a headless one
    // talks to this machine only.
    Web::SetSettleEachFrame(options.headless || options.fixedStep);
    if (options.headless) Web::SetLoopbackOnly(true);
    if (options.headless) {
        Audio::UseSimulatedDevice();
    } else {
        Audio::TryOpenDevice();  // falls back to the simulated device and says so once
    }
    // Device events first, then the input step: everything after it in the frame reads this
    // frame's input.
    if (impl_->events) world.AddSystem(impl_->events.get());
    AttachFacilities(world);
    // After the input step, which it reads.
    impl_->developerKeys = std::make_unique<DeveloperKeySystem>(impl_->render.get());
    world.AddSystem(impl_->developerKeys.get());
    world.AddSystem(impl_->sceneSettings.get());
    if (impl_->render) world.AddSystem(impl_->render.get());
}

Platform::~Platform() = default;

bool Platform::quitRequested() const {
    return (impl_->events && impl_->events->quit) || Services::QuitRequested();
}

double Platform::FrameTime(double headlessDt) {
    if (!impl_->window) return headlessDt;
    impl_->WaitForFrameSlot();
    // Real time between frames, or the fixed step the run asked for.
    const auto now = std::chrono::steady_clock::now();
    double dt = headlessDt;
    if (!impl_->firstFrame && !impl_->options.fixedStep)
        dt = std::min(impl_->LongestFrame(), std::chrono::duration<double>(now - impl_->lastFrame).count());
    impl_->firstFrame = false;
    impl_->lastFrame = now;
    impl_->render->SetFrameSeconds(dt);
    return dt;
}

bool Platform::Screenshot(const std::string& path, std::string& error) {
    if (!impl_->renderer) {
        error = "cannot write " + path + ": screenshots need the window (run without --headless)";
        return false;
    }
    return impl_->renderer->SaveScreenshotPng(path, &error);
}

bool Platform::ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height) const {
    if (!impl_->renderer) return false;
    render::Image image = impl_->renderer->ReadPixels();
    rgba = std::move(image.rgba);
    width = image.width;
    height = image.height;
    return true;
}

}  // namespace bf
