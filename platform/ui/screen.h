// The screen the UI is laid out for, and the rectangles it is measured in.
//
// Coordinates: "reference pixels" are the 1280x720 reference frame scaled with the screen (origin
// bottom-left, y up). Pointer positions, world rectangles and canvas layouts are all expressed in
// them, so a layout reads the same on every screen size.
#pragma once
#include "platform/core/math.h"
#include "platform/core/registry.h"

namespace bf {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 min() const { return {x, y}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const Rect&) const = default;

    static void Bind(TypeBuilder<Rect>& t) {
        t.field("x", &Rect::x)
            .field("y", &Rect::y)
            .field("width", &Rect::width)
            .field("height", &Rect::height);
    }
};

// The display the UI is laid out for. The desktop backend reports its size; headless runs keep
// the reference size.
namespace Screen {
int width();
int height();
void SetSize(int width, int height);
// Screen pixels per reference pixel.
float referenceScale();
// The whole screen in reference pixels.
Vector2 referenceSize();
// Window pixels (origin top-left, y down, as windowing systems report them) to reference pixels
// and back.
Vector2 WindowToReference(Vector2 windowPixels);
Vector2 ReferenceToWindow(Vector2 reference);
}  // namespace Screen

}  // namespace bf
