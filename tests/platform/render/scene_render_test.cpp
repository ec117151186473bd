// Draws scenes loaded from data through RenderSystem (under a virtual display in CI) and checks
// that what the scene holds lands where it should on screen.
#include <gtest/gtest.h>

#include "platform/ads/ad_sdk.h"
#include "platform/core/loader.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/components.h"
#include "platform/render/debug_draw.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_atlas.h"
#include "platform/render/window.h"
#include "tests/support/trace_recorder.h"
#include "platform/ui/ui.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

using render::test::ChangedFraction;
using render::test::PixelAt;
using render::test::Stats;

// The window is opened at this size and frames are read back from it, so these are also the
// image's dimensions. Image rows count down from the top while UI and screen coordinates count up
// from the bottom, which is why expectations keep writing kH - y: a UI point 50 units above the
// bottom edge is row 670.
constexpr int kW = 1280, kH = 720;

// A chase camera behind the dolphin looking at the island over the sea, and a small HUD.
Json IslandScene() {
    // The renderer is taken by value so that its type can be filled in here; callers give the
    // generator and whatever else differs.
    auto mesh = [](const char* name, Json pos, Json renderer) {
        renderer["type"] = "MeshRenderer";
        return Json{
            {"name", name}, {"transform", {{"position", pos}}}, {"components", Json::array({renderer})}};
    };
    // Anchors and pivot all at zero make anchoredPosition the offset of the element's bottom-left
    // corner from the parent's. The RectTransform is component 0 and the graphic component 1, an
    // order ControlsShowFillDisabledAndBannerLooks relies on when it edits the JSON.
    auto ui = [](const char* name, Json anchoredPosition, Json size, Json graphic) {
        return Json{{"name", name},
                    {"components", Json::array({Json{{"type", "RectTransform"},
                                                     {"anchorMin", {0, 0}},
                                                     {"anchorMax", {0, 0}},
                                                     {"pivot", {0, 0}},
                                                     {"anchoredPosition", anchoredPosition},
                                                     {"sizeDelta", size}},
                                                graphic})}};
    };
    // The order of the objects matters: tests pick the dolphin as objects[3] and the HUD as
    // objects[4], and the bar as the HUD's first child. The camera stands 7 units behind the
    // dolphin and 207 from the island's centre, tilted 8 degrees down, which the sampled regions
    // below depend on.
    return Json{
        {"settings", {{"clearColor", {0.55, 0.78, 0.95, 1}}, {"fog", false}}},
        {"objects",
         Json::array(
             {Json{{"name", "Camera"},
                   {"tag", "MainCamera"},
                   {"transform", {{"position", {0, 3, -207}}, {"rotation", {8, 0, 0}}}},
                   {"components", Json::array({Json{{"type", "Camera"}, {"farClipPlane", 1000}}})}},
              mesh("Water", {0, 0, 0},
                   {{"generator", "water"},
                    {"params", {{"size", 1000}, {"resolution", 50}}},
                    {"water", true},
                    {"transparent", true},
                    {"sortingOrder", -10}}),
              mesh("Island", {0, 0, 0}, {{"generator", "terrain"}, {"params", {{"resolution", 129}}}}),
              mesh("Dolphin", {0, 0.6, -200},
                   {{"generator", "dolphin"}, {"bendAmplitude", 0.2}, {"bendAxis", {0, 1, 0}}}),
              Json{{"name", "Hud"},
                   {"components", Json::array({Json{{"type", "Canvas"}}, Json{{"type", "RectTransform"}}})},
                   {"children", Json::array({ui("Bar", {20, 20}, {240, 60},
                                                {{"type", "Image"}, {"color", {0.9, 0.1, 0.1, 1}}}),
                                             ui("Label", {20, 620}, {500, 80},
                                                {{"type", "Text"},
                                                 {"text", "Brinefall 123"},
                                                 {"fontSize", 48},
                                                 {"color", {1, 1, 1, 1}}})})}}})}};
}

