// Anchored rectangles in reference pixels, screen scaling, and moves that keep the place on screen.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

void ExpectRect(const Rect& got, const Rect& want, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.width, want.width, tolerance);
    EXPECT_NEAR(got.height, want.height, tolerance);
}

// The settings of one element and, in `world`, the rectangle they must give in reference pixels,
// with x and y at its lower left corner. Tests that pass their own expectation leave `world`
// empty.
struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, scale;
    Rect world;
};

// The parent is 1280 by 720. Centred: the anchor is at (640, 360), less half of 100 by 50 gives
// (590, 335). Stretched: the anchors span the parent and a sizeDelta of -20 leaves 1260 by 700.
// Bottom bar: the anchors span 1280 across and nothing upwards, so the size is 1280 - 100 by 0 +
// 50, and half of 1180 left of 640 is 50.
const RectCase kRectCases[] = {
    {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {1, 1}, {590, 335, 100, 50}},
    {"stretched with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}, {1, 1}, {10, 10, 1260, 700}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 100}, {1, 1}, {1170, 610, 100, 100}},
    {"scaled about its pivot",
     {.5f, .5f},
     {.5f, .5f},
     {.5f, .5f},
     {0, 0},
     {100, 100},
     {2, 2},
     {540, 260, 200, 200}},
    {"bottom bar", {0, 0}, {1, 0}, {.5f, 0}, {0, 10}, {-100, 50}, {1, 1}, {50, 10, 1180, 50}},
};

class Layout : public test::UiFixture {
protected:
    // The scale belongs to the Transform and not to the RectTransform, so it is set apart from the
    // other fields.
    RectTransform* Make(const RectCase& c, Transform* parent) {
        GameObject* go = w.CreateObject(c.what, parent);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.anchoredPosition;
        rt->sizeDelta = c.sizeDelta;
        go->transform()->localScale = {c.scale.x, c.scale.y, 1};
        return rt;
    }
};

TEST_F(Layout, WorldRectanglesFollowAnchorsPivotAndScaleOnEveryScreenSize) {
    // All three sizes have the shape of the 1280 by 720 reference, so the expected rectangles are
    // the same on each. Elements of earlier rounds stay under the root without moving the later
    // ones.
    for (Vector2 screen : {Vector2{1280, 720}, Vector2{2560, 1440}, Vector2{640, 360}}) {
        Screen::SetSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        for (const RectCase& c : kRectCases) {
            SCOPED_TRACE(testing::Message() << c.what << " on " << screen.x << "x" << screen.y);
            ExpectRect(Make(c, root())->GetWorldRect(), c.world);
        }
    }
}

TEST_F(Layout, ChildrenLayOutInsideTheirScaledParent) {
    RectTransform* panel = Element("Panel", root(), {100, 100, 400, 200});
    panel->transform()->localScale = {0.5f, 0.5f, 1};
    // The panel is 400 by 200 at half scale, and its lower left corner stays put, so a child that
    // fills it measures 200 by 100 on screen.
    ExpectRect(Make({"fill", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {1, 1}, {}}, panel->transform())
                   ->GetWorldRect(),
               {100, 100, 200, 100});
    // Inside the panel the child starts at (150, 50), which is half of 400 by 200 less half of its
    // own 100. Halved and moved by the panel's (100, 100) this gives (175, 125), and the size
    // becomes 50.
    ExpectRect(Make({"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}, {1, 1}, {}},
                    panel->transform())
                   ->GetWorldRect(),
               {175, 125, 50, 50});
}

TEST_F(Layout, ATurnedElementIsHitOnlyInsideItsOwnRectangle) {
    RectTransform* diamond = Element("Diamond", root(), {100, 100, 100, 100});
    // With the pivot in the middle the position has to move to (150, 150) as well, so that the
    // square still spans 100 to 200 and turns about its own centre.
    diamond->pivot = {.5f, .5f};
    diamond->anchoredPosition = {150, 150};
    diamond->transform()->SetLocalEulerAngles({0, 0, 45});
    EXPECT_TRUE(diamond->ContainsWorldPoint({150, 150}));
    // Half the diagonal is 50 times the root of 2, about 70.71. This point is 65 above the centre:
    // inside the turned square, though outside the unturned one.
    EXPECT_TRUE(diamond->ContainsWorldPoint({150, 215}));   // along a diagonal, inside
    EXPECT_FALSE(diamond->ContainsWorldPoint({105, 105}));  // a corner of the unturned square
    // The world rectangle is the upright box around the turned square, 141.42 wide. It contains
    // (105, 105), so a hit test based on it would give the wrong answer there.
    ExpectRect(diamond->GetWorldRect(), {150 - 70.7107f, 150 - 70.7107f, 141.4214f, 141.4214f});
}

TEST_F(Layout, WindowPixelsMapToTheReferenceFrame) {
    // Twice the reference size, so window pixels are halved. Window y runs down and reference y
    // runs up: the top row, 0, becomes 720.
    Screen::SetSize(2560, 1440);
    Vector2 topLeft = Screen::WindowToReference({0, 0});
    Vector2 middle = Screen::WindowToReference({1280, 720});
    EXPECT_NEAR(topLeft.x, 0, 1e-4);
    EXPECT_NEAR(topLeft.y, 720, 1e-4);
    EXPECT_NEAR(middle.x, 640, 1e-4);
    EXPECT_NEAR(middle.y, 360, 1e-4);
    // The way back doubles again: x is 640 * 2 and y is (720 - 720) * 2.
    Vector2 back = Screen::ReferenceToWindow({640, 720});
    EXPECT_NEAR(back.x, 1280, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);

    // A wider screen shows more of the reference frame; a stretched element still covers it.
    Screen::SetSize(1600, 720);
    Vector2 size = Screen::referenceSize();
    // The exact width is left open; the stretched element is compared with whatever size the
    // screen reports.
    EXPECT_GT(size.x, 1280);
    ExpectRect(Make({"full", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {1, 1}, {}}, root())->GetWorldRect(),
               {0, 0, size.x, size.y});
}

std::array<Vector2, 4> Corners(const RectTransform* rt) {
    return rt->GetWorldCorners();
}

// Corners are compared one by one in their order, so a turned or mirrored element fails even where
// its bounding box would be the same.
void ExpectSameCorners(const std::array<Vector2, 4>& a, const std::array<Vector2, 4>& b) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-3) << "corner " << i;
    }
}

