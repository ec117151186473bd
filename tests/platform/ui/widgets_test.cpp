// Sliders, labels on the trace, sprites from the icon atlas, and the camera's projection.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

using Widgets = test::UiFixture;

// One step in a run against a single slider: set goes to SetValue, value is what the slider must
// hold afterwards, and raises says whether the listener hears of it.
struct ClampCase {
    float set;
    float value;
    bool raises;
};

TEST_F(Widgets, SliderValuesStayWithinTheBoundsAndOnlyChangesAreRaised) {
    auto* slider = Element("Slider", root(), {0, 0, 100, 10})->gameObject()->AddComponent<Slider>();
    slider->minValue = 2;
    slider->maxValue = 10;
    std::vector<float> raised;
    slider->onValueChanged.Add([&](float v) { raised.push_back(v); });
    // The slider carries its value from case to case, so the order matters. The second 5 changes
    // nothing; -3 comes up to 2 and 99 down to 10; 10.5 also comes down to 10, which the slider
    // already holds, so the listener stays silent.
    const ClampCase cases[] = {
        {5, 5, true}, {5, 5, false}, {-3, 2, true}, {99, 10, true}, {10.5f, 10, false}};
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.set);
        // Emptied for each case, so the size below counts that case's notifications alone.
        raised.clear();
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.value);
        // Ends the test on a mismatch, so raised[0] is not read from an empty vector.
        ASSERT_EQ(raised.size(), c.raises ? 1u : 0u);
        if (c.raises) {
            EXPECT_FLOAT_EQ(raised[0], c.value);
        }
    }
    // Narrowed bounds clamp what is already there.
    slider->maxValue = 4;
    // The last case left 10. No SetValue follows the new bound, yet the value reads 4, and the
    // normalized value is (4 - 2) / (4 - 2) = 1.
    EXPECT_FLOAT_EQ(slider->value(), 4);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
}

// The slider spans x from 100 to 300 on the canvas and keeps its default bounds, so the expected
// value is (x - 100) / 200, held between 0 and 1.
TEST_F(Widgets, PressingAndDraggingASliderFollowsThePointerAlongIt) {
    RectTransform* rt = Element("Height", root(), {100, 100, 200, 20});
    rt->gameObject()->AddComponent<Image>();
    auto* slider = rt->gameObject()->AddComponent<Slider>();
    RectTransform* fill = Element("Fill", rt->transform(), {0, 0, 0, 0});
    slider->fillRect = fill;
    // Starts away from 0.25, so that the press below has to change the value.
    slider->SetValue(0.5f);

    Input::PointerDown({150, 110});
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.25f);

    // 400 lies past the right end and 0 past the left, so they stop at 1 and 0. The last drag
    // leaves 0.5, which the disabled part below relies on.
    const std::pair<float, float> drags[] = {{250, 0.75f}, {400, 1}, {0, 0}, {200, 0.5f}};
    for (auto [x, value] : drags) {
        SCOPED_TRACE(x);
        Input::PointerMove({x, 300});  // off the slider vertically still drags along it
        Frame();
        EXPECT_FLOAT_EQ(slider->value(), value);
    }
    Input::PointerUp({200, 300});
    Frame();

    // If the slider still took input, the press at 290 would give 0.95 and the move to 120 would
    // give 0.1, so an unchanged 0.5 rules out both.
    slider->interactable = false;
    Input::PointerDown({290, 110});
    Input::PointerMove({120, 110});
    Input::PointerUp({120, 110});
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
}

TEST_F(Widgets, EachChangeOfALabelsTextIsTracedOnce) {
    std::vector<Json> texts;
    // Other kinds of trace line arrive here too and are passed over. The fixture's TearDown
    // removes the listener before the world and its objects are destroyed.
    Trace::SetListener([&](const Json& line) {
        if (line["ev"] == "text") texts.push_back(line);
    });
    auto* label = Element("Gold", root(), {0, 0, 100, 30})->gameObject()->AddComponent<Text>();
    // Five calls make three changes: to "10", to "25" and to the empty text. Each repeat equals
    // what the label already holds and leaves no line.
    for (const char* s : {"10", "10", "25", "", ""})
        label->SetText(s);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]["path"], "Canvas/Gold");
    EXPECT_EQ(texts[0]["text"], "10");
    EXPECT_EQ(texts[1]["text"], "25");
    EXPECT_EQ(texts[2]["text"], "");
    EXPECT_EQ(label->text(), "");
}