// The window and renderer are static and serve all the tests, while each test gets its own world
// and render system. A test loads a scene, renders with Frame(), changes one thing, renders again
// and compares the two images, so a difference can be put down to that change. Static engine state
// is put back in TearDown.
class SceneRender : public ::testing::Test {
protected:
    // The pointers are released from their owners into statics and stay alive for the tests that
    // follow.
    static void SetUpTestSuite() {
        // SecondCamera inherits this function and these statics, so it runs again for that suite
        // and must keep the window it finds. A recorded error also stops a second attempt at
        // opening.
        if (window_ || !openError_.empty()) return;
        render::WindowOptions options;
        options.width = kW;
        options.height = kH;
        options.hidden = true;
        options.vsync = false;
        window_ = render::Window::Open(options, &openError_).release();
        // Runs with a window already open, so a failure here leaves window_ set and renderer_
        // null. SetUp treats the two cases differently: no window skips the test, no renderer
        // fails it.
        if (window_) renderer_ = render::Renderer::Create(*window_, {}, &openError_).release();
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but googletest still calls TearDown,
        // hence the same check there.
        if (!window_) GTEST_SKIP() << "no display to render on (" << openError_ << ")";
        ASSERT_NE(renderer_, nullptr) << openError_;
        Time::Reset();
        World::SetCurrent(&world_);
        RegisterRenderTypes();
        // Screen coordinates are to be measured against the size the window really has, which may
        // not be taken from the options.
        Screen::SetSize(window_->Width(), window_->Height());
        settings_ = RenderSettings::MakeSceneSystem();
        // The world is handed raw pointers; the fixture's unique_ptrs keep ownership, so both
        // systems have to be removed before they are freed.
        world_.AddSystem(settings_.get());
        system_ = std::make_unique<RenderSystem>(world_, *renderer_);
        world_.AddSystem(system_.get());
    }
    void TearDown() override {
        if (!window_) return;
        // Systems are taken out of the world first, then the objects are destroyed while the
        // render system still exists and the world is still the current one. The current-world
        // pointer is cleared last, before world_ itself goes.
        world_.RemoveSystem(system_.get());
        world_.RemoveSystem(settings_.get());
        for (GameObject* root : world_.Roots())
            world_.DestroyImmediate(root);
        system_.reset();
        // These three hold static state that would outlive the test: fog set by hand, the debug
        // line switch, and banners placed or revealed.
        RenderSettings::Reset();
        DebugDraw::Reset();
        AdSdk::Reset();
        World::SetCurrent(nullptr);
    }

    // Staging parses the scene and reports errors without a result; committing puts it into the
    // world. ASSERT returns from the enclosing function without a value, so this helper has to
    // stay void.
    void Load(const Json& scene) {
        std::string error;
        auto staged = StageSceneJson(world_, scene, "island_test.json", &error);
        ASSERT_NE(staged, nullptr) << error;
        staged->name = "island_test";
        CommitStaged(world_, *staged);
    }

    // Steps the world by whole frames of 1/60 s and reads back what the last one drew. Time moves
    // on with each call, so the waves differ between two images unless Time::timeScale is 0;
    // comparisons over water therefore allow a small fraction of changed pixels.
    render::Image Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            world_.Frame(1.0 / 60);
        return renderer_->ReadPixels();
    }

    // Also inactive ones, which the world's lookups skip.
    GameObject* Obj(const char* path) {
        GameObject* o = world_.FindByPath(path, true);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }

    // Image pixels (origin top-left) of a world point seen by the main camera.
    static glm::ivec2 OnScreen(const Vector3& world) {
        // The screen point has y up from the bottom and its distance ahead of the camera in z. A
        // point behind the camera would still give an x and y, but meaningless ones, so z is
        // checked.
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        EXPECT_GT(s.z, 0) << "in front of the camera";
        return {static_cast<int>(s.x), kH - static_cast<int>(s.y)};
    }

    static render::Window* window_;
    static render::Renderer* renderer_;
    static std::string openError_;
    // Declared before the systems, so it is destroyed after them: members go in reverse order.
    World world_;
    std::unique_ptr<System> settings_;
    std::unique_ptr<RenderSystem> system_;
};

render::Window* SceneRender::window_ = nullptr;
render::Renderer* SceneRender::renderer_ = nullptr;
std::string SceneRender::openError_;

