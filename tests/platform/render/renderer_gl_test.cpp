// Renders real frames through the GL backend (under a virtual display in CI) and checks the pixels.
#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "tests/platform/render/pixel_regions.h"
#include "tests/support/test_support.h"

namespace bf::render {
namespace {

// Draws small scenes into a hidden window, reads the finished frames back and checks colours,
// differences between frames and the renderer's counters. The tests share one window and one
// renderer, which the fixture opens once and keeps. A frame runs from BeginFrame through the
// submits to EndFrame, and only then are ReadPixels and Stats consulted. Where an object should
// appear is worked out by Project, which repeats the camera's maths on the CPU, so a test can look
// at the pixels around a world position.
constexpr int kW = 480, kH = 270;

using test::ChangedFraction;
using test::PixelAt;
using test::RegionStats;
using test::Stats;

// Averages the RGB distance per pixel with no threshold, so a single pixel one step off already
// gives more than zero; tests use that to demand identical regions. The limits come from the first
// image, so the second must be at least as large. A region clipped to nothing gives 0, the same as
// identical pixels.
float MeanDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double d = 0, n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x) {
            d += glm::length(PixelAt(a, x, y) - PixelAt(b, x, y));
            ++n;
        }
    }
    return n > 0 ? static_cast<float>(d / n) : 0.0f;
}

// The scale is applied before the translation, so the position stays in world units whatever the
// scale. A negative component mirrors the mesh, which is how the tests turn a surface over.
glm::mat4 Place(glm::vec3 pos, glm::vec3 scale = glm::vec3{1.0f}) {
    return glm::scale(glm::translate(glm::mat4(1.0f), pos), scale);
}

// Holds the window and renderer in statics, so they outlast each test and a change a test makes to
// the window stays for the next one. Opening happens once for the suite; the check before each
// test then decides between skipping, when there is no window, and failing, when there is a window
// but no renderer for it.
class RendererGl : public ::testing::Test {
protected:
    // One window for the whole process, never closed: closing it unloads the GL driver, which leaves
    // allocations behind that the leak checker can no longer attribute to any library.
    static void SetUpTestSuite() {
        // The suite's setup can run more than once in a process, for example when gtest repeats
        // the tests. A window that is already open is kept, and an opening that failed is not
        // tried again.
        if (window_ || !openError_.empty()) return;
        WindowOptions options;
        options.width = kW;
        options.height = kH;
        options.hidden = true;
        options.vsync = false;
        // release() takes the raw pointer away from its owner, so no destructor closes the window
        // when the process ends.
        window_ = Window::Open(options, &openError_).release();
        if (window_) renderer_ = Renderer::Create(*window_, {}, &openError_).release();
    }
    void SetUp() override {
        // A machine without a display is a condition of the surroundings, so the test is skipped.
        // Once a window exists, a missing renderer is a real failure and is reported as one below.
        if (!window_) GTEST_SKIP() << "no display to render on (" << openError_ << ")";
        ASSERT_NE(renderer_, nullptr) << openError_;
    }

    // Checks with EXPECT because gtest's ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed upload is recorded as a failure and the null pointer is
    // still handed to the caller.
    static std::shared_ptr<GpuMesh> Make(const std::string& generator, const Json& params = Json()) {
        std::string error;
        MeshData data = GenerateMesh(generator, params, &error);
        EXPECT_TRUE(error.empty()) << error;
        auto mesh = GpuMesh::Upload(data, &error);
        EXPECT_NE(mesh, nullptr) << error;
        return mesh;
    }

    // A camera behind and above the dolphin, looking toward the island (+z), tilted down a little.
    static FrameSettings ChaseCamera() {
        FrameSettings f;
        f.viewPosition = {0.0f, 3.0f, -207.0f};
        f.viewRotation = glm::angleAxis(glm::radians(8.0f), glm::vec3{1, 0, 0});
        // A fixed time keeps moving things such as waves in the same phase, so two frames differ
        // only by what the test changed.
        f.time = 1.0f;
        return f;
    }

    // Gives the window pixel, counted from the top left, at which a world point appears. The view
    // matrix is the inverse of the camera's own placement, and y is flipped because NDC points up
    // while rows count down. A point straight ahead has NDC (0, 0) and lands at (240, 135). The
    // point must lie in front of the camera: the division by w is not guarded, and a point outside
    // the view gives a pixel outside the window.
    static glm::vec2 Project(const FrameSettings& f, glm::vec3 world) {
        glm::mat4 view =
            glm::inverse(glm::translate(glm::mat4(1.0f), f.viewPosition) * glm::mat4_cast(f.viewRotation));
        glm::mat4 proj =
            glm::perspectiveLH_NO(glm::radians(f.fovDegrees), float(kW) / float(kH), f.nearPlane, f.farPlane);
        glm::vec4 clip = proj * view * glm::vec4(world, 1.0f);
        glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {(ndc.x * 0.5f + 0.5f) * kW, (0.5f - ndc.y * 0.5f) * kH};
    }

    static Window* window_;
    static Renderer* renderer_;
    // Besides the message for the skip, a non-empty text marks that opening was already tried and
    // failed.
    static std::string openError_;
};

Window* RendererGl::window_ = nullptr;
Renderer* RendererGl::renderer_ = nullptr;
std::string RendererGl::openError_;

// Owns the meshes of a small seascape and submits them in one fixed order with the dolphin and
// terrain optional. Two frames drawn from it therefore differ only in the part that was left out,
// and comparing them shows which pixels that part is responsible for.
struct IslandScene {
    std::shared_ptr<GpuMesh> sky, water, terrain, dolphin;
    glm::vec3 dolphinAt{0.0f, 0.6f, -200.0f};

    void Submit(Renderer& r, bool withDolphin, bool withTerrain, const glm::vec3& cam) const {
        Material skyMat;
        skyMat.sky = true;
        // The sky is centred on the camera, so the viewer stays in the middle of it wherever the
        // camera goes.
        r.Submit(*sky, Place(cam), skyMat);
        Material waterMat;
        waterMat.water = true;
        waterMat.transparent = true;
        r.Submit(*water, Place({0, 0, 0}), waterMat);
        if (withTerrain) r.Submit(*terrain, glm::mat4(1.0f), Material{});
        if (withDolphin) r.Submit(*dolphin, Place(dolphinAt), Material{});
    }
};

