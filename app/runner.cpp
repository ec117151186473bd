#include "app/runner.h"

#include <unistd.h>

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
#include "platform/storage/settings_store.h"

namespace bf {

namespace {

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

}  // namespace

int Run(const RunOptions& o) {
    // The trace goes to a file or to stdout; the log always goes to stderr as well.
    std::ofstream traceFile;
    std::ostream* traceOut = nullptr;
    if (o.trace == "-") {
        traceOut = &std::cout;
    } else if (!o.trace.empty()) {
        traceFile.open(o.trace, std::ios::trunc);
        if (!traceFile) {
            std::cerr << "brinefall: cannot write the trace file " << o.trace << "\n";
            return 2;
        }
        traceOut = &traceFile;
    }

    if (!o.headless && !HasDisplay()) {
        std::cerr
            << "brinefall: no display found (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless\n";
        return 2;
    }

    if (!o.assets.empty()) {
        auto roots = Assets::Roots();
        roots.insert(roots.begin(), o.assets);
        Assets::SetRoots(roots);
    }
    std::string error;
    auto projectFile = Assets::Find("project.json");
    if (!projectFile) {
        std::cerr << "brinefall: project.json not found in the asset folders\n";
        return 2;
    }
    if (!Project::Load(projectFile->string(), &error)) {
        std::cerr << "brinefall: " << error << "\n";
        return 2;
    }
    std::vector<ScriptLine> script;
    if (!o.script.empty() && !ParseScript(o.script, script, error)) {
        std::cerr << "brinefall: " << error << "\n";
        return 1;
    }

    Trace::SetStream(traceOut);
    Time::Reset();
    Time::fixedDeltaTime = Project::Get().fixedDeltaTime;
    Random::InitState(o.seed);

    std::string storeError;
    auto store = SettingsStore::Open(ResolveDataDir(o.dataDir), &storeError);
    if (!store) {
        // One line: a second instance on the same data folder is told so and nothing else.
        std::cerr << "brinefall: " << storeError << "\n";
        Trace::SetStream(nullptr);
        return 2;
    }
    SettingsStore::SetCurrent(store.get());

    RegisterCoreTypes();
    RegisterSandboxTypes();

    int status = 0;
    {
        World world;
        World::SetCurrent(&world);
        // The script feeds input, so it runs before the input step reads it.
        ScriptSystem scriptSystem(world, script, o.script);
        world.AddSystem(&scriptSystem);
        Platform platform(world, o);
        if (!platform.ok()) {
            Trace::SetStream(nullptr);
            return 2;
        }
        RegisterFacilityTypes();
        RegisterGameTypes();
        // Addresses open in the user's browser only when a person is at the screen.
        Services::SetLaunchOnDesktop(!o.headless);

        std::string scene = o.scene.empty() ? Project::Get().firstScene : o.scene;
        Trace::Emit("run", {{"scene", scene}, {"seed", o.seed}, {"dt", o.dt}, {"headless", o.headless}});
        if (scene.empty() || !world.LoadSceneNow(scene)) {
            std::cerr << "brinefall: the scene '" << scene << "' could not be started (see the log above)\n";
            Trace::SetStream(nullptr);
            return 2;
        }

        int64_t frameLimit = o.frames;
        if (frameLimit < 0 && o.seconds >= 0)
            frameLimit = static_cast<int64_t>(std::llround(o.seconds / o.dt));
        for (int64_t f = 0; frameLimit < 0 || f < frameLimit; ++f) {
            if (platform.quitRequested()) break;
            world.Frame(platform.FrameTime(o.dt));
            store->RetryPending();  // saves held back while another program locked the file
            if (scriptSystem.failed) {
                status = 1;
                break;
            }
        }
        world.RemoveSystem(&scriptSystem);
        if (status == 0 && !o.screenshot.empty() && !platform.Screenshot(o.screenshot, error)) {
            std::cerr << "brinefall: " << error << "\n";
            status = 1;
        }
        Trace::Emit("end", {{"frames", Time::frameCount}, {"status", status}});
    }
    SettingsStore::SetCurrent(nullptr);
    Trace::SetStream(nullptr);
    return status;
}

}  // namespace bf
