// Cost of drawing one 1280x720 frame of the level's look: sky, water, island and sea floor, 20
// creatures swimming with their tail beat, world health bars and the HUD. Reports the median and
// 95th percentile frame time. Needs a display; run it under xvfb-run on a machine without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace {
using namespace bf::render;

// Filled once by Build and then passed as const to DrawFrame, so no mesh generation or upload of
// its own falls inside the timed loop.
struct Scene {
    std::shared_ptr<GpuMesh> sky, water, terrain, seafloor;
    std::vector<std::shared_ptr<GpuMesh>> creatures;
    std::unique_ptr<IconAtlas> icons;
    std::shared_ptr<Texture> iconTexture;
};

// Keeps going after a failed mesh and checks everything at the end, so a false return can leave
// the scene partly filled. DrawFrame dereferences these pointers without checks and must run only
// after a true return.
bool Build(Scene& s, std::string* error) {
    auto make = [error](const char* generator) {
        MeshData data = GenerateMesh(generator, bf::Json(), error);
        return data.Empty() ? nullptr : GpuMesh::Upload(data, error);
    };
    s.sky = make("sky");
    s.water = make("water");
    s.terrain = make("terrain");
    s.seafloor = make("seafloor");
    const char* kinds[] = {"fish", "shark", "barracuda", "jellyfish", "turtle", "crab", "dolphin"};
    // Each creature gets its own generated and uploaded mesh, even when the kind repeats: with 20
    // over 7 kinds there are two dolphins and three of each other kind.
    for (int i = 0; i < 20; ++i)
        s.creatures.push_back(make(kinds[i % 7]));
    s.icons = IconAtlas::Load(IconAtlas::DefaultDirectory(), error);
    if (s.icons) s.iconTexture = s.icons->GetTexture(error);
    bool ok = s.sky && s.water && s.terrain && s.seafloor && s.iconTexture;
    for (const auto& c : s.creatures)
        ok = ok && c;
    return ok;
}

// Looks the icon up in the atlas for each quad, every frame, so that cost is part of the measured
// time. Needs the atlas that Build loaded.
glm::vec4 Uv(const Scene& s, const char* name) {
    IconRect r;
    s.icons->Find(name, &r, nullptr);
    return r.uv;
}