// Each object is switched off in turn, and the pixels that change show where it was drawn. That
// separates, say, a missing dolphin from one hidden somewhere unexpected.
TEST_F(SceneRender, IslandSceneShowsSkyWaterIslandDolphinAndHud) {
    Load(IslandScene());
    render::Image full = Frame(3);
    ASSERT_EQ(full.width, kW);
    ASSERT_EQ(full.height, kH);
    // Each object is switched back on before the next goes off, so every comparison image lacks
    // exactly one of them.
    Obj("Dolphin")->SetActive(false);
    render::Image noDolphin = Frame();
    Obj("Dolphin")->SetActive(true);
    Obj("Island")->SetActive(false);
    render::Image noIsland = Frame();
    Obj("Island")->SetActive(true);
    Obj("Hud")->SetActive(false);
    render::Image noHud = Frame();

    auto whole = Stats(full, 0, 0, kW, kH);
    // Channel values run from 0 to 255. These two checks catch a black or single-colour frame
    // before the finer ones are read.
    EXPECT_GT((whole.mean.r + whole.mean.g + whole.mean.b) / 3.0f, 60.0f) << "frame is dark";
    EXPECT_GT(whole.lumaSpread, 10.0f) << "frame is uniform";

    // The sky is the scene's clear colour (0.55, 0.78, 0.95).
    auto sky = Stats(full, kW * 4 / 5, 40, kW - 20, 120);
    // 0.55 * 255 is about 140, so red may lie between 115 and 165; blue is expected near 242.
    EXPECT_NEAR(sky.mean.r, 0.55f * 255, 25.0f);
    EXPECT_NEAR(sky.mean.b, 0.95f * 255, 25.0f);

    // The bottom right corner, columns 960 to 1280 and rows 576 to 720, away from the dolphin in
    // the middle and the HUD on the left.
    auto water = Stats(full, kW * 3 / 4, kH * 4 / 5, kW, kH);
    EXPECT_GT(water.mean.b, water.mean.r) << "water fills the bottom corner";
    EXPECT_GT(glm::length(water.mean - sky.mean), 20.0f) << "water is not the sky colour";

    // A point 15 units above the sea at the island's centre, so the sampled box of 120 by 40
    // pixels lies on its slopes and not at the waterline.
    glm::ivec2 island = OnScreen({0, 15, 0});
    EXPECT_GT(ChangedFraction(full, noIsland, island.x - 60, island.y - 20, island.x + 60, island.y + 20),
              0.5f)
        << "island on the horizon";
    // The bottom tenth of the image starts at row 648 and shows the water nearest the camera.
    EXPECT_EQ(ChangedFraction(full, noIsland, 0, kH * 9 / 10, kW, kH), 0.0f) << "no island in the near sea";

    glm::ivec2 d = OnScreen({0, 0.6f, -200});
    // The box is 200 by 120 pixels, so at least 1200 of its 24000 must change. The bound is low
    // because the dolphin fills just part of the box.
    EXPECT_GT(ChangedFraction(full, noDolphin, d.x - 100, d.y - 60, d.x + 100, d.y + 60), 0.05f)
        << "dolphin in front of the camera";
    // The top third is sky and far view, where removing the dolphin must leave the pixels alone.
    EXPECT_EQ(ChangedFraction(full, noDolphin, 0, 0, kW, kH / 3), 0.0f) << "and nowhere else";
    EXPECT_GT(Stats(full, d.x - 100, d.y - 60, d.x + 100, d.y + 60).lumaSpread, 8.0f);

    // The bar: reference (20, 20)-(260, 80) from the bottom-left corner.
    glm::vec3 bar = PixelAt(full, 140, kH - 50);
    // Pixel (140, 670) is the bar's centre: 20 + 240 / 2 across and 20 + 60 / 2 up. Its colour has
    // red 0.9 * 255, about 230, and green about 26, so both bounds leave some room.
    EXPECT_GT(bar.r, 200.0f);
    EXPECT_LT(bar.g, 60.0f);
    // The label's line: glyphs and background, and only where the label is.
    auto label = Stats(full, 20, kH - 700, 300, kH - 650);
    // The label spans 620 to 700 from the bottom, which is rows 20 to 100 of the image.
    EXPECT_GT(label.lumaSpread, 8.0f);
    // The label's box holds 500 * 80 = 40000 pixels. More than 2000 must change, or no text was
    // drawn, and fewer than 30000, or a filled box was.
    EXPECT_GT(ChangedFraction(full, noHud, 20, kH - 700, 520, kH - 620), 0.05f);
    EXPECT_LT(ChangedFraction(full, noHud, 20, kH - 700, 520, kH - 620), 0.75f)
        << "text is glyphs, not a block";
    // (The waves move between frames, so a few water pixels always differ.)
    EXPECT_LT(ChangedFraction(full, noHud, 600, 0, kW, kH), 0.001f) << "HUD only where its elements are";

    // One mesh each for water, terrain and dolphin. The HUD adds none, and neither does switching
    // objects off and on.
    EXPECT_EQ(system_->CachedMeshCount(), 3u);
}

// Queues one line a frame between two points of the world while it is enabled.
class LineDrawer : public Behaviour {
public:
    // World positions, set by the test after the component is added.
    Vector3 from{0, 0, 0}, to{0, 0, 0};
    // The line is queued anew on each update, so disabling the component is enough to end it.
    void Update() override { DebugDraw::DrawLine(from, to, Color{1, 0, 1, 1}); }
};

TEST_F(SceneRender, DebugLinesShowOverTheMainViewOnlyInTheFramesThatDrawThem) {
    Load(IslandScene());
    // The label lies in the upper part of the image and could hide part of the line.
    Obj("Hud")->SetActive(false);
    // Across the island's slope, 60 units ahead of the camera.
    auto* drawer = world_.CreateObject("Lines")->AddComponent<LineDrawer>();
    drawer->from = {-20, 8, -150};
    drawer->to = {20, 8, -150};
    // The drawer already queues its line in these frames, so this image also proves that queued
    // lines stay invisible while the switch is off.
    const render::Image off = Frame(2);
    const glm::ivec2 a = OnScreen(drawer->from), b = OnScreen(drawer->to);
    // Both ends have the same height and depth and the camera has no yaw or roll, so the line is
    // level on screen and can be followed along a single row.
    ASSERT_EQ(a.y, b.y);
    // Gives the fraction of columns between the ends that hold a magenta pixel. Two columns are
    // left out at either end, where rounding may miss the line: with ends at 100 and 500 it looks
    // at columns 102 to 497, which are 396, or 500 - 100 - 4.
    auto magentaAlong = [&](const render::Image& img) {
        int n = 0;
        for (int x = a.x + 2; x < b.x - 2; ++x) {
            bool hit = false;
            // Looks one row up and down as well, since OnScreen cuts fractions off and the drawn
            // line may land on a neighbouring row.
            for (int dy = -1; dy <= 1; ++dy) {
                const glm::vec3 c = PixelAt(img, x, a.y + dy);
                hit |= c.r > 230 && c.g < 25 && c.b > 230;
            }
            n += hit ? 1 : 0;
        }
        return static_cast<float>(n) / static_cast<float>(b.x - a.x - 4);
    };
    EXPECT_EQ(magentaAlong(off), 0.0f) << "the developer switch is off";
    // A static switch, set back by DebugDraw::Reset in TearDown.
    DebugDraw::enabled = true;
    const render::Image on = Frame();
    EXPECT_GT(magentaAlong(on), 0.95f);
    // The rows above and below the line, with a gap of a few rows around it. The 0.2 percent
    // allowed is for the moving waves.
    EXPECT_LT(ChangedFraction(off, on, 0, 0, kW, a.y - 3), 0.002f) << "only the line changed";
    EXPECT_LT(ChangedFraction(off, on, 0, a.y + 3, kW, kH), 0.002f);
    // The switch stays on here, so an empty result shows that the previous frame's line was not
    // kept.
    drawer->SetEnabled(false);
    EXPECT_EQ(magentaAlong(Frame()), 0.0f) << "a frame that draws none shows none";
}