TEST_F(Layout, MovingUnderAnotherParentAndBackKeepsThePlaceOnScreenAndTheSiblingIndex) {
    RectTransform* home = Element("Home", root(), {100, 100, 400, 300});
    home->transform()->localScale = {0.5f, 0.5f, 1};
    home->transform()->SetLocalEulerAngles({0, 0, 10});
    Element("Before", home->transform(), {0, 0, 10, 10});
    // Stretched anchors, an off-centre pivot, an uneven scale and a turn, all under a parent that
    // is itself scaled and turned: a move that ignores any of these shifts the corners.
    RectTransform* icon = Make(
        {"Icon", {.2f, .2f}, {.8f, .8f}, {.3f, .7f}, {5, -7}, {10, 20}, {1.5f, .8f}, {}}, home->transform());
    icon->transform()->SetLocalEulerAngles({0, 0, 15});
    Element("After", home->transform(), {0, 0, 10, 10});

    RectTransform* scaled = Element("Scaled", root(), {600, 50, 300, 300});
    scaled->transform()->localScale = {2, 2, 1};
    RectTransform* turned = Element("Turned", root(), {700, 400, 200, 100});
    turned->transform()->SetLocalEulerAngles({0, 0, -30});
    GameObject* other = w.CreateObject("SmallCanvas");
    other->AddComponent<RectTransform>();
    other->AddComponent<Canvas>()->referenceResolution = {640, 360};  // units twice as large
    RectTransform* otherPanel = Element("Panel", other->transform(), {20, 20, 100, 100});

    const Vector2 anchoredBefore = icon->anchoredPosition;
    const Vector2 sizeBefore = icon->sizeDelta;
    const Vector3 scaleBefore = icon->transform()->localScale;
    const int indexBefore = icon->transform()->GetSiblingIndex();
    ASSERT_EQ(indexBefore, 1);
    const auto before = Corners(icon);

    // The targets differ in kind: the plain canvas, a scaled parent, a turned one, and a panel on
    // a canvas with other units. Every trip is compared with the values taken before the first
    // one, so drift adding up over the four would show.
    for (RectTransform* target : {canvas->GetComponent<RectTransform>(), scaled, turned, otherPanel}) {
        SCOPED_TRACE(target->gameObject()->Path());
        icon->SetParentKeepScreenRect(target);
        EXPECT_EQ(icon->transform()->parent(), target->transform());
        // The move puts the element last among its new siblings.
        EXPECT_EQ(icon->transform()->GetSiblingIndex(), target->transform()->childCount() - 1);
        ExpectSameCorners(Corners(icon), before);

        icon->SetParentKeepScreenRect(home);
        // Coming home would also leave it last, after After, so the caller restores the index.
        // That puts After back at 2.
        icon->transform()->SetSiblingIndex(indexBefore);
        EXPECT_EQ(icon->transform()->GetSiblingIndex(), indexBefore);
        EXPECT_EQ(home->transform()->GetChild(2)->gameObject()->name, "After");
        ExpectSameCorners(Corners(icon), before);
        // Equal corners are not enough here, as another mix of size, scale and position could give
        // the same ones. The fields themselves must return to their old values.
        EXPECT_NEAR(icon->anchoredPosition.x, anchoredBefore.x, 1e-3);
        EXPECT_NEAR(icon->anchoredPosition.y, anchoredBefore.y, 1e-3);
        EXPECT_NEAR(icon->sizeDelta.x, sizeBefore.x, 1e-3);
        EXPECT_NEAR(icon->sizeDelta.y, sizeBefore.y, 1e-3);
        EXPECT_NEAR(icon->transform()->localScale.x, scaleBefore.x, 1e-4);
        EXPECT_NEAR(icon->transform()->localScale.y, scaleBefore.y, 1e-4);
    }
}

}  // namespace
}  // namespace bf
