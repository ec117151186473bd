#include "app/runner.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/sandbox.h"
#include "app/script.h"
#include "app/setup.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/storage/preferences.h"
#include "platform/storage/settings_store.h"

namespace bf {

namespace {

// Exit statuses of a run.
constexpr int kDone = 0;
constexpr int kRunError = 1;
constexpr int kStartUpError = 2;

// Runs script lines in the input step of the first frame whose time reaches theirs.
class ScriptSystem : public System {
public:
    ScriptSystem(World& w, const std::vector<ScriptLine>& lines, std::string file)
        : world_(w), lines_(lines), file_(std::move(file)) {}
    void Input() override {
        while (!failed && next_ < lines_.size() && lines_[next_].t <= Time::unscaledTimeAsDouble + 1e-9) {
            const ScriptLine& line = lines_[next_++];
            std::string error;
            if (!RunScriptLine(world_, line, error)) {
                Log::Errorf("{}:{}: {}: {}", file_, line.line, line.command, error);
                failed = true;
            }
        }
    }
    bool failed = false;

private:
    World& world_;
    const std::vector<ScriptLine>& lines_;
    std::string file_;
    size_t next_ = 0;
};

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// Ctrl+C ends a headless run between two frames, so the trace gets its end and the settings store
// its last batch. (With a window the windowing library turns it into a quit request.)
std::atomic<bool> g_interrupted{false};
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

class InterruptGuard {
public:
    explicit InterruptGuard(bool install) : installed_(install) {
        if (!installed_) return;
        g_interrupted = false;
        previous_ = std::signal(SIGINT, OnInterrupt);
    }
    ~InterruptGuard() {
        if (installed_) std::signal(SIGINT, previous_);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    bool installed_;
    void (*previous_)(int) = SIG_DFL;
};

// Where the trace goes: a file, standard output or nowhere.
struct TraceOutput {
    std::ofstream file;
    std::ostream* stream = nullptr;