TEST_F(SceneRender, MeshesAreGeneratedOncePerGeneratorAndParams) {
    Json scene = IslandScene();
    // A copy of the dolphin with the same generator and params. It needs a name of its own for
    // Obj() to find it, and a position of its own, which must not count as a different mesh.
    Json second = scene["objects"][3];
    second["name"] = "Dolphin2";
    second["transform"]["position"] = {3, 0.6, -195};
    scene["objects"].push_back(second);
    Load(scene);
    Frame();
    EXPECT_EQ(system_->CachedMeshCount(), 3u) << "two dolphins share one mesh";
    // Changing params on a live renderer takes effect at the next frame. The first dolphin still
    // uses the mesh with the original params, so the count goes from 3 to 4 instead of staying the
    // same.
    Obj("Dolphin2")->GetComponent<MeshRenderer>()->params = Json{{"length", 3.0}};
    Frame();
    EXPECT_EQ(system_->CachedMeshCount(), 4u) << "other params, another mesh";
}

TEST_F(SceneRender, UnderwaterEffectAndFogChangeTheLook) {
    Load(IslandScene());
    Obj("Hud")->SetActive(false);
    // Taken before the effects exist, as the reference both for the change and for the return to
    // normal.
    render::Image clear = Frame(2);
    GameObject* fx = world_.CreateObject("Underwater");
    auto* tint = fx->AddComponent<ScreenTint>();
    auto* wobble = fx->AddComponent<ScreenDistortion>();
    // Fog is set through the static settings while the scene is running, not through the scene's
    // JSON.
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color{0.1f, 0.35f, 0.45f, 1};
    RenderSettings::fogDensity = 0.05f;
    render::Image under = Frame();
    // Compares the top third, which is mostly sky and holds no nearby water. The sky's red starts
    // near 140, so there is room for a fall of 30.
    auto before = Stats(clear, 0, 0, kW, kH / 3), after = Stats(under, 0, 0, kW, kH / 3);
    EXPECT_LT(after.mean.r, before.mean.r - 30.0f) << "tinted toward deep blue-green";
    // The components are disabled, not removed, and fog is turned off separately: all three have
    // to stop for the old look to return.
    tint->SetEnabled(false);
    wobble->SetEnabled(false);
    RenderSettings::fog = false;
    render::Image back = Frame();
    EXPECT_LT(ChangedFraction(clear, back, 0, 0, kW, kH / 3), 0.01f) << "switching off restores the look";
}

// The tint and the wobble are switched one by one: each does only its own part, and neither acts
// from an inactive object.
TEST_F(SceneRender, TintAndDistortionAreScreenEffectsOfTheirOwn) {
    Load(IslandScene());
    Obj("Hud")->SetActive(false);
    Time::timeScale = 0;  // still waves and a still wobble: frames differ only by the effects
    const render::Image plain = Frame(2);
    GameObject* fx = world_.CreateObject("Effects");
    auto* tint = fx->AddComponent<ScreenTint>();
    // An alpha of 0.5 makes the expected result easy to state: the mean colour should move half of
    // the way to the tint.
    tint->color = Color{0.9f, 0.1f, 0.2f, 0.5f};
    auto* wobble = fx->AddComponent<ScreenDistortion>();
    wobble->strength = 0.02f;
    // Off for now, so that the first image shows the tint alone.
    wobble->SetEnabled(false);

    const render::Image tinted = Frame();
    const glm::vec3 was = Stats(plain, 0, 0, kW, kH).mean;
    // Worked for one channel: if the mean red was 140, the tint's red is 229.5 and the result
    // should be 184.75. Colours are scaled by 255 because Stats reports means in that range.
    const glm::vec3 halfway = glm::mix(was, glm::vec3{0.9f, 0.1f, 0.2f} * 255.0f, 0.5f);
    EXPECT_LT(glm::length(Stats(tinted, 0, 0, kW, kH).mean - halfway), 3.0f) << "halfway to the tint colour";

    tint->SetEnabled(false);
    wobble->SetEnabled(true);
    const render::Image wobbled = Frame();
    // A distortion shifts pixels without recolouring them, so the mean must stay nearly the same
    // while more than 1 percent of the pixels, over 9216 of 921600, change.
    EXPECT_LT(glm::length(Stats(wobbled, 0, 0, kW, kH).mean - was), 4.0f) << "the same colours";
    EXPECT_GT(ChangedFraction(plain, wobbled, 0, 0, kW, kH), 0.01f) << "moved about";

    // With the object inactive the tint is enabled as well, so both components are on and just the
    // object's state holds them back.
    fx->SetActive(false);
    tint->SetEnabled(true);
    EXPECT_LT(ChangedFraction(plain, Frame(), 0, 0, kW, kH), 0.001f) << "nothing from an inactive object";
    // The scale is static and does not go away with this test's world.
    Time::timeScale = 1;
}