// Points asset lookup at a directory of the test's own, so a test has an icon atlas just when it
// calls WriteAtlas.
class Sprites : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        dir = test::FreshDir("sprites");
        // The roots are shared beyond this fixture, so they are kept for TearDown to put back. The
        // reload comes last, so that the atlas is looked up under the new root.
        saved = Assets::Roots();
        Assets::SetRoots({dir});
        SpriteAtlas::Reload();
    }
    void TearDown() override {
        // The roots go back before the reload; the other way round, the atlas could be read again
        // from this test's directory.
        Assets::SetRoots(saved);
        SpriteAtlas::Reload();
        UiFixture::TearDown();
    }
    void WriteAtlas(const std::string& text) {
        // The text is written as given, so it may describe a broken atlas. The unnamed stream
        // closes at the end of its statement, which completes the file. Call this before the first
        // LoadImage, since nothing here reloads the atlas.
        std::filesystem::create_directories(dir / "ui");
        std::ofstream(dir / "ui" / "icons.json") << text;
    }
    // Loads one Image with the given sprite value; the error when refused.
    std::string LoadImage(const Json& sprite, Image** out) {
        // Without this a second load would leave two objects called Hud, and the lookup below
        // could find the old one. An Image pointer from an earlier call is dead from here on.
        if (GameObject* old = w.Find("Hud")) w.DestroyImmediate(old);
        Json scene = Json::parse(R"({"objects": [{"name": "Hud", "components": [{"type": "Canvas"}],
            "children": [{"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]})");
        // The indices follow the literal above: the first object, its only child, and that child's
        // second component, the Image.
        scene["objects"][0]["children"][0]["components"][1]["sprite"] = sprite;
        std::string error;
        auto staged = StageSceneJson(w, scene, "scenes/icons.json", &error);
        // A refused scene is not committed, and *out keeps whatever it held.
        if (!staged) return error;
        CommitStaged(w, *staged);
        *out = w.Find("Hud/Icon")->GetComponent<Image>();
        return "";
    }
    std::filesystem::path dir;
    std::vector<std::filesystem::path> saved;
};

TEST_F(Sprites, SpritesAreFoundByNameInTheIconAtlas) {
    WriteAtlas(R"({"width": 256, "height": 128, "image": "icons.png",
                   "icons": {"heart": {"x": 64, "y": 0, "w": 32, "h": 30}}})");
    Image* image = nullptr;
    ASSERT_EQ(LoadImage("heart", &image), "");
    EXPECT_EQ(image->sprite.name, "heart");
    EXPECT_EQ(image->sprite.texture, "icons.png");
    EXPECT_EQ(image->sprite.rect, (Rect{64, 0, 32, 30}));
    EXPECT_EQ(image->sprite.textureSize, Vector2(256, 128));
    EXPECT_EQ(DumpComponent(image)["sprite"], "heart");

    // With a usable atlas an unknown name is an error, whereas with no atlas at all the name is
    // kept. The message must carry both the misspelt sprite and the path of the object using it.
    std::string error = LoadImage("hart", &image);
    EXPECT_NE(error.find("sprite \"hart\" is not in the icon atlas"), std::string::npos) << error;
    EXPECT_NE(error.find("Hud/Icon"), std::string::npos) << error;
}

// The name becomes part of the test's name, so it must stay alphanumeric and unique. The heart
// text is spliced into the JSON unescaped.
struct BrokenAtlas {
    const char* name;
    const char* heart;  // the keys of the icon "heart" in a 256 x 128 atlas
    const char* says;
};

class BrokenAtlases : public Sprites, public ::testing::WithParamInterface<BrokenAtlas> {};