TEST_F(RendererGl, IslandFrameShowsSkyWaterTerrainDolphinAndUi) {
    IslandScene scene{Make("sky"), Make("water", {{"size", 1000}, {"resolution", 50}}),
                      Make("terrain", {{"resolution", 129}}), Make("dolphin")};
    FrameSettings f = ChaseCamera();
    // Renders one variant and returns its pixels. The full frame is later compared with one
    // lacking the dolphin and one lacking the terrain and UI, so visibility is judged by what
    // changes and not by guessing an object's colours.
    auto frame = [&](bool dolphin, bool terrain, bool ui) {
        renderer_->BeginFrame(f);
        scene.Submit(*renderer_, dolphin, terrain, f.viewPosition);
        if (ui) {
            renderer_->DrawUiQuad({{10, 10, 100, 40}, {0.9f, 0.1f, 0.1f, 1.0f}});
            renderer_->DrawUiText({"Brinefall 123", {10, 60, 300, 40}, 28.0f, {1, 1, 1, 1}});
        }
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    Image full = frame(true, true, true);
    // The counters have to be taken here, before the next frame replaces them with its own.
    DrawStats stats = renderer_->Stats();
    Image noDolphin = frame(false, true, true);
    Image noTerrain = frame(true, false, false);
    ASSERT_EQ(full.width, kW);
    ASSERT_EQ(full.height, kH);

    RegionStats whole = Stats(full, 0, 0, kW, kH);
    EXPECT_GT((whole.mean.r + whole.mean.g + whole.mean.b) / 3.0f, 60.0f) << "frame is dark";
    EXPECT_GT(whole.lumaSpread, 10.0f) << "frame is uniform";

    // The regions are fractions of the frame: this one spans x 192 to 288 and y 5 to 33, a strip
    // in the upper middle that holds only sky.
    RegionStats sky = Stats(full, kW * 2 / 5, 5, kW * 3 / 5, kH / 8);
    EXPECT_GT(sky.mean.b, sky.mean.r) << "sky is blue at the top";
    EXPECT_GT(sky.mean.b, 120.0f);

    RegionStats water = Stats(full, kW * 3 / 4, kH * 4 / 5, kW, kH);
    EXPECT_GT(water.mean.b, water.mean.r) << "water fills the bottom corner";
    EXPECT_GT(water.mean.b, 50.0f);

    // The dolphin is 7 units ahead and 2.4 below the camera, which with the downward tilt and a 60
    // degree view puts it near pixel (240, 180). The box around it then covers about x 200 to 280
    // and y 150 to 210.
    glm::vec2 d = Project(f, scene.dolphinAt);
    ASSERT_GT(d.x, 0);
    ASSERT_LT(d.y, kH);
    int dx0 = int(d.x) - 40, dx1 = int(d.x) + 40, dy0 = int(d.y) - 30, dy1 = int(d.y) + 30;
    EXPECT_GT(ChangedFraction(full, noDolphin, dx0, dy0, dx1, dy1), 0.05f)
        << "dolphin visible in front of the camera";
    // This covers rows 0 to 89, well above the dolphin. Demanding exactly zero also shows that
    // frames with the same settings repeat without visible differences.
    EXPECT_EQ(ChangedFraction(full, noDolphin, 0, 0, kW, kH / 3), 0.0f) << "and nowhere else";
    EXPECT_GT(Stats(full, dx0, dy0, dx1, dy1).lumaSpread, 8.0f);

    // A point 15 units above the island's middle, about 200 units away, stands for its visible
    // bulk. More than half the box must change when the terrain is gone.
    glm::vec2 island = Project(f, {0.0f, 15.0f, 0.0f});
    int ix = int(island.x), iy = int(island.y);
    EXPECT_GT(ChangedFraction(full, noTerrain, ix - 40, iy - 15, ix + 40, iy + 15), 0.5f)
        << "island on the horizon";

    // The centre of the red quad, which spans (10, 10) to (110, 50). Its colour of 0.9 and 0.1
    // comes to about 230 and 26, so the limits leave room for rounding but not for the scene
    // showing through.
    glm::vec3 red = PixelAt(full, 60, 30);
    EXPECT_GT(red.r, 200.0f);
    EXPECT_LT(red.g, 60.0f);
    // Text: a mix of lit glyph pixels and background in its line.
    int bright = 0, total = 0;
    for (int y = 60; y < 95; ++y) {
        for (int x = 10; x < 200; ++x) {
            glm::vec3 c = PixelAt(full, x, y);
            bright += (c.r > 235 && c.g > 235 && c.b > 235) ? 1 : 0;
            ++total;
        }
    }
    // The scan covers 35 x 190 = 6650 pixels, so between 222 and 4986 of them must be nearly
    // white. Too few means no text, too many means solid rectangles where glyphs should be.
    EXPECT_GT(bright, total / 30) << "text drawn";
    EXPECT_LT(bright, total * 3 / 4) << "text is glyphs, not a block";

    EXPECT_GE(stats.drawCalls, 6);  // sky, water, terrain, dolphin, quad, text
    EXPECT_GT(stats.triangles,
              static_cast<int>(scene.terrain->TriangleCount() + scene.dolphin->TriangleCount()));
}

// Checks the file in steps: the PNG signature, then a decode that must give back the frame's own
// pixels, then the yellow quad near the top. GL reads rows from the bottom up, so a picture saved
// without turning them over would show the clear colour at that spot.
TEST_F(RendererGl, ScreenshotIsAPngOfTheWindowSize) {
    FrameSettings f;
    f.clearColor = {0.2f, 0.4f, 0.6f, 1.0f};
    renderer_->BeginFrame(f);
    renderer_->DrawUiQuad({{0, 0, 50, 50}, {1, 1, 0, 1}});
    renderer_->EndFrame();
    auto dir = bf::test::FreshDir("render-screenshot");
    std::string path = (dir / "shot.png").string(), error;
    ASSERT_TRUE(renderer_->SaveScreenshotPng(path, &error)) << error;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    Image decoded;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, window_->Width());
    EXPECT_EQ(decoded.height, window_->Height());
    // PNG loses nothing, so every byte has to match. The frame can still be read here because
    // nothing has been drawn since EndFrame.
    EXPECT_EQ(decoded.rgba, renderer_->ReadPixels().rgba);
    EXPECT_EQ(PixelAt(decoded, 10, 10), glm::vec3(255, 255, 0)) << "top rows come first";

    // The folder does not exist, so writing must fail, and the message has to name the path that
    // was asked for.
    std::string bad = (dir / "missing-folder" / "shot.png").string();
    EXPECT_FALSE(renderer_->SaveScreenshotPng(bad, &error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
}

// Draws the same scene from the same camera twice, with only the fog and tint settings changed
// between the frames, so the differences come from the underwater look alone.
TEST_F(RendererGl, UnderwaterLookFogsAndTintsTheScene) {
    IslandScene scene{Make("sky"), Make("water", {{"size", 1000}, {"resolution", 20}}),
                      Make("terrain", {{"resolution", 65}}), Make("dolphin")};
    FrameSettings f = ChaseCamera();
    renderer_->BeginFrame(f);
    scene.Submit(*renderer_, true, true, f.viewPosition);
    renderer_->EndFrame();
    Image above = renderer_->ReadPixels();
    f.fog = true;
    f.fogColor = {0.0f, 0.3f, 0.4f, 1.0f};
    f.fogDensity = 0.05f;
    f.underwaterEffect = true;
    renderer_->BeginFrame(f);
    scene.Submit(*renderer_, true, true, f.viewPosition);
    renderer_->EndFrame();
    Image below = renderer_->ReadPixels();
    // Far away (the sky) everything becomes the fog colour, tinted.
    glm::vec3 fogged =
        glm::mix(glm::vec3(f.fogColor) * 255.0f, glm::vec3(f.underwaterTint) * 255.0f, f.underwaterTint.a);
    RegionStats far = Stats(below, kW / 3, 5, kW * 2 / 3, kH / 8);
    EXPECT_LT(glm::length(far.mean - fogged), 25.0f) << far.mean.r << "," << far.mean.g << "," << far.mean.b;
    // The sky without fog must be clearly different from the expected fog colour. Otherwise the
    // check before it could pass with the effect doing nothing.
    EXPECT_GT(glm::length(Stats(above, kW / 3, 5, kW * 2 / 3, kH / 8).mean - fogged), 60.0f);
    // Near (the dolphin) still shows through.
    glm::vec2 d = Project(f, scene.dolphinAt);
    // A region swallowed by fog would be one flat colour with almost no spread in brightness, so
    // some spread means the dolphin still stands out.
    EXPECT_GT(Stats(below, int(d.x) - 30, int(d.y) - 20, int(d.x) + 30, int(d.y) + 20).lumaSpread, 4.0f);
}

// Each case draws a white quad over black and samples one point the fill must cover and one it
// must leave out. The points are fractions of the quad with y pointing down.
TEST_F(RendererGl, ImageFillsShowThePartTheyDescribe) {
    struct Case {
        ImageFill fill;
        glm::vec2 filledAt, emptyAt;  // fractions of the quad
    };
    // Origin 0 fills from the left or the bottom, origin 1 from the right or the top. For the
    // radial fill origin 0 starts at the bottom and 2 at the top. Three quarters clockwise from
    // the bottom covers bottom left, top left and top right, so only the bottom right stays empty.
    // With no fill method the amount of 0 is ignored and the whole quad is drawn; a negative point
    // says there is nothing empty to check.
    const Case cases[] = {
        {{FillMethod::Horizontal, 0.5f, 0, true}, {0.25f, 0.5f}, {0.75f, 0.5f}},
        {{FillMethod::Horizontal, 0.5f, 1, true}, {0.75f, 0.5f}, {0.25f, 0.5f}},
        {{FillMethod::Vertical, 0.3f, 0, true}, {0.5f, 0.9f}, {0.5f, 0.5f}},
        {{FillMethod::Vertical, 0.3f, 1, true}, {0.5f, 0.1f}, {0.5f, 0.5f}},
        // From the top, clockwise: a quarter is the top-right quadrant.
        {{FillMethod::Radial360, 0.25f, 2, true}, {0.75f, 0.25f}, {0.25f, 0.25f}},
        {{FillMethod::Radial360, 0.25f, 2, false}, {0.25f, 0.25f}, {0.75f, 0.25f}},
        {{FillMethod::Radial360, 0.75f, 0, true}, {0.25f, 0.75f}, {0.75f, 0.75f}},
        {{FillMethod::None, 0.0f, 0, true}, {0.75f, 0.75f}, {-1.0f, -1.0f}},
    };
    const Rect rect{100, 50, 200, 160};
    for (const Case& c : cases) {
        FrameSettings f;
        f.clearColor = {0, 0, 0, 1};
        renderer_->BeginFrame(f);
        UiQuad q{rect, {1, 1, 1, 1}};
        q.fill = c.fill;
        renderer_->DrawUiQuad(q);
        renderer_->EndFrame();
        Image img = renderer_->ReadPixels();
        // Turns a fraction of the quad into a pixel: (0.25, 0.5) becomes (100 + 50, 50 + 80) =
        // (150, 130).
        auto at = [&](glm::vec2 t) {
            return PixelAt(img, int(rect.x + t.x * rect.width), int(rect.y + t.y * rect.height));
        };
        int method = static_cast<int>(c.fill.method);
        EXPECT_EQ(at(c.filledAt), glm::vec3(255)) << "method " << method << " origin " << c.fill.origin;
        if (c.emptyAt.x >= 0) {
            EXPECT_EQ(at(c.emptyAt), glm::vec3(0)) << "method " << method << " origin " << c.fill.origin;
        }
    }
}

// Four texels of different colours, red and green over blue and white, tell a flipped or
// transposed picture apart from a correct one. They pass through the PNG writer and the file
// loader before they are drawn.
TEST_F(RendererGl, TexturesComeFromPixelsAndFromEncodedImages) {
    Image src{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
    auto dir = bf::test::FreshDir("render-texture");
    std::string error, path = (dir / "tex.png").string();
    ASSERT_TRUE(WritePng(path, src, &error)) << error;
    auto fromFile = Texture::FromFile(path, &error);
    ASSERT_NE(fromFile, nullptr) << error;
    EXPECT_EQ(fromFile->Width(), 2);

    FrameSettings f;
    renderer_->BeginFrame(f);
    renderer_->DrawUiQuad({{0, 0, 200, 200}, {1, 1, 1, 1}, fromFile});
    renderer_->EndFrame();
    Image img = renderer_->ReadPixels();
    // Each texel covers 100 x 100 pixels. The samples sit 10 pixels from the quad's edges, away
    // from the middle where filtering may blend neighbouring texels.
    EXPECT_EQ(PixelAt(img, 10, 10), glm::vec3(255, 0, 0)) << "top-left texel at the top-left";
    EXPECT_EQ(PixelAt(img, 190, 10), glm::vec3(0, 255, 0));
    EXPECT_EQ(PixelAt(img, 10, 190), glm::vec3(0, 0, 255));

    // Bytes that are no image and a file that does not exist must both give null, each with its
    // own message, and the missing file is named in it.
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Texture::FromEncoded(junk, sizeof(junk), &error), nullptr);
    EXPECT_NE(error.find("cannot decode image"), std::string::npos) << error;
    EXPECT_EQ(Texture::FromFile((dir / "none.png").string(), &error), nullptr);
    EXPECT_NE(error.find("none.png"), std::string::npos) << error;
}

// Measuring is checked by ratios, so no font metrics are written down: a second equal line doubles
// the height and leaves the width, twice the size doubles the width, and an empty text has no
// width.
TEST_F(RendererGl, TextIsMeasuredAndAligned) {
    glm::vec2 one = renderer_->MeasureText("Hello", 24.0f);
    glm::vec2 two = renderer_->MeasureText("Hello\nHello", 24.0f);
    glm::vec2 big = renderer_->MeasureText("Hello", 48.0f);
    glm::vec2 longer = renderer_->MeasureText("Hello there", 24.0f);
    EXPECT_GT(one.x, 30.0f);
    EXPECT_NEAR(two.x, one.x, 0.01f);
    EXPECT_NEAR(two.y, 2.0f * one.y, 0.01f);
    EXPECT_NEAR(big.x, 2.0f * one.x, 0.5f);
    EXPECT_GT(longer.x, one.x);
    EXPECT_EQ(renderer_->MeasureText("", 24.0f).x, 0.0f);

    struct Case {
        TextAlign align;
        int expectLeft, expectRight;  // lit pixels expected in the left / right third
    };
    // Each third is 160 pixels wide, and the short word fits in one. Left and right alignment must
    // light only the outer third on their side, and centring must light neither.
    for (const Case& c :
         {Case{TextAlign::Left, 1, 0}, Case{TextAlign::Right, 0, 1}, Case{TextAlign::Center, 0, 0}}) {
        FrameSettings f;
        f.clearColor = {0, 0, 0, 1};
        renderer_->BeginFrame(f);
        renderer_->DrawUiText(
            {"Mid", {0, 0, float(kW), float(kH)}, 40.0f, {1, 1, 1, 1}, c.align, VerticalAlign::Middle});
        renderer_->EndFrame();
        Image img = renderer_->ReadPixels();
        float left = Stats(img, 0, 0, kW / 3, kH).mean.r, mid = Stats(img, kW / 3, 0, 2 * kW / 3, kH).mean.r;
        float right = Stats(img, 2 * kW / 3, 0, kW, kH).mean.r;
        // The mean runs over 160 x 270 pixels, so about 85 fully lit ones are needed to pass 0.5.
        // A few stray pixels do not count as text.
        EXPECT_EQ(left > 0.5f, c.expectLeft == 1) << static_cast<int>(c.align);
        EXPECT_EQ(right > 0.5f, c.expectRight == 1) << static_cast<int>(c.align);
        if (c.align == TextAlign::Center) {
            EXPECT_GT(mid, 0.5f);
        }
        EXPECT_LT(Stats(img, 0, 0, kW, kH / 3).mean.r, 0.5f) << "vertically centred";
    }
}

// Typographic apostrophes and quotes have glyphs of their own, not the question mark that stands in
// for what the font was not baked with.
TEST_F(RendererGl, TypographicPunctuationHasItsOwnGlyphs) {
    // The width of the question mark serves as the sign of a replaced glyph: a mark that measures
    // the same counts as not baked, and the sign checked last must measure exactly that.
    const float question = renderer_->MeasureText("?", 24.0f).x;
    for (const char* mark : {"\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x94", "\xE2\x80\xA6"}) {
        const float width = renderer_->MeasureText(mark, 24.0f).x;
        EXPECT_GT(width, 0.0f) << mark;
        EXPECT_NE(width, question) << mark;
    }
    EXPECT_EQ(renderer_->MeasureText("\xE2\x82\xAC", 24.0f).x, question) << "a sign outside the baked ranges";
}

TEST_F(RendererGl, BillboardsFaceTheCameraAndSortByOrder) {
    FrameSettings f;
    f.clearColor = {0, 0, 0, 1};
    f.viewPosition = {0, 0, -10};
    f.viewRotation =
        glm::angleAxis(glm::radians(30.0f), glm::vec3{0, 1, 0});  // any heading: it still faces us
    // A point 8 units along the camera's heading, so it projects to the middle of the picture
    // whatever the heading is.
    glm::vec3 ahead = f.viewPosition + f.viewRotation * glm::vec3{0, 0, 8};
    glm::vec2 c = Project(f, ahead);
    for (int redOnTop = 0; redOnTop < 2; ++redOnTop) {
        renderer_->BeginFrame(f);
        Billboard red, blue;
        red.position = blue.position = ahead;
        red.color = {1, 0, 0, 1};
        blue.color = {0, 0, 1, 1};
        // Both quads share one position, and red is submitted first in both passes. Red on top in
        // the second pass can therefore come only from its higher sorting order, not from the
        // order of the calls.
        red.sortingOrder = redOnTop ? 2 : 1;
        blue.sortingOrder = redOnTop ? 1 : 2;
        renderer_->SubmitBillboard(red);
        renderer_->SubmitBillboard(blue);
        renderer_->EndFrame();
        Image img = renderer_->ReadPixels();
        glm::vec3 px = PixelAt(img, int(c.x), int(c.y));
        EXPECT_EQ(px, redOnTop ? glm::vec3(255, 0, 0) : glm::vec3(0, 0, 255));
        // A 1x1 quad 8 units away spans a symmetric patch around its centre.
        float halfPixels = 0.5f / (8.0f * std::tan(glm::radians(30.0f))) * kH / 2.0f;
        // Half a unit at depth 8 spans 0.5 / (8 * 0.577) * 135, about 14.6 pixels. Points 11.7
        // pixels to either side must be covered, and one 19 pixels away must be background. A quad
        // that kept its world orientation would look narrower than this.
        EXPECT_NE(PixelAt(img, int(c.x - halfPixels * 0.8f), int(c.y)), glm::vec3(0));
        EXPECT_NE(PixelAt(img, int(c.x + halfPixels * 0.8f), int(c.y)), glm::vec3(0));
        EXPECT_EQ(PixelAt(img, int(c.x + halfPixels * 1.3f), int(c.y)), glm::vec3(0));
    }
    renderer_->BeginFrame(f);
    renderer_->SubmitWorldText({"+25", ahead, 1.0f, {1, 1, 0, 1}});
    renderer_->EndFrame();
    // World text is checked only for being there: a mean red above 10 needs roughly 4 percent of
    // the 80 x 40 box lit.
    EXPECT_GT(
        Stats(renderer_->ReadPixels(), int(c.x) - 40, int(c.y) - 20, int(c.x) + 40, int(c.y) + 20).mean.r,
        10.0f);
}

TEST_F(RendererGl, LinesLieOverTheSceneForTheirFrameOnly) {
    FrameSettings f;
    f.clearColor = {0, 0, 0, 1};
    f.viewPosition = {0, 0, -10};
    const std::shared_ptr<GpuMesh> wall = Make("rock", {{"size", 3.0}});
    // A horizontal line 10 units ahead, behind a rock 5 units ahead: lines take no depth test.
    const glm::vec3 from{-2, 0, 0}, to{2, 0, 0};
    // The same scene with or without the line. Drawing without it before and after the frame that
    // has it shows both what the line adds and that it does not linger.
    auto draw = [&](bool withLine) {
        renderer_->BeginFrame(f);
        Material grey;
        grey.color = {0.3f, 0.3f, 0.3f, 1};
        grey.unlit = true;
        renderer_->Submit(*wall, Place({0, 0, -5}), grey);
        if (withLine) renderer_->SubmitLine(from, to, {0, 1, 0, 1});
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    const Image without = draw(false);
    const Image with = draw(true);
    const glm::vec2 a = Project(f, from), b = Project(f, to);
    const int y = static_cast<int>(std::lround(a.y));
    int green = 0;
    // The ends project to about x 193 and 287. Two pixels are left out at each end, where rounding
    // decides whether the line still covers them.
    for (int x = static_cast<int>(a.x) + 2; x < static_cast<int>(b.x) - 2; ++x) {
        // Rounding may put a thin line one row higher or lower than computed, so the brightest
        // value of three neighbouring rows is taken.
        const glm::vec3 px =
            glm::max(PixelAt(with, x, y), glm::max(PixelAt(with, x, y - 1), PixelAt(with, x, y + 1)));
        green += px.g > 200 && px.r < 60 && px.b < 60 ? 1 : 0;
    }
    EXPECT_GT(green, static_cast<int>((b.x - a.x) * 0.9f)) << "along the whole line, the rock in front too";
    // The three rows on either side of the line are left out for its thickness and rounding.
    EXPECT_LT(ChangedFraction(without, with, 0, 0, kW, y - 3), 0.001f) << "nothing above it";
    EXPECT_LT(ChangedFraction(without, with, 0, y + 3, kW, kH), 0.001f) << "nor below";
    EXPECT_LT(ChangedFraction(without, draw(false), 0, 0, kW, kH), 0.001f) << "and gone the next frame";
}

TEST_F(RendererGl, MirroredSurfaceIsSeenFromBelowAndTailBendMovesOnlyTheTail) {
    auto plane = Make("quad", {{"size", 50}, {"plane", "xz"}});
    FrameSettings below;
    below.clearColor = {0, 0, 0, 1};
    below.viewPosition = {0, -5, 0};
    below.viewRotation = glm::angleAxis(glm::radians(-90.0f), glm::vec3{1, 0, 0});  // looking up
    Material m;
    m.unlit = true;
    // The quad faces up, so from below its back is turned to the camera and the centre must stay
    // black. A y scale of -1 turns the face over, and the unlit white quad must then fill the
    // centre. This needs the renderer to take the mirrored matrix into account when it leaves out
    // back faces.
    for (float sy : {1.0f, -1.0f}) {
        renderer_->BeginFrame(below);
        renderer_->Submit(*plane, Place({0, 0, 0}, {1, sy, 1}), m);
        renderer_->EndFrame();
        glm::vec3 centre = PixelAt(renderer_->ReadPixels(), kW / 2, kH / 2);
        EXPECT_EQ(centre == glm::vec3(255), sy < 0) << "y scale " << sy;
    }

    auto dolphin = Make("dolphin", {{"length", 2}});
    FrameSettings top;
    top.clearColor = {0, 0, 0, 1};
    top.viewPosition = {0, 3, 0};
    top.viewRotation =
        glm::angleAxis(glm::radians(90.0f), glm::vec3{1, 0, 0});  // looking down, +z up the screen
    // Draws the dolphin from above with a given bend; the amplitude is the only thing that differs
    // between the two pictures.
    auto draw = [&](float amplitude) {
        Material mat;
        mat.bend.amplitude = amplitude;
        mat.bend.phaseDegrees = 90.0f;
        renderer_->BeginFrame(top);
        renderer_->Submit(*dolphin, glm::mat4(1.0f), mat);
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    Image straight = draw(0.0f), bent = draw(0.4f);
    // The dolphin is 2 long, so these points lie near its front and back ends, at about rows 80
    // and 205. The box at the head must stay almost unchanged while the one at the tail must
    // differ clearly.
    glm::vec2 head = Project(top, {0, 0, 0.7f}), tail = Project(top, {0, 0, -0.9f});
    EXPECT_LT(MeanDifference(straight, bent, int(head.x) - 20, int(head.y) - 10, int(head.x) + 20,
                             int(head.y) + 10),
              1.0f);
    EXPECT_GT(MeanDifference(straight, bent, int(tail.x) - 40, int(tail.y) - 15, int(tail.x) + 40,
                             int(tail.y) + 15),
              5.0f);
}

// The sea's surface turned over (y scale -1, as under water) is drawn from below with its waves,
// single-sided as the level draws it, and takes the sunlight through it; the right way up it
// faces away from a viewer below and is left out.
TEST_F(RendererGl, MirroredWaterIsSeenFromBelowLitThroughByTheSun) {
    auto water = Make("water", {{"size", 200}, {"resolution", 40}});
    FrameSettings below;
    below.clearColor = {0, 0, 0, 1};
    below.viewPosition = {0, -6, 0};
    below.viewRotation = glm::angleAxis(glm::radians(-70.0f), glm::vec3{1, 0, 0});  // up and ahead
    // The sun shines straight down, so seen from below it stands behind the surface, and only
    // light passing through can brighten the side in view.
    below.lightDirection = {0, -1, 0};
    below.lightColor = {1, 1, 1};
    below.ambientColor = {0.15f, 0.15f, 0.15f};
    below.time = 2.0f;
    Material m;
    m.water = true;
    m.transparent = true;
    // Returns the mean colour of the middle ninth of the picture, which evens out the waves.
    auto look = [&](float sy) {
        renderer_->BeginFrame(below);
        renderer_->Submit(*water, Place({0, 0, 0}, {1, sy, 1}), m);
        renderer_->EndFrame();
        return Stats(renderer_->ReadPixels(), kW / 3, kH / 3, kW * 2 / 3, kH * 2 / 3).mean;
    };
    EXPECT_LT(look(1.0f).b, 1.0f) << "the right way up, its back is not drawn";
    // The water's own colour (0.12, 0.42, 0.58, alpha 0.8) in full sunlight over black, where by
    // ambient light alone it would stay near (4, 13, 18).
    const glm::vec3 lit = look(-1.0f);
    // Full sunlight alone gives a green of 0.42 * 255 * 0.8, about 86, against 13 from ambient
    // light. The limit of 60 lies between, so it fails if the sun does not come through.
    EXPECT_GT(lit.g, 60.0f) << lit.r << "," << lit.g << "," << lit.b;
    EXPECT_GT(lit.b, lit.r) << "still the water's colour";
}

// Copies of one mesh under one material share a draw call and keep their own colours and places;
// what lies outside the view is counted and not drawn.
TEST_F(RendererGl, CopiesOfAMeshShareADrawAndWhatIsOutOfViewIsLeftOut) {
    auto cube = Make("rock");
    FrameSettings f;
    f.clearColor = {0, 0, 0, 1};
    f.ambientColor = {1, 1, 1};
    f.lightColor = {0, 0, 0};
    const glm::vec4 colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const glm::vec3 places[3] = {{-3, 0, 10}, {0, 0, 10}, {3, 0, 10}};
    // The three copies in view are the same in both frames. The option adds five more behind the
    // camera, at z -10, -13 and so on to -22.
    auto frame = [&](bool behind) {
        renderer_->BeginFrame(f);
        for (int i = 0; i < 3; ++i) {
            Material m;
            m.color = colours[i];
            m.unlit = true;
            renderer_->Submit(*cube, Place(places[i]), m);
        }
        if (behind) {
            Material m;
            m.unlit = true;
            for (int i = 0; i < 5; ++i)
                renderer_->Submit(*cube, Place({0, 0, -10.0f - 3.0f * static_cast<float>(i)}), m);
        }
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    Image three = frame(false);
    // The colours differ from copy to copy, yet one call must draw all three, so a different
    // colour alone must not split the batch.
    EXPECT_EQ(renderer_->Stats().drawCalls, 1);
    EXPECT_EQ(renderer_->Stats().culled, 0);
    for (int i = 0; i < 3; ++i) {
        const glm::vec2 at = Project(f, places[i]);
        // The rock's own grey times the copy's colour: only that copy's channel is lit.
        const glm::vec3 seen = PixelAt(three, static_cast<int>(at.x), static_cast<int>(at.y));
        // A colour taken from the wrong copy would light the wrong channel here, which the count
        // of draw calls alone would not reveal.
        for (int c = 0; c < 3; ++c) {
            if (c == i)
                EXPECT_GT(seen[c], 60.0f) << "copy " << i << ", channel " << c;
            else
                EXPECT_LT(seen[c], 10.0f) << "copy " << i << ", channel " << c;
        }
    }
    Image withBehind = frame(true);
    EXPECT_EQ(renderer_->Stats().culled, 5);
    EXPECT_EQ(renderer_->Stats().drawCalls, 1);
    // The whole buffer is compared, alpha included: copies out of view must leave no trace in the
    // picture and, by the counters above, add no draw.
    EXPECT_EQ(withBehind.rgba, three.rgba);
}

// A box that only its tail beat or the waves carry into view is still drawn.
TEST_F(RendererGl, MovementBeyondTheRestingBoundsKeepsAMeshInView) {
    auto fish = Make("fish");
    FrameSettings f;
    const glm::vec3 min = fish->BoundsMin(), max = fish->BoundsMax();
    // Just past the top edge of the view: the resting box ends a hair above it, even at its far end.
    const float top = (10.0f + max.z) * std::tan(glm::radians(f.fovDegrees * 0.5f));
    // The view's upper edge rises with distance, so it is taken at the far end of the fish, where
    // it is highest. With the bottom of the resting box 0.05 above that, the box is outside along
    // its whole length.
    const glm::vec3 at{0, top - min.y + 0.05f, 10};
    Material still;
    renderer_->BeginFrame(f);
    renderer_->Submit(*fish, Place(at), still);
    renderer_->EndFrame();
    EXPECT_EQ(renderer_->Stats().culled, 1);
    Material beating;
    // The beat swings along y by four times the fish's height, far more than the 0.05 gap. Culling
    // has to widen the box by that movement, or a tail swinging into view would vanish.
    beating.bend = {90.0f, (max.y - min.y) * 4.0f, {0, 1, 0}};
    renderer_->BeginFrame(f);
    renderer_->Submit(*fish, Place(at), beating);
    renderer_->EndFrame();
    EXPECT_EQ(renderer_->Stats().culled, 0);
}

// Laid-out texts are reused: the same text in two places draws the same glyphs shifted, and a
// changed text or size is laid out anew.
TEST_F(RendererGl, TextsKeepTheirLayoutUntilTheyChange) {
    FrameSettings f;
    f.clearColor = {0, 0, 0, 1};
    auto frame = [&](const char* text, float size, float x) {
        renderer_->BeginFrame(f);
        UiText t;
        t.text = text;
        t.size = size;
        t.rect = {x, 20, 200, 60};
        renderer_->DrawUiText(t);
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    const Image at20 = frame("12", 40, 20), at120 = frame("12", 40, 120);
    // The compared area is the whole text rectangle, x 20 to 220 and y 20 to 80. The shift is a
    // whole 100 pixels, so glyph edges fall on the pixels in the same way and every one must
    // match.
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 220; ++x)
            ASSERT_EQ(PixelAt(at20, x, y), PixelAt(at120, x + 100, y)) << "at " << x << "," << y;
    // Both frames use the same place as the first and change only the text or only the size. A
    // layout wrongly reused would give a difference of exactly zero.
    EXPECT_GT(MeanDifference(at20, frame("13", 40, 20), 20, 20, 220, 80), 0.001f);
    EXPECT_GT(MeanDifference(at20, frame("12", 20, 20), 20, 20, 220, 80), 0.001f);
}

TEST_F(RendererGl, IconAtlasGivesATextureOfItsPicture) {
    std::string error;
    auto atlas = IconAtlas::Load(IconAtlas::DefaultDirectory(), &error);
    ASSERT_NE(atlas, nullptr) << error;
    auto tex = atlas->GetTexture(&error);
    ASSERT_NE(tex, nullptr) << error;
    EXPECT_EQ(tex->Width(), atlas->Picture().width);
    // Asking again must return the same object and not a second upload of the picture.
    EXPECT_EQ(atlas->GetTexture().get(), tex.get()) << "made once";
}

// The ground and the sea are drawn part by part: seen from off the shore, their parts behind the
// camera and beside the view cost nothing, and the picture is the one the whole mesh gives. Parts that do not divide
// the triangles in order are refused.
TEST_F(RendererGl, GroundOutsideTheViewIsLeftOutPartByPart) {
    struct Case {
        const char* generator;
        Json params;
        bool water;
    };
    const Case cases[] = {{"seafloor", Json{{"resolution", 129}}, false}, {"water", Json(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generator);
        std::string error;
        MeshData data = GenerateMesh(c.generator, c.params, &error);
        ASSERT_TRUE(error.empty()) << error;
        auto inParts = GpuMesh::Upload(data, &error);
        ASSERT_NE(inParts, nullptr) << error;
        // The same triangles without their division serve as the reference. The coarser indices go
        // too, since they belong to the parts.
        MeshData whole = data;
        whole.parts.clear();
        whole.coarseIndices.clear();
        auto inOne = GpuMesh::Upload(whole, &error);
        ASSERT_NE(inOne, nullptr) << error;

        // Every part in full detail: the picture is the whole mesh's.
        FrameSettings f = ChaseCamera();
        // Zero turns coarser versions off, so leaving out parts is the only thing that can change
        // the triangle count.
        f.maxCellPerDistance = 0.0f;
        Material m;
        m.water = c.water;
        m.transparent = c.water;
        auto draw = [&](const GpuMesh& mesh) {
            renderer_->BeginFrame(f);
            renderer_->Submit(mesh, Place({0, 0, 0}), m);
            renderer_->EndFrame();
            return renderer_->ReadPixels();
        };
        const Image all = draw(*inOne);
        const DrawStats allStats = renderer_->Stats();
        const Image parted = draw(*inParts);
        const DrawStats partStats = renderer_->Stats();
        EXPECT_EQ(allStats.culledParts, 0);
        EXPECT_GT(partStats.culledParts, 0);
        // Culling a whole mesh and culling single parts are counted apart: the mesh itself is in
        // view, so only its parts may be counted as left out.
        EXPECT_EQ(partStats.culled, 0);
        EXPECT_LT(partStats.triangles, allStats.triangles);
        EXPECT_EQ(parted.rgba, all.rgba);

        MeshData gap = data;
        // Moving the second part on by one triangle leaves a triangle that belongs to no part, and
        // the upload must refuse it.
        gap.parts[1].firstIndex += 3;
        EXPECT_EQ(GpuMesh::Upload(gap, &error), nullptr);
        EXPECT_NE(error.find("parts"), std::string::npos) << error;
        if (c.water) continue;
        ASSERT_FALSE(data.parts[0].coarser.empty());
        MeshData beyond = data;
        // One triangle more than the whole list of coarser indices holds, so the range runs past
        // its end even when it starts at 0.
        beyond.parts[0].coarser[0].indexCount = static_cast<uint32_t>(data.coarseIndices.size()) + 3;
        EXPECT_EQ(GpuMesh::Upload(beyond, &error), nullptr);
        EXPECT_NE(error.find("coarser"), std::string::npos) << error;
    }
}

// Far from the camera the ground is drawn coarser: from high over the sea, looking across the
// sea floor to the island against a magenta background, the far parts come in their coarser
// versions with fewer triangles, the near ground is pixel for pixel the full-detail picture, and
// no ground pixel of the full-detail picture (away from its silhouette) shows the background:
// there is no crack where parts of different detail meet.
TEST_F(RendererGl, FarGroundIsCoarserWithoutCracksAndTheNearGroundUnchanged) {
    std::string error;
    const Json params{{"resolution", 257}};
    // Both meshes take the same parameters, so they come from the same heightfield and meet along
    // its split line, which is one of the places where a crack could open.
    auto land = Make("terrain", params), floor = Make("seafloor", params);
    ASSERT_TRUE(land && floor);
    FrameSettings f;
    f.viewPosition = {0.0f, 120.0f, -380.0f};
    f.viewRotation = glm::angleAxis(glm::radians(30.0f), glm::vec3{1, 0, 0});
    // Neither sky nor water is drawn, so a hole in the ground shows this exact colour and can be
    // found by comparing pixels.
    f.clearColor = {1, 0, 1, 1};
    auto draw = [&](float maxCellPerDistance) {
        // The limit is a cell's width over its distance, and zero asks for full detail. At 1/48 a
        // doubled cell of 6.25 is allowed from 6.25 * 48 = 300 units on, and one of 12.5 from 600.
        f.maxCellPerDistance = maxCellPerDistance;
        renderer_->BeginFrame(f);
        renderer_->Submit(*land, glm::mat4(1.0f), Material{});
        renderer_->Submit(*floor, glm::mat4(1.0f), Material{});
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    const Image full = draw(0.0f);
    const DrawStats fullStats = renderer_->Stats();
    // Cells (3.125 wide) at most 1/48 of their distance wide: full detail within 300 of the
    // camera (the middle of the bottom of the picture), 2 cells to a cell beyond, 4 beyond 600.
    const Image far = draw(1.0f / 48.0f);
    const DrawStats farStats = renderer_->Stats();
    EXPECT_EQ(fullStats.coarseParts, 0);
    EXPECT_GT(farStats.coarseParts, 0);
    EXPECT_LT(farStats.triangles * 2, fullStats.triangles);

    auto background = [](const Image& img, int x, int y) { return PixelAt(img, x, y) == glm::vec3(255, 0, 255); };
    int ground = 0, holes = 0;
    for (int y = 1; y + 1 < kH; ++y) {
        for (int x = 1; x + 1 < kW; ++x) {
            // A pixel is tested only if it and its eight neighbours are ground in the full
            // picture. Along the silhouette a coarser shape may uncover background without any
            // crack.
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = !background(full, x + dx, y + dy);
            if (!inside) continue;
            ++ground;
            holes += background(far, x, y) ? 1 : 0;
        }
    }
    // Guards the check for holes: with little ground in view it would pass without having tested
    // much. More than 64800 pixels have to qualify.
    EXPECT_GT(ground, kW * kH / 2) << "the ground fills most of the picture";
    EXPECT_EQ(holes, 0) << "background showing through the ground";
    // The bottom fifth is 54 rows. Only the middle third of them is compared, because the corners
    // of the picture look at ground farther from the camera.
    const int nearRows = kH / 5;
    EXPECT_EQ(MeanDifference(full, far, kW / 3, kH - nearRows, kW * 2 / 3, kH), 0.0f);
    EXPECT_GT(MeanDifference(full, far, 0, 0, kW, kH - nearRows), 0.0f) << "the far ground is drawn coarser";
}

// A creature is drawn in its coarsest version whose shape differs from the full one by no more
// than FrameSettings::maxMeshErrorPixels where it is nearest the camera: here (2 pixels, a
// 270-pixel-high view, 60 degrees) full detail up to the distance where its first version's error
// covers 2 pixels, that version up to where the second's does, the second beyond.
TEST_F(RendererGl, CreaturesComeCoarserWithDistanceByTheirErrorInPixels) {
    std::string error;
    const MeshData data = GenerateMesh("shark", Json{{"length", 2.5}}, &error);
    ASSERT_EQ(data.levels.size(), 2u) << error;
    auto shark = GpuMesh::Upload(data, &error);
    ASSERT_NE(shark, nullptr) << error;
    FrameSettings f;
    f.maxMeshErrorPixels = 2.0f;
    // The pixels that one unit covers at distance 1: 135 / tan(30 degrees), about 234. At distance
    // d it covers 234 / d.
    const float pixelsPerUnitAtOne = 0.5f * static_cast<float>(kH) / std::tan(glm::radians(f.fovDegrees) * 0.5f);
    const float radius = glm::length(shark->BoundsMax() - shark->BoundsMin()) * 0.5f;
    const glm::vec3 centre = (shark->BoundsMin() + shark->BoundsMax()) * 0.5f;
    // The depth at which a level's error covers exactly 2 pixels. An error of 0.05 does so at 0.05
    // * 234 / 2, about 5.8 units from the nearest point, and the radius is added because depth is
    // measured to the centre of the shape.
    auto from = [&](int level) { return radius + data.levels[static_cast<size_t>(level)].error * pixelsPerUnitAtOne / 2.0f; };
    // The two switching depths must be well apart, so that 1.05 times the first and 0.95 times the
    // second both fall in the band between them.
    ASSERT_GT(from(1), from(0) * 1.3f);
    struct Case {
        float depth;
        int level;
    };
    const int triangles[3] = {static_cast<int>(data.TriangleCount()), static_cast<int>(data.levels[0].indexCount / 3),
                              static_cast<int>(data.levels[1].indexCount / 3)};
    for (const Case& c : {Case{from(0) * 0.9f, 0}, Case{from(0) * 1.05f, 1}, Case{from(1) * 0.95f, 1},
                          Case{from(1) * 1.05f, 2}, Case{from(1) * 3.0f, 2}}) {
        SCOPED_TRACE("at a depth of " + std::to_string(c.depth));
        renderer_->BeginFrame(f);
        // Subtracting the centre puts the middle of the bounding box, not the mesh's origin, at
        // the wanted depth.
        renderer_->Submit(*shark, Place(glm::vec3{0, 0, c.depth} - centre), Material{});
        renderer_->EndFrame();
        EXPECT_EQ(renderer_->Stats().coarseMeshes, c.level > 0 ? 1 : 0);
        EXPECT_EQ(renderer_->Stats().triangles, triangles[c.level]);
    }
    // Scaled up, the same shape strays twice as far: the change comes twice as deep.
    renderer_->BeginFrame(f);
    // Unscaled, the shark was already coarse at this depth. Twice the scale doubles both its
    // radius and its error, which moves the first switch to 2 * from(0), so full detail is due
    // again.
    renderer_->Submit(*shark, Place(glm::vec3{0, 0, from(0) * 1.05f} - centre, glm::vec3{2.0f}), Material{});
    renderer_->EndFrame();
    EXPECT_EQ(renderer_->Stats().coarseMeshes, 0);
}

// Sharks side on across the view from near to far, drawn in full and at the default level of
// detail: the far ones come coarser with fewer triangles, each still covers about the pixels its
// full shape covers, the farthest is still drawn, and the nearest is pixel for pixel the same.
// Copies in one version share a draw.
TEST_F(RendererGl, FarCreaturesAreDrawnCoarserWithTheSameOutline) {
    auto shark = Make("shark");
    ASSERT_TRUE(shark);
    FrameSettings f;
    f.clearColor = {0, 0, 0, 1};
    const float depths[5] = {8, 25, 45, 80, 140};
    // The columns are 96 pixels apart, so each shark can be examined in a strip of its own.
    const float columns[5] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};  // screen x, -1 to 1
    const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
    const float tanHalf = std::tan(glm::radians(f.fovDegrees) * 0.5f);
    auto draw = [&](float maxErrorPixels, bool twice) {
        f.maxMeshErrorPixels = maxErrorPixels;
        renderer_->BeginFrame(f);
        Material m;
        m.unlit = true;
        for (int i = 0; i < 5; ++i) {
            // Multiplying the column by the view's half width at that depth keeps each shark at
            // its place on the screen however far away it is. For 0.4 at depth 80 that is x =
            // 32.8, which projects to pixel 336.
            const glm::vec3 at{columns[i] * depths[i] * tanHalf * aspect, 0.0f, depths[i]};
            // The shark's length runs along z, so a quarter turn about y shows it side on.
            const glm::mat4 model = glm::rotate(Place(at), glm::radians(90.0f), glm::vec3{0, 1, 0});
            renderer_->Submit(*shark, model, m);
            if (twice) renderer_->Submit(*shark, glm::translate(model, glm::vec3{0, 0.5f, 0}), m);
        }
        renderer_->EndFrame();
        return renderer_->ReadPixels();
    };
    const Image full = draw(0.0f, false);
    const DrawStats fullStats = renderer_->Stats();
    const Image coarse = draw(1.0f, false);
    const DrawStats coarseStats = renderer_->Stats();
    EXPECT_EQ(fullStats.coarseMeshes, 0);
    EXPECT_GE(coarseStats.coarseMeshes, 3);
    EXPECT_LT(coarseStats.triangles * 3, fullStats.triangles * 2);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("shark at " + std::to_string(depths[i]));
        const int cx = static_cast<int>((columns[i] * 0.5f + 0.5f) * kW);
        // Counts the lit pixels within 48 columns of the shark's centre. That is half the spacing,
        // so no pixel is counted for two sharks.
        auto covered = [&](const Image& img) {
            int n = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = std::max(0, cx - kW / 10); x < std::min(kW, cx + kW / 10); ++x)
                    n += glm::dot(PixelAt(img, x, y), glm::vec3{1.0f}) > 30.0f ? 1 : 0;
            return n;
        };
        const int own = covered(full), seen = covered(coarse);
        EXPECT_GT(own, 4);
        // The tolerance is 3 pixels plus a tenth: a shark covering 20 pixels may differ by 5. The
        // fixed share is needed for the far ones, where a single pixel is already a large
        // fraction.
        EXPECT_NEAR(seen, own, 3 + own / 10);
        if (i == 0) {
            EXPECT_EQ(MeanDifference(full, coarse, 0, 0, cx + kW / 10, kH), 0.0f);
        }
    }
    draw(1.0f, true);
    // Ten sharks are submitted, and copies at any distance share a draw as long as they use the
    // same version. Three draws also show that full detail and both coarser versions all occur.
    EXPECT_EQ(renderer_->Stats().drawCalls, 3) << "one draw for each version";
}

// Puts SDL events straight into the queue and checks what the window makes of them, in order. Ten
// are pushed and one is dropped as a duplicate, which leaves the nine expected.
TEST_F(RendererGl, RawEventsArriveAsWindowEvents) {
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    push(e);
    // The event is a union, so it is cleared before it is filled as another kind; otherwise values
    // of the last one would remain in it.
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_LEFT;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 50;
    push(e);
    e.button.which = SDL_TOUCH_MOUSEID;  // the copy a touch makes is dropped: the finger event counts
    push(e);
    // SDL gives finger positions as fractions of the window from 0 to 1, and the window has to
    // turn them into pixels like those of the mouse.
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event f{};
        f.type = type;
        f.tfinger.fingerId = id;
        f.tfinger.x = x;
        f.tfinger.y = y;
        push(f);
    };
    // The mouse is pointer 0, so these two fingers become 1 and 2. Lifting the first frees number
    // 1, which the finger with id 72 then receives, although 71 still holds 2.
    finger(SDL_FINGERDOWN, 70, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 71, 0.1f, 0.1f);
    finger(SDL_FINGERUP, 70, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 72, 0.9f, 0.9f);  // takes the lowest free pointer number again
    e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = -32768;
    push(e);
    e = {};
    e.type = SDL_QUIT;
    push(e);

    std::vector<WindowEvent> got;
    window_->PollEvents([&](const WindowEvent& ev) {
        // Resizes and pointer movements can come from the window system itself at any time, so
        // they are left out of the count.
        if (ev.type != WindowEventType::Resize && ev.type != WindowEventType::PointerMove) got.push_back(ev);
    });
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0].type, WindowEventType::KeyDown);
    EXPECT_EQ(got[0].key, "W");
    EXPECT_EQ(got[1].type, WindowEventType::KeyUp);
    EXPECT_EQ(got[1].key, "Left");
    EXPECT_EQ(got[2].type, WindowEventType::PointerDown);
    EXPECT_EQ(got[2].pointer, 0);
    EXPECT_EQ(got[2].button, 1);
    EXPECT_FLOAT_EQ(got[2].x, 100.0f);
    EXPECT_FLOAT_EQ(got[2].y, 50.0f);
    EXPECT_EQ(got[3].pointer, 1);
    EXPECT_FLOAT_EQ(got[3].x, 0.5f * static_cast<float>(window_->Width()));
    EXPECT_FLOAT_EQ(got[3].y, 0.25f * static_cast<float>(window_->Height()));
    EXPECT_EQ(got[4].pointer, 2);
    EXPECT_EQ(got[5].type, WindowEventType::PointerUp);
    EXPECT_EQ(got[5].pointer, 1);
    EXPECT_EQ(got[6].type, WindowEventType::PointerDown);
    EXPECT_EQ(got[6].pointer, 1);
    EXPECT_EQ(got[7].type, WindowEventType::GamepadAxis);
    EXPECT_EQ(got[7].control, "leftx");
    // The raw range is uneven, -32768 to 32767. Dividing by 32767 alone would give -1.00003, which
    // this comparison rejects, so the lowest value has to come out as -1 itself.
    EXPECT_FLOAT_EQ(got[7].value, -1.0f);
    EXPECT_EQ(got[8].type, WindowEventType::Quit);
}

// F11 is the runner's key binding now: the window hands it on and changes nothing by itself.
TEST_F(RendererGl, FullscreenIsSetOnlyWhenAsked) {
    const bool before = window_->IsFullscreen();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    bool seen = false;
    // Other events may arrive in the same poll, so the flag is kept once it is set.
    window_->PollEvents([&](const WindowEvent& ev) { seen = seen || ev.key == "F11"; });
    EXPECT_TRUE(seen) << "the key reaches the handler";
    EXPECT_EQ(window_->IsFullscreen(), before);
    window_->SetFullscreen(!before);
    // Polling without a handler lets the window work through the events that the switch has caused
    // before its state is read.
    window_->PollEvents(nullptr);
    EXPECT_NE(window_->IsFullscreen(), before);
    // The window is shared by the whole suite, so its former state is put back, which also tests
    // the switch in the other direction.
    window_->SetFullscreen(before);
    window_->PollEvents(nullptr);
    EXPECT_EQ(window_->IsFullscreen(), before);
}

}  // namespace
}  // namespace bf::render