TEST_F(SceneRender, ControlsShowFillDisabledAndBannerLooks) {
    Json scene = IslandScene();
    // A reference into the scene, so the edits below reach the JSON that is loaded. Child 0 is the
    // bar and its component 1 the image.
    Json& hud = scene["objects"][4]["children"];
    hud[0]["components"][1]["imageType"] = "Filled";
    hud[0]["components"][1]["fillMethod"] = "Horizontal";
    // The bar runs from x 20 to 260, so half a fill ends at 140. The samples at 60 and 240 lie
    // well to either side of that.
    hud[0]["components"][1]["fillAmount"] = 0.5;
    // Copies the bar to inherit its 240 by 60 size. Moved to x 400, it is centred on (520, 50),
    // the point sampled and pressed below.
    Json button = hud[0];
    button["name"] = "Button";
    button["components"][0]["anchoredPosition"] = {400, 20};
    // Replaces the whole image, since the copy would otherwise stay half filled and red.
    button["components"][1] = Json{{"type", "Image"}, {"color", {1, 1, 1, 1}}};
    button["components"].push_back(Json{{"type", "Button"}});
    hud.push_back(button);
    Load(scene);
    render::Image frame = Frame();
    EXPECT_GT(PixelAt(frame, 60, kH - 50).r, 200.0f) << "left half of the bar shown";
    EXPECT_LT(PixelAt(frame, 240, kH - 50).r, 200.0f) << "right half empty";
    EXPECT_GT(PixelAt(frame, 520, kH - 50).g, 240.0f) << "an interactable button is drawn as it is";
    // The button's white makes dimming easy to measure: 255 when normal, 160 to 225 when held, and
    // 80 to 160 when disabled.
    Obj("Hud/Button")->GetComponent<Button>()->SetInteractable(false);
    frame = Frame();
    glm::vec3 dimmed = PixelAt(frame, 520, kH - 50);
    EXPECT_LT(dimmed.g, 160.0f) << "a button that cannot be pressed is darker";
    EXPECT_GT(dimmed.g, 80.0f);

    auto* events = world_.CreateObject("EventSystem")->AddComponent<EventSystem>();
    // Made interactable again before the press, so the darker colour that follows comes from the
    // press and not from the disabled state.
    world_.Find("Hud/Button")->GetComponent<Button>()->SetInteractable(true);
    // Pointer positions count up from the bottom, so this is the spot read back as pixel (520, kH
    // - 50). The press lasts across frames until PointerUp.
    events->PointerDown({520, 50});
    frame = Frame();
    glm::vec3 held = PixelAt(frame, 520, kH - 50);
    EXPECT_LT(held.g, 225.0f) << "a button held down is darker";
    EXPECT_GT(held.g, 160.0f) << "but less so than one that cannot be pressed";
    events->PointerUp({520, 50});
    EXPECT_GT(PixelAt(Frame(), 520, kH - 50).g, 240.0f);

    // Taken after the release, so the button looks the same in this image and in the banner
    // images.
    render::Image noBanner = Frame();
    AdSdk::PlaceBanner("banner-unit", AdBannerAnchor::TopCentre);
    AdSdk::SetBannerColour("banner-unit", Color{0, 0, 0, 1});
    render::Image placed = Frame();
    EXPECT_LT(ChangedFraction(noBanner, placed, 0, 0, kW, kH), 0.001f)
        << "a placed banner is hidden until revealed";
    // Placing and colouring alone leave the frame unchanged; this is the step that makes the
    // banner visible.
    AdSdk::RevealBanner("banner-unit");
    render::Image shown = Frame();
    EXPECT_LT(PixelAt(shown, kW / 2 - 150, 5).r, 20.0f) << "black banner at the top centre";
    // The box is 320 by 50 pixels at the top centre, of which more than 12800 must change. The
    // next check starts at row 60 and finds the rest of the frame as it was.
    EXPECT_GT(ChangedFraction(noBanner, shown, kW / 2 - 160, 0, kW / 2 + 160, 50), 0.8f);
    EXPECT_LT(ChangedFraction(noBanner, shown, 0, 60, kW, kH), 0.001f);
}

// A second camera over the island scene: its view fills its rectangle of the frame, and the main
// view stays as it is everywhere else.
class SecondCamera : public SceneRender {
protected:
    // The top-right rectangle [0.6, 0.95] x [0.55, 0.95] of the screen, in image pixels.
    static constexpr int kX0 = kW * 60 / 100, kX1 = kW * 95 / 100, kY0 = kH * 5 / 100, kY1 = kH * 45 / 100;