    bool Open(const std::string& target) {
        if (target == "-") {
            stream = &std::cout;
        } else if (!target.empty()) {
            file.open(target, std::ios::trunc);
            if (!file) {
                std::cerr << "brinefall: cannot write the trace file " << target << "\n";
                return false;
            }
            stream = &file;
        }
        return true;
    }
};

// Asset folders, the project file and the script: everything read before the engine starts.
int LoadInputs(const RunOptions& o, std::vector<ScriptLine>& script) {
    if (!o.assets.empty()) {
        auto roots = Assets::Roots();
        roots.insert(roots.begin(), o.assets);
        Assets::SetRoots(roots);
    }
    std::string error;
    auto projectFile = Assets::Find("project.json");
    if (!projectFile) {
        std::cerr << "brinefall: project.json not found in the asset folders\n";
        return kStartUpError;
    }
    if (!Project::Load(projectFile->string(), &error)) {
        std::cerr << "brinefall: " << error << "\n";
        return kStartUpError;
    }
    if (!o.script.empty() && !ParseScript(o.script, script, error)) {
        std::cerr << "brinefall: " << error << "\n";
        return kRunError;
    }
    return kDone;
}

// Headless (or with a window in fixed steps), --seconds counts frames of the fixed length, so a run
// is the same on every machine; with a window it is the game's real-time clock.
class RunLimit {
public:
    explicit RunLimit(const RunOptions& o) : options_(o) {
        frames_ = o.frames;
        if (frames_ < 0 && o.seconds >= 0 && (o.headless || o.fixedStep)) frames_ = std::llround(o.seconds / o.dt);
    }
    bool Reached(int64_t framesRun) const {
        if (frames_ >= 0) return framesRun >= frames_;
        return options_.seconds >= 0 && Time::unscaledTimeAsDouble >= options_.seconds;
    }
    bool endless() const { return frames_ < 0 && options_.seconds < 0; }

private:
    const RunOptions& options_;
    int64_t frames_;
};

// Frames until the limit, a quit request, an interrupt or a failed script line.
int RunFrames(World& world, Platform& platform, const ScriptSystem& script, SettingsStore& store,
              const RunOptions& o) {
    const RunLimit limit(o);
    if (o.headless && limit.endless())
        std::cerr << "brinefall: running headless until stopped with Ctrl+C (--seconds S or --frames N "
                     "end it on its own)\n";
    InterruptGuard interrupts(o.headless);
    for (int64_t f = 0; !limit.Reached(f); ++f) {
        if (platform.quitRequested() || g_interrupted) break;
        world.Frame(platform.FrameTime(o.dt));
        store.RetryPending();  // saves held back while another program locked the file
        if (script.failed) return kRunError;
    }
    return kDone;
}

// The facilities follow the player's preferences while the run lasts; what changed is written at
// its end.
class FollowedPreferences {
public:
    FollowedPreferences() : id_(FollowPreferences()) {}
    ~FollowedPreferences() {
        Preferences::Save();
        Preferences::RemoveApplier(id_);
    }
    FollowedPreferences(const FollowedPreferences&) = delete;
    FollowedPreferences& operator=(const FollowedPreferences&) = delete;

private:
    int id_;
};

// The engine's facilities, the first scene and its frames; the world ends before the store.
int RunWorld(const RunOptions& o, const std::vector<ScriptLine>& script, SettingsStore& store) {
    World world;
    World::SetCurrent(&world);
    // The script feeds input, so it runs before the input step reads it.
    ScriptSystem scriptSystem(world, script, o.script);
    world.AddSystem(&scriptSystem);
    // Read before the window opens, so it opens fullscreen or not as the player left it.
    Preferences::Open(PreferencesFile::ResolveConfigDir(o.configDir));
    const FollowedPreferences followed;
    Platform platform(world, o);
    if (!platform.ok()) return kStartUpError;
    RegisterFacilityTypes();
    RegisterGameTypes();
    // Addresses open in the user's browser only when a person is at the screen.
    Services::SetLaunchOnDesktop(!o.headless);
    Services::SetDevelopment(o.dev);
    Services::SetEditing(o.edit);

    std::string scene = o.scene.empty() ? Project::Get().firstScene : o.scene;
    Trace::Emit("run", {{"scene", scene}, {"seed", o.seed}, {"dt", o.dt}, {"headless", o.headless}});
    if (scene.empty() || !world.LoadSceneNow(scene)) {
        std::cerr << "brinefall: the scene '" << scene << "' could not be started (see the log above)\n";
        return kStartUpError;
    }

    int status = RunFrames(world, platform, scriptSystem, store, o);
    world.RemoveSystem(&scriptSystem);
    std::string error;
    if (status == kDone && !o.screenshot.empty() && !platform.Screenshot(o.screenshot, error)) {
        std::cerr << "brinefall: " << error << "\n";
        status = kRunError;
    }
    Trace::Emit("end", {{"frames", Time::frameCount}, {"status", status}});
    return status;
}

}  // namespace

int Run(const RunOptions& o) {
    // The trace goes to a file or to stdout; the log always goes to stderr as well.
    TraceOutput trace;
    if (!trace.Open(o.trace)) return kStartUpError;
    if (!o.headless && !HasDisplay()) {
        std::cerr
            << "brinefall: no display found (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless\n";
        return kStartUpError;
    }
    std::vector<ScriptLine> script;
    if (int status = LoadInputs(o, script); status != kDone) return status;

    Trace::SetStream(trace.stream);
    Time::Reset();
    Time::fixedDeltaTime = Project::Get().fixedDeltaTime;
    Random::InitState(o.seed);

    std::string storeError;
    auto store = SettingsStore::Open(ResolveDataDir(o.dataDir), &storeError);
    if (!store) {
        // One line: a second instance on the same data folder is told so and nothing else.
        std::cerr << "brinefall: " << storeError << "\n";
        Trace::SetStream(nullptr);
        return kStartUpError;
    }
    SettingsStore::SetCurrent(store.get());
    RegisterCoreTypes();
    RegisterSandboxTypes();

    const int status = RunWorld(o, script, *store);
    SettingsStore::SetCurrent(nullptr);
    Trace::SetStream(nullptr);
    return status;
}

}  // namespace bf