TEST_P(BrokenAtlases, AreAnErrorNamingTheSpriteTheFileAndTheEntry) {
    WriteAtlas(std::string(R"({"width": 256, "height": 128, "image": "icons.png", "icons": {"heart": {)") +
               GetParam().heart + "}}}");
    Image* image = nullptr;
    std::string error = LoadImage("heart", &image);
    EXPECT_NE(error.find("sprite \"heart\": the icon atlas cannot be used: " + (dir / "ui" / "icons.json").string() +
                         ": icons.heart"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// The width 4294967300 is 2^32 + 4, which would pass as 4 if cut to 32 bits. The right edge
// 2147483647 + 2 does not fit a 32-bit int, so that sum needs a wider type to be compared with
// 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenAtlases,
    ::testing::Values(
        BrokenAtlas{"SidesMissing", R"("x": 1)", "icons.heart.y: missing"},
        BrokenAtlas{"WidthWrapsPast32Bits", R"("x": 0, "y": 0, "w": 4294967300, "h": 30)",
                    "icons.heart.w: expected a whole number from 1 to 2147483647"},
        BrokenAtlas{"RightEdgePastTheLargestInt", R"("x": 2147483647, "y": 0, "w": 2, "h": 30)",
                    "reaches past the picture (256 x 128)"},
        BrokenAtlas{"AFraction", R"("x": 0.5, "y": 0, "w": 32, "h": 30)", "icons.heart.x: expected a whole number"}),
    [](const ::testing::TestParamInfo<BrokenAtlas>& tc) { return std::string(tc.param.name); });

TEST_F(Sprites, WithoutAnyAtlasNamesAreKeptAfterOneWarning) {
    std::vector<std::string> warnings;
    Trace::SetListener([&](const Json& line) {
        if (line["ev"] == "log" && line["level"] == "warning") warnings.push_back(line["msg"]);
    });
    Image* image = nullptr;
    ASSERT_EQ(LoadImage("heart", &image), "");
    EXPECT_EQ(image->sprite.name, "heart");
    EXPECT_TRUE(image->sprite.texture.empty());
    // Another name on a second load must add no warning: the count of one below covers both loads.
    ASSERT_EQ(LoadImage("coin", &image), "");
    EXPECT_EQ(image->sprite.name, "coin");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("ui/icons.json"), std::string::npos) << warnings[0];
}

// The expected screen value holds pixels from the bottom-left corner in x and y, and the distance
// ahead of the camera in z.
struct ProjectionCase {
    Vector3 cameraAt, cameraEuler, point;
    Vector3 screen;
};

TEST_F(Widgets, TheCameraProjectsAheadToTheCentreAndRightToTheRight) {
    auto* cam = w.CreateObject("Cam")->AddComponent<Camera>();
    cam->fieldOfView = 90;
    // With a 90 degree vertical view the screen's half height spans as far as the depth.
    const ProjectionCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {640, 360, 10}},
        {{5, 2, -3}, {0, 90, 0}, {15, 2, -3}, {640, 360, 10}},  // turned to look along +x
        {{0, 0, 0}, {0, 0, 0}, {0, 10, 10}, {640, 720, 10}},
        {{0, 0, 0}, {0, 0, 0}, {10, 0, 10}, {640 + 360, 360, 10}},
        {{0, 0, 0}, {0, 90, 0}, {10, 0, -10}, {640 + 360, 360, 10}},  // looking along +x, -z is to its right
    };
    // At depth 10, 10 units cover 360 pixels, in width as in height. A point 10 to the right
    // therefore lands at 640 + 360 = 1000, short of the edge at 1280. In the second case the depth
    // is 15 - 5 = 10.
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z);
        cam->transform()->localPosition = c.cameraAt;
        cam->transform()->SetLocalEulerAngles(c.cameraEuler);
        Vector3 s = cam->WorldToScreenPoint(c.point);
        EXPECT_NEAR(s.x, c.screen.x, 1e-3);
        EXPECT_NEAR(s.y, c.screen.y, 1e-3);
        EXPECT_NEAR(s.z, c.screen.z, 1e-4);
    }
}

TEST_F(Widgets, TheMainCameraIsTheTaggedOneOrElseTheFirst) {
    EXPECT_EQ(Camera::main(), nullptr);
    auto* first = w.CreateObject("First")->AddComponent<Camera>();
    auto* tagged = w.CreateObject("Tagged")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    tagged->gameObject()->tag = "MainCamera";
    EXPECT_EQ(Camera::main(), tagged);
    // A disabled camera loses its claim even with the tag, and the role falls back to the first.
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    // Switched back on later, it is still found by creation order, not by when it came back.
    first->gameObject()->SetActive(false);
    // With the tag gone only order decides. This camera comes back on before the first one does,
    // so a list kept by time of enabling would put it ahead.
    tagged->gameObject()->tag = "Untagged";
    tagged->SetEnabled(true);
    first->gameObject()->SetActive(true);
    EXPECT_EQ(Camera::main(), first);
    w.DestroyImmediate(first->gameObject());
    EXPECT_EQ(Camera::main(), tagged);
    w.DestroyImmediate(tagged->gameObject());
    EXPECT_EQ(Camera::main(), nullptr);
}