    // The island scene without its HUD, optionally in thick fog.
    void LoadIsland(bool fog = false) {
        // Fog comes from the scene's settings here, so it is in force from the first frame after
        // loading.
        Json scene = IslandScene();
        if (fog) {
            scene["settings"]["fog"] = true;
            scene["settings"]["fogColor"] = {0.1, 0.35, 0.45, 1};
            scene["settings"]["fogDensity"] = 0.05;
        }
        Load(scene);
        Obj("Hud")->SetActive(false);
    }
    // A camera high above the island looking straight down, with a parallel projection 500 units
    // high, drawing into the top-right rectangle.
    Camera* Map(const char* name = "MapCamera") {
        // The object has no MainCamera tag, so Camera::main() goes on giving the scene's own
        // camera. Tests turn or move the returned camera to suit.
        GameObject* obj = world_.CreateObject(name);
        obj->transform()->SetPosition({0, 400, 0});
        obj->transform()->SetEulerAngles({90, 0, 0});
        auto* cam = obj->AddComponent<Camera>();
        // Given as x, y, width and height in fractions of the screen, with y from the bottom. The
        // top edge at 0.55 + 0.4 = 0.95 is image row 36 and the bottom edge row 324; the columns
        // are 768 to 1216.
        cam->rect = {0.6f, 0.55f, 0.35f, 0.4f};
        cam->orthographic = true;
        // Half the height of the view: 500 units fall on 288 rows, about 1.7 units to a pixel.
        cam->orthographicSize = 250;
        cam->farClipPlane = 1000;
        cam->fog = false;
        // A colour that nothing in the scene has, so a magenta pixel means the background shows
        // and nothing was drawn over it.
        cam->backgroundColor = Color{1, 0, 1, 1};
        return cam;
    }
    // Where a world point lands in the image, seen by `cam`.
    static glm::ivec2 Seen(const Camera& cam, const Vector3& world) {
        // The result is in pixels of the whole frame, not of the camera's rectangle, so it can
        // index the image directly.
        Vector3 s = cam.WorldToScreenPoint(world);
        return {static_cast<int>(s.x), kH - static_cast<int>(s.y)};
    }
    // Leaves a margin of 25 from pure magenta, narrow enough that a tint or fog over the view
    // would fail it.
    static bool Magenta(glm::vec3 c) { return c.r > 230 && c.g < 25 && c.b > 230; }
};

TEST_F(SecondCamera, DrawsTheIslandFromAboveIntoItsRectangleAndNothingElse) {
    LoadIsland();
    render::Image mainOnly = Frame(2);
    Camera* map = Map();
    render::Image withMap = Frame();
    EXPECT_EQ(Camera::main()->gameObject()->name, "Camera") << "the main camera stays the main camera";

    // Inside: the main view's sky gives way to the sea and the island seen from above.
    EXPECT_GT(ChangedFraction(mainOnly, withMap, kX0 + 2, kY0 + 2, kX1 - 2, kY1 - 2), 0.95f);
    // The sea point is 220 of the 250 units from the centre to the edge. That is about 127 of 144
    // rows, so the sampled box still lies inside the rectangle.
    glm::ivec2 island = Seen(*map, {0, 0, 0}), sea = Seen(*map, {0, 0, 220});
    // The camera is straight above the origin, so the origin must land at the rectangle's centre,
    // column 992 and row 180. One pixel is allowed for rounding.
    EXPECT_NEAR(island.x, (kX0 + kX1) / 2, 1);
    EXPECT_NEAR(island.y, (kY0 + kY1) / 2, 1);
    glm::vec3 land = Stats(withMap, island.x - 5, island.y - 5, island.x + 5, island.y + 5).mean;
    glm::vec3 water = Stats(withMap, sea.x - 5, sea.y - 5, sea.x + 5, sea.y + 5).mean;
    EXPECT_GT(water.b, water.r + 30) << "open water at the edge of the map";
    EXPECT_GT(glm::length(land - water), 40.0f) << "land in the middle";
    // If the camera cleared its rectangle and drew nothing, the change against the main view would
    // still pass; this check would not.
    EXPECT_FALSE(Magenta(PixelAt(withMap, (kX0 + kX1) / 2, (kY0 + kY1) / 2))) << "the view, not the clear colour";

    // Outside: the main view untouched (the waves move, so a few water pixels always differ).
    EXPECT_LT(ChangedFraction(mainOnly, withMap, 0, 0, kX0 - 1, kH), 0.002f);
    EXPECT_LT(ChangedFraction(mainOnly, withMap, 0, kY1 + 1, kW, kH), 0.002f);

    // Deactivating the object is enough to stop its camera, and the main view must then fill the
    // rectangle again.
    map->gameObject()->SetActive(false);
    render::Image closed = Frame();
    EXPECT_LT(ChangedFraction(mainOnly, closed, 0, 0, kW, kH), 0.002f) << "switched off, gone";
}