// The whole picture depends on t alone, so equal times give equal submissions. The camera moves
// forward one unit per simulated second.
void DrawFrame(Renderer& r, const Scene& s, float t) {
    FrameSettings f;
    f.viewPosition = {0.0f, 3.0f, -207.0f + t};
    f.viewRotation = glm::angleAxis(glm::radians(8.0f), glm::vec3{1, 0, 0});
    f.time = t;
    r.BeginFrame(f);
    Material sky;
    sky.sky = true;
    // Moved along with the camera, so travelling never brings the viewer nearer to the sky.
    r.Submit(*s.sky, glm::translate(glm::mat4(1.0f), f.viewPosition), sky);
    Material water;
    water.water = true;
    water.transparent = true;
    water.sortingOrder = -1;
    r.Submit(*s.water, glm::mat4(1.0f), water);
    r.Submit(*s.terrain, glm::mat4(1.0f), Material{});
    r.Submit(*s.seafloor, glm::mat4(1.0f), Material{});
    for (size_t i = 0; i < s.creatures.size(); ++i) {
        float a = static_cast<float>(i) * 0.9f;
        // Placed relative to the camera, so the group keeps its distance while island and sea
        // floor slide past. Depth runs from 10 units for the first creature to 57.5 for the last,
        // and the sine keeps them within 8 units to either side.
        glm::vec3 at =
            f.viewPosition + glm::vec3{8.0f * std::sin(a), -2.0f - 0.2f * static_cast<float>(i % 5),
                                       10.0f + 2.5f * static_cast<float>(i)};
        Material m;
        // Neighbours are 45 apart in phase (0.9 * 50), so they don't beat in step.
        m.bend = {t * 400.0f + a * 50.0f, 0.2f, {1, 0, 0}};
        m.transparent = i % 7 == 3;  // the jellyfish
        r.Submit(*s.creatures[i], glm::rotate(glm::translate(glm::mat4(1.0f), at), a, glm::vec3{0, 1, 0}), m);
        Billboard bar;
        bar.position = at + glm::vec3{0, 1.2f, 0};
        bar.size = {1.2f, 0.15f};
        bar.color = {0.9f, 0.2f, 0.2f, 0.9f};
        // The sine is scaled into 0 to 1, so the bars vary between creatures and change every
        // frame.
        bar.fill = {FillMethod::Horizontal, 0.5f + 0.5f * std::sin(a + t)};
        r.SubmitBillboard(bar);
    }
    r.SubmitWorldText({"+25", f.viewPosition + glm::vec3{0, 1, 12}, 0.6f, {1, 0.9f, 0.2f, 1}});
    const char* stats[] = {"health", "energy", "hunger", "water"};
    for (int k = 0; k < 4; ++k) {
        // Rows start at y 20, 70, 120 and 170, and their bars are filled to 0.25, 0.5, 0.75 and 1.
        float y = 20.0f + 50.0f * static_cast<float>(k);
        r.DrawUiQuad({{20, y, 40, 40}, {1, 1, 1, 1}, s.iconTexture, Uv(s, stats[k])});
        r.DrawUiQuad({{70, y + 10, 200, 20}, {0, 0, 0, 0.4f}});
        UiQuad fill{{70, y + 10, 200, 20}, {0.9f, 0.3f, 0.2f, 1}};
        fill.fill = {FillMethod::Horizontal, 0.25f * static_cast<float>(k + 1)};
        r.DrawUiQuad(fill);
    }
    r.DrawUiQuad({{60, 460, 220, 220}, {1, 1, 1, 1}, s.iconTexture, Uv(s, "joystick_pad")});
    // Shares its centre, (170, 570), with the pad.
    r.DrawUiQuad({{130, 530, 80, 80}, {1, 1, 1, 1}, s.iconTexture, Uv(s, "joystick_knob")});
    const char* buttons[] = {"attack", "jump", "dash", "eat"};
    for (int k = 0; k < 4; ++k) {
        Rect b{1150.0f - 120.0f * static_cast<float>(k), 580, 100, 100};
        r.DrawUiQuad({b, {1, 1, 1, 1}, s.iconTexture, Uv(s, buttons[k])});
        UiQuad cooldown{b, {0, 0, 0, 0.5f}};
        cooldown.fill = {FillMethod::Radial360, 0.3f, 2, true};
        r.DrawUiQuad(cooldown);
    }
    r.DrawUiText({"Mission 3: Eat 10 fish", {0, 20, 1280, 40}, 32, {1, 1, 1, 1}, TextAlign::Center});
    r.DrawUiText({"Gold: 1250", {0, 20, 1260, 40}, 28, {1, 0.85f, 0.2f, 1}, TextAlign::Right});
    r.EndFrame();
}

void BM_RenderFrame(benchmark::State& state) {
    WindowOptions options;
    options.hidden = true;
    options.vsync = false;
    std::string error;
    auto window = Window::Open(options, &error);
    std::unique_ptr<Renderer> renderer = window ? Renderer::Create(*window, {}, &error) : nullptr;
    // Declared after window and renderer, so its meshes and texture are released before either of
    // them is destroyed.
    Scene scene;
    if (!renderer || !Build(scene, &error)) {
        state.SkipWithError(("cannot render (" + error + "); run under xvfb-run").c_str());
        return;
    }
    DrawFrame(*renderer, scene, 0.0f);  // warm-up: shader compilation and first uploads
    renderer->Finish();
    std::vector<double> ms;
    float t = 0.0f;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DrawFrame(*renderer, scene, t);
        // Inside the timed span, so the sample covers finishing the frame as well as submitting
        // it.
        renderer->Finish();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A fixed step rather than the measured time, so slow and fast machines draw the same
        // sequence of frames.
        t += 1.0f / 60.0f;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    // With 120 samples this is index 114, leaving five at or above it; the median is index 60.
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["draw_calls"] = renderer->Stats().drawCalls;
    state.counters["triangles"] = renderer->Stats().triangles;
    state.SetLabel(window->GlDescription());
}

}  // namespace

BENCHMARK(BM_RenderFrame)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