// A camera drawing into the top-right quarter of the screen maps its view into that quarter, and
// a parallel projection spans twice its size in height whatever the depth.
TEST_F(Widgets, ACameraProjectsIntoItsRectangleInPerspectiveOrInParallel) {
    auto* cam = w.CreateObject("Cam")->AddComponent<Camera>();
    cam->fieldOfView = 90;
    // The rectangle is in fractions of the screen: half of 1280x720, starting at (640, 360), which
    // keeps the 16:9 shape.
    cam->rect = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(cam->aspect(), 16.0f / 9.0f);
    EXPECT_EQ(cam->pixelRect(), (Rect{640, 360, 640, 360}));
    // The middle of that quarter is 640 + 320 = 960 across and 360 + 180 = 540 up.
    Vector3 s = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(s.x, 960, 1e-3);
    EXPECT_NEAR(s.y, 540, 1e-3);
    s = cam->WorldToScreenPoint({0, 10, 10});
    EXPECT_NEAR(s.y, 720, 1e-3) << "the top of the view is the top of the rectangle";

    cam->orthographic = true;
    // The size is half the view's height, so 40 units fill 360 pixels, 9 to the unit. The half
    // width of 20 * 16 / 9 units then covers 320 pixels, and 960 + 320 = 1280.
    cam->orthographicSize = 20;
    for (float depth : {5.0f, 500.0f}) {
        s = cam->WorldToScreenPoint({0, -20, depth});
        EXPECT_NEAR(s.y, 360, 1e-3) << "the bottom of the rectangle at depth " << depth;
        s = cam->WorldToScreenPoint({20 * 16.0f / 9.0f, 0, depth});
        EXPECT_NEAR(s.x, 1280, 1e-2) << "the right edge at depth " << depth;
        EXPECT_NEAR(s.z, depth, 1e-3);
    }
    // A tall narrow rectangle changes the shape, not the height.
    cam->rect = {0, 0, 0.25f, 1};
    EXPECT_FLOAT_EQ(cam->aspect(), 320.0f / 720.0f);
    // Now 40 units fill 720 pixels, 18 to the unit. The half width is about 8.89 units or 160
    // pixels, which reaches from the centre at 160 to the edge at 320.
    s = cam->WorldToScreenPoint({20 * 320.0f / 720.0f, 20, 1});
    EXPECT_NEAR(s.x, 320, 1e-2);
    EXPECT_NEAR(s.y, 720, 1e-3);
    cam->rect = {0, 0, 0, 0};
    EXPECT_FLOAT_EQ(cam->aspect(), 16.0f / 9.0f) << "a rectangle without area keeps a finite shape";
}

// The main camera draws first whatever its depth; the others follow by depth, then creation.
TEST_F(Widgets, CamerasAreDrawnMainFirstThenByDepth) {
    std::vector<Camera*> order;
    Camera::AllCameras(order);
    EXPECT_TRUE(order.empty());
    auto* late = w.CreateObject("Late")->AddComponent<Camera>();
    late->depth = 5;
    auto* main = w.CreateObject("Main")->AddComponent<Camera>();
    main->gameObject()->tag = "MainCamera";
    main->depth = 9;
    auto* earlyB = w.CreateObject("EarlyB")->AddComponent<Camera>();
    earlyB->depth = -1;
    // Same depth as EarlyB but created after it, so creation breaks the tie; the names run the
    // other way on purpose of the check.
    auto* earlyA = w.CreateObject("EarlyA")->AddComponent<Camera>();
    earlyA->depth = -1;
    auto* off = w.CreateObject("Off")->AddComponent<Camera>();
    off->gameObject()->SetActive(false);
    // The vector is reused between calls and must match exactly, so a call has to replace its
    // contents, not add to them. The inactive camera is left out.
    Camera::AllCameras(order);
    EXPECT_EQ(order, (std::vector<Camera*>{main, earlyB, earlyA, late}));
    EXPECT_EQ(Camera::main(), main) << "the other cameras leave the main camera as it was";
    // Late now leads although its depth of 5 is the largest, because it was created first.
    main->SetEnabled(false);
    Camera::AllCameras(order);
    EXPECT_EQ(order, (std::vector<Camera*>{late, earlyB, earlyA})) << "without a tag, the first created leads";
}

TEST_F(Widgets, ACameraOfAnotherWorldIsNotTheMainCamera) {
    World other;
    // This camera exists before any in the current world, so a lookup across worlds would return
    // it.
    other.CreateObject("Elsewhere")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    auto* here = w.CreateObject("Here")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), here);
}

}  // namespace
}  // namespace bf