TEST_F(SecondCamera, ClearsItsRectangleToItsBackgroundAndTheHigherDepthDrawsOnTop) {
    LoadIsland();
    // Made first but given the greater depth, so drawing in creation order would put Lower on top
    // and fail the overlap check.
    Camera* upper = Map("Upper");
    upper->transform()->SetEulerAngles({-90, 0, 0});  // up into the empty sky
    upper->depth = 2;
    Camera* lower = Map("Lower");
    lower->transform()->SetEulerAngles({-90, 0, 0});
    lower->backgroundColor = Color{0, 1, 0, 1};
    // Covers columns 384 to 896, and the upper camera 768 to 1216, so they share 768 to 896. The
    // samples take column 1206 for the upper one alone, 778 for the overlap and 512 for the lower
    // one alone.
    lower->rect = {0.3f, 0.55f, 0.4f, 0.4f};  // overlapping the left part of the upper one
    lower->depth = 1;
    render::Image frame = Frame();
    EXPECT_TRUE(Magenta(PixelAt(frame, kX1 - 10, kH * 25 / 100)));
    EXPECT_TRUE(Magenta(PixelAt(frame, kX0 + 10, kH * 25 / 100))) << "the overlap is the upper camera's";
    glm::vec3 green = PixelAt(frame, kW * 40 / 100, kH * 25 / 100);
    EXPECT_GT(green.g, 230);
    EXPECT_LT(green.r, 25);
    // Above the upper camera's 2, so the same overlap pixel has to change owner at the next frame.
    lower->depth = 3;
    frame = Frame();
    EXPECT_GT(PixelAt(frame, kX0 + 10, kH * 25 / 100).g, 230) << "now the lower one draws last";
}

// The canvases lie under the cameras after the main one (a map covers the HUD it opens over);
// the ad SDK's banners lie over everything.
TEST_F(SecondCamera, CoversTheCanvasesAndLiesUnderTheBanners) {
    Load(IslandScene());
    // Confirms that the bar is there to be covered, without which the magenta check would prove
    // less.
    ASSERT_GT(PixelAt(Frame(), 140, kH - 50).r, 200.0f) << "the HUD's red bar";
    Camera* sky = Map("Sky");
    sky->transform()->SetEulerAngles({-90, 0, 0});
    // That is 320 by 108 pixels in the corner, enough to cover the bar, which ends at (260, 80).
    sky->rect = {0, 0, 0.25f, 0.15f};  // over the bar at the bottom left
    EXPECT_TRUE(Magenta(PixelAt(Frame(), 140, kH - 50)));
    // Now columns 384 to 896 and rows 0 to 108. The banner covers the first 50 rows, so (490, 5)
    // shows the banner and (490, 80) the camera's background.
    sky->rect = {0.3f, 0.85f, 0.4f, 0.15f};  // the top centre, where the banner goes
    AdSdk::PlaceBanner("banner-unit", AdBannerAnchor::TopCentre);
    AdSdk::SetBannerColour("banner-unit", Color{0, 0, 0, 1});
    AdSdk::RevealBanner("banner-unit");
    render::Image frame = Frame();
    EXPECT_LT(PixelAt(frame, kW / 2 - 150, 5).r, 20.0f) << "the black banner on top";
    EXPECT_TRUE(Magenta(PixelAt(frame, kW / 2 - 150, 80))) << "the camera's view below it";
    EXPECT_GT(PixelAt(frame, 140, kH - 50).r, 200.0f) << "the bar again where the view is not";
}

TEST_F(SecondCamera, TakesNeitherTheUnderwaterLookNorFogItIsKeptFrom) {
    LoadIsland(true);
    // Map() turns the camera's own fog off, although the scene's fog is on.
    Camera* map = Map();
    world_.CreateObject("Underwater")->AddComponent<ScreenTint>();
    const glm::vec3 fogColour = glm::vec3{0.1f, 0.35f, 0.45f} * 255.0f;
    const glm::ivec2 island = Seen(*map, {0, 0, 0});
    // Distance of the island's mean colour from the fog colour, both on the 0 to 255 scale: large
    // when the land is seen, near zero when fog hides it.
    auto fromFog = [&](const render::Image& img) {
        return glm::length(Stats(img, island.x - 5, island.y - 5, island.x + 5, island.y + 5).mean - fogColour);
    };
    EXPECT_GT(fromFog(Frame(2)), 60.0f) << "the island in its own colours";
    // Turned to the empty sky so that the plain background fills the view, where even a slight
    // tint would push the colour out of Magenta's bounds.
    map->transform()->SetEulerAngles({-90, 0, 0});
    EXPECT_TRUE(Magenta(PixelAt(Frame(), (kX0 + kX1) / 2, (kY0 + kY1) / 2))) << "no tint over the second view";
    map->transform()->SetEulerAngles({90, 0, 0});
    // The same view of the island as at first, with the camera's fog flag as the one difference.
    map->fog = true;
    EXPECT_LT(fromFog(Frame()), 10.0f) << "400 units of fog hide the island";
}

