// Layout: canvases and the anchored rectangles of UI elements.
#pragma once
#include <array>

#include <glm/mat3x3.hpp>

#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/ui/screen.h"

namespace bf {

// The root of a piece of screen UI. A root canvas covers the whole screen; its units are its
// reference resolution scaled with the screen size (between matching width and height by
// `matchWidthOrHeight`). Canvases draw in `sortingOrder`, higher on top; a nested canvas draws
// with its root's order unless it overrides it. A disabled canvas hides everything under it.
class Canvas : public Behaviour {
public:
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;  // 0 matches the width, 1 the height
    int sortingOrder = 0;
    bool overrideSorting = false;

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    bool isRootCanvas() const;
    Canvas* rootCanvas();

    static void Bind(TypeBuilder<Canvas>& t);
};

// The anchored rectangle of a UI element, on the same object as its Transform: the Transform keeps
// the hierarchy, the sibling order and the scale (localScale x, y) and the turn about the screen's
// normal (localRotation about z); the placement comes from the anchors instead of localPosition.
// An object without a RectTransform between two UI elements passes its parent's frame through.
class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};  // fractions of the parent's rectangle
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};       // fraction of the own rectangle
    Vector2 anchoredPosition{0, 0};  // of the pivot from the anchors' reference point
    Vector2 sizeDelta{100, 100};     // size beyond the distance between the anchors

    // The own rectangle in local units, relative to the pivot.
    Rect rect() const;
    // Local units (relative to the pivot) to reference pixels.
    glm::mat3 localToWorldMatrix() const;
    // Bottom-left, top-left, top-right, bottom-right in reference pixels.
    std::array<Vector2, 4> GetWorldCorners() const;
    // The axis-aligned bounds of the corners (the rectangle itself unless the element is turned).
    Rect GetWorldRect() const;
    Vector2 WorldToLocalPoint(Vector2 reference) const;
    bool ContainsWorldPoint(Vector2 reference) const;
    // Moves the element under `newParent` (null: the screen) as its last child, changing anchored
    // position, size, scale and turn so that it stays where it is on screen. Exact unless a turned
    // element goes under an unevenly scaled parent, which would take a shear. The sibling index
    // is the Transform's (GetSiblingIndex / SetSiblingIndex).
    void SetParentKeepScreenRect(RectTransform* newParent);
    // The nearest canvas on this object or above it.
    Canvas* canvas() const;

    static void Bind(TypeBuilder<RectTransform>& t);
};

namespace UI {
// Active, with an enabled canvas above it and none disabled.
bool IsOnShownCanvas(const GameObject& obj);
}  // namespace UI

}  // namespace bf