TEST_F(SceneRender, WorldTextAndSpritesStandInTheSceneWhereTheirObjectsAre) {
    Load(IslandScene());
    Obj("Hud")->SetActive(false);
    render::Image before = Frame();
    GameObject* label = world_.CreateObject("Label");
    // At the dolphin's depth, 7 units ahead of the camera, with the text and the sprite 3 units
    // apart so that their sampled boxes stay separate.
    label->transform()->SetPosition({-1.5f, 2.5f, -200});
    auto* text = label->AddComponent<TextMesh>();
    text->text = "+25";
    text->characterSize = 0.6f;
    text->color = Color{1, 0.9f, 0.2f, 1};
    GameObject* icon = world_.CreateObject("Icon");
    icon->transform()->SetPosition({1.5f, 2.5f, -200});
    auto* sprite = icon->AddComponent<SpriteRenderer>();
    std::string error;
    // Fills in the sprite by name; a missing name ends the test with its error.
    ASSERT_TRUE(SpriteAtlas::Find("health", &sprite->sprite, &error)) << error;
    sprite->color = Color{1, 0, 0, 1};
    render::Image after = Frame();

    glm::ivec2 t = OnScreen({-1.5f, 2.5f, -200}), i = OnScreen({1.5f, 2.5f, -200});
    // A box of 80 by 40 pixels, so at least 320 must change: enough for a few glyphs.
    EXPECT_GT(ChangedFraction(before, after, t.x - 40, t.y - 20, t.x + 40, t.y + 20), 0.1f) << "world text";
    EXPECT_GT(ChangedFraction(before, after, i.x - 30, i.y - 30, i.x + 30, i.y + 30), 0.1f) << "sprite";
    // Covers the whole frame, waves included, so the bound is well above the share of the two
    // small pictures.
    EXPECT_LT(ChangedFraction(before, after, 0, 0, kW, kH), 0.05f) << "both small, nothing else changed";
    glm::vec3 red = Stats(after, i.x - 8, i.y - 8, i.x + 8, i.y + 8).mean;
    EXPECT_GT(red.r, red.b) << "the sprite takes its colour";
}

// A quad of 3 units seen square on from 5 units, showing a picture of the tutorial's atlas through
// its shared material.
TEST_F(SceneRender, AtlasPicturesShowOnTheirQuadTheRightWayUpAndAnUnknownOneDrawsNothing) {
    // A bare scene with a dark blue background and no water, so frames stay the same unless the
    // quad changes them. The camera at z -5 looks along +z at the origin.
    Load(Json{{"settings", {{"clearColor", {0.1, 0.1, 0.6, 1}}, {"fog", false}}},
              {"objects",
               {Json{{"name", "Camera"},
                     {"tag", "MainCamera"},
                     {"transform", {{"position", {0, 0, -5}}}},
                     {"components", Json::array({Json{{"type", "Camera"}}})}}}}});
    render::Image empty = Frame();
    GameObject* sign = world_.CreateObject("Sign");
    // Makes the quad reach from -1.5 to 1.5, the factor the lambda below uses to turn picture
    // units into world positions.
    sign->transform()->localScale = {3, 3, 3};
    auto* mr = sign->AddComponent<MeshRenderer>();
    // The picture component chooses what is shown, but the mesh and the material come from this
    // renderer.
    mr->generator = "quad";
    std::string error;
    mr->sharedMaterial = Material::Load("TutorialAtlasMaterial", &error);
    ASSERT_NE(mr->sharedMaterial, nullptr) << error;
    auto* pic = sign->AddComponent<MeshPicture>();
    pic->atlasName = "TutorialAtlas";
    pic->pictureName = "play";
    render::Image play = Frame();

    // Picture units: the quad spans -1..1 with y up. The play mark points right: white at its
    // tip's side, the disc's green left of it and below it.
    auto at = [](float x, float y) { return OnScreen({x * 1.5f, y * 1.5f, 0}); };
    // Averages a box of 6 by 6 pixels, so that a single edge pixel does not decide a check.
    auto mean = [](const render::Image& img, glm::ivec2 p) { return Stats(img, p.x - 3, p.y - 3, p.x + 3, p.y + 3).mean; };
    const glm::vec3 mark = mean(play, at(0.2f, 0)), left = mean(play, at(-0.5f, 0)), below = mean(play, at(0, -0.7f));
    EXPECT_GT(mark.b, 200) << "the white mark";
    EXPECT_GT(left.g, left.r + 60) << "the green disc left of the mark";
    EXPECT_GT(below.g, below.b + 60) << "the green disc below it";
    // The corner is transparent, so the background's red of about 26 shows through.
    EXPECT_LT(mean(play, at(0.96f, 0.96f)).r, 60) << "outside the disc the picture is clear";

    // Changed on the running component; the next frame has to show the new picture.
    pic->pictureName = "b_share";
    render::Image share = Frame();
    const glm::vec3 orange = mean(share, at(0, -0.75f));
    EXPECT_GT(orange.r, orange.g + 60) << "the share picture's orange disc";
    EXPECT_GT(orange.g, orange.b);

    test::TraceRecorder trace(true);
    pic->pictureName = "fireball_0099";
    // Three frames with the same bad name must give one error, not one per frame.
    render::Image unknown = Frame(3);
    EXPECT_LT(ChangedFraction(empty, unknown, 0, 0, kW, kH), 0.001f) << "an unknown picture draws nothing";
    EXPECT_EQ(trace.Errors().size(), 1u);
    // Materials and atlases are cached statically and the fixture does not drop them, so this test
    // does so itself.
    Material::UnloadAll();
    TextureAtlas::UnloadAll();
}

}  // namespace
}  // namespace bf
