// Screen, canvases and anchored rectangles.
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/core/log.h"
#include "platform/ui/layout.h"

namespace bf {

namespace {
constexpr Vector2 kReferenceResolution{1280, 720};
constexpr float kReferenceMatch = 0.5f;
// Shared by every scale and layout calculation below. Nothing derived from them is cached, so a
// new size takes effect at the next read.
int g_screenWidth = 1280;
int g_screenHeight = 720;

// Screen pixels per canvas unit when scaling between width and height in log space, so that a
// screen twice as wide and half as high keeps the scale of the reference.
float ScaleFor(Vector2 resolution, float match) {
    // A side of zero or less has no usable logarithm, so the scale falls back to 1.
    if (resolution.x <= 0 || resolution.y <= 0) return 1;
    float w = std::log2(static_cast<float>(g_screenWidth) / resolution.x);
    float h = std::log2(static_cast<float>(g_screenHeight) / resolution.y);
    // Match 0 follows the width alone, 1 the height alone. A 2560x720 screen against 1280x720
    // gives w = 1 and h = 0, so match 0.5 yields 2^0.5, about 1.41.
    return std::exp2(w + (h - w) * Mathf::Clamp01(match));
}

glm::mat3 Translation(Vector2 t) {
    glm::mat3 m(1.0f);
    // glm matrices are indexed by column; the third column holds the translation.
    m[2] = glm::vec3(t, 1.0f);
    return m;
}

glm::mat3 ScaleMatrix(Vector2 s) {
    glm::mat3 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    return m;
}

glm::mat3 Rotation(float radians) {
    glm::mat3 m(1.0f);
    float c = std::cos(radians), s = std::sin(radians);
    // The columns are the turned x and y axes, so a positive angle turns counter-clockwise with y
    // up.
    m[0] = {c, s, 0};
    m[1] = {-s, c, 0};
    return m;
}

Vector2 Apply(const glm::mat3& m, Vector2 p) {
    glm::vec3 r = m * glm::vec3(p, 1.0f);
    return {r.x, r.y};
}

// The turn of a placement about the screen's normal, in radians.
float TurnAboutZ(const Quaternion& q) {
    // Reads the angle from where the x axis lands: a quarter turn about z sends it to (0, 1, 0),
    // giving pi/2.
    Vector3 x = q * Vec3::right;
    return std::atan2(x.y, x.x);
}

// The canvas's enabled state is not asked, so a disabled root canvas still lays out its children.
Canvas* RootCanvasOn(const GameObject& go) {
    auto* c = go.GetComponent<Canvas>();
    return c && c->isRootCanvas() ? c : nullptr;
}

// Where children of a root canvas are laid out: the screen in the canvas's own units, mapped to
// reference pixels with the canvas's scale relative to the reference frame.
struct Frame {
    glm::mat3 toWorld{1.0f};
    Rect rect;  // the parent's rectangle in its local units
};

Frame CanvasFrame(const Canvas& canvas, Vector2 pivot) {
    // For a canvas scale of 2 on a 1280x720 screen, k is 2 and the size 640x360. With pivot 0.5
    // the rectangle starts at (-320, -180); adding (320, 180) and then doubling puts that corner
    // at (0, 0).
    float k = canvas.scaleFactor() / Screen::referenceScale();
    Vector2 size = Screen::referenceSize() / k;
    Frame f;
    f.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    f.toWorld = ScaleMatrix({k, k}) * Translation(pivot * size);
    return f;
}

Frame ScreenFrame() {
    Vector2 size = Screen::referenceSize();
    return {glm::mat3(1.0f), {0, 0, size.x, size.y}};
}

// The frame an element is laid out in: the nearest RectTransform above it, or a root canvas
// without one, or the screen.
Frame ParentFrame(const Transform* t) {
    for (const Transform* p = t->parent(); p; p = p->parent()) {
        GameObject* go = p->gameObject();
        // A root canvas with a RectTransform falls through to the next line, where the
        // RectTransform's own methods return the canvas frame with its pivot. Objects with neither
        // are skipped and their placement is ignored.
        if (Canvas* c = RootCanvasOn(*go); c && !go->GetComponent<RectTransform>())
            return CanvasFrame(*c, {0, 0});
        if (auto* rt = go->GetComponent<RectTransform>()) return {rt->localToWorldMatrix(), rt->rect()};
    }
    return ScreenFrame();
}

Vector2 AnchorReference(const RectTransform& rt, const Rect& parent) {
    // The point between the anchors at the pivot's fraction: anchors 0.2 and 0.6 with pivot 0.5
    // give 0.4 of the parent's size, measured from its lower corner.
    Vector2 a = rt.anchorMin + (rt.anchorMax - rt.anchorMin) * rt.pivot;
    return parent.min() + parent.size() * a;
}
}  // namespace

// ---- Screen ----------------------------------------------------------------------------------

namespace Screen {
int width() {
    return g_screenWidth;
}
int height() {
    return g_screenHeight;
}
void SetSize(int w, int h) {
    // One bad side rejects both, keeping the previous size; the scale formulas need positive
    // sides.
    if (w <= 0 || h <= 0) {
        Log::Errorf("Screen size {}x{} ignored: both sides must be positive", w, h);
        return;
    }
    g_screenWidth = w;
    g_screenHeight = h;
}
float referenceScale() {
    return ScaleFor(kReferenceResolution, kReferenceMatch);
}
Vector2 referenceSize() {
    return Vector2(static_cast<float>(g_screenWidth), static_cast<float>(g_screenHeight)) / referenceScale();
}
Vector2 WindowToReference(Vector2 p) {
    // Window y runs down from the top, so it is flipped in pixels before scaling. On a 2560x1440
    // screen the scale is 2 and window (0, 0) becomes (0, 720).
    return Vector2(p.x, static_cast<float>(g_screenHeight) - p.y) / referenceScale();
}
Vector2 ReferenceToWindow(Vector2 r) {
    Vector2 s = r * referenceScale();
    return {s.x, static_cast<float>(g_screenHeight) - s.y};
}
}  // namespace Screen

// ---- Canvas ----------------------------------------------------------------------------------

float Canvas::scaleFactor() const {
    return ScaleFor(referenceResolution, matchWidthOrHeight);
}

bool Canvas::isRootCanvas() const {
    // Starts at the parent, so the canvas does not count itself; a disabled canvas above still
    // makes it nested.
    for (const Transform* p = transform()->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // Each canvas found higher up replaces the last, so the topmost one wins.
    for (const Transform* p = transform()->parent(); p; p = p->parent())
        if (auto* c = p->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

void Canvas::Bind(TypeBuilder<Canvas>& t) {
    t.base<Behaviour>()
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("overrideSorting", &Canvas::overrideSorting);
}

// ---- RectTransform ---------------------------------------------------------------------------

Rect RectTransform::rect() const {
    // A root canvas fills the screen whatever its anchors and sizeDelta say.
    if (Canvas* c = RootCanvasOn(*gameObject())) return CanvasFrame(*c, pivot).rect;
    Frame parent = ParentFrame(transform());
    // Equal anchors leave sizeDelta as the size; spread anchors add their share of the parent. A
    // parent 200 wide with anchors 0.25 and 0.75 and a delta of 10 gives 110.
    Vector2 size = parent.rect.size() * (anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

glm::mat3 RectTransform::localToWorldMatrix() const {
    if (Canvas* c = RootCanvasOn(*gameObject())) return CanvasFrame(*c, pivot).toWorld;
    Frame parent = ParentFrame(transform());
    Vector2 at = AnchorReference(*this, parent.rect) + anchoredPosition;
    const Transform* t = transform();
    // Applied from right to left: scale and turn happen about the pivot, which is the local
    // origin, before the move into the parent's frame.
    return parent.toWorld * Translation(at) * Rotation(TurnAboutZ(t->localRotation)) *
           ScaleMatrix({t->localScale.x, t->localScale.y});
}

std::array<Vector2, 4> RectTransform::GetWorldCorners() const {
    glm::mat3 m = localToWorldMatrix();
    Rect r = rect();
    // Bottom-left, top-left, top-right, bottom-right. UI::ClickReaches averages the first and
    // third for the centre, so opposite corners must stay two apart.
    return {Apply(m, {r.xMin(), r.yMin()}), Apply(m, {r.xMin(), r.yMax()}), Apply(m, {r.xMax(), r.yMax()}),
            Apply(m, {r.xMax(), r.yMin()})};
}

Rect RectTransform::GetWorldRect() const {
    auto c = GetWorldCorners();
    // An upright box around the corners, larger than a turned element: a 100x100 square at 45
    // degrees gives about 141x141.
    Vector2 lo = c[0], hi = c[0];
    for (auto& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vector2 RectTransform::WorldToLocalPoint(Vector2 reference) const {
    return Apply(glm::inverse(localToWorldMatrix()), reference);
}

bool RectTransform::ContainsWorldPoint(Vector2 reference) const {
    // A collapsed (zero-scale) element has no inverse; its NaNs compare false, so it is never hit.
    return rect().Contains(WorldToLocalPoint(reference));
}

void RectTransform::SetParentKeepScreenRect(RectTransform* newParent) {
    Transform* t = transform();
    if (newParent && newParent->transform()->IsChildOf(t)) {
        Log::Errorf("{} cannot be moved under its own descendant {}", gameObject()->Path(),
                    newParent->gameObject()->Path());
        return;
    }
    // Placement and size both depend on the parent, so they are taken before it changes.
    glm::mat3 world = localToWorldMatrix();
    Vector2 size = rect().size();
    t->SetParent(newParent ? newParent->transform() : nullptr, false);
    t->SetAsLastSibling();

    Frame parent = ParentFrame(t);
    // A collapsed parent has no inverse to solve with. The element has already moved by now, and
    // the fields below are left unwritten.
    if (std::fabs(glm::determinant(parent.toWorld)) < 1e-12f) {
        Log::Warningf("{} was moved under a collapsed (zero-scale) parent; its place on screen is lost",
                      gameObject()->Path());
        return;
    }
    // The local placement that reproduces the old world placement, split into translation,
    // turn and scale (UI elements are never sheared).
    glm::mat3 local = glm::inverse(parent.toWorld) * world;
    float a = local[0][0], b = local[0][1], c = local[1][0], d = local[1][1];
    float sx = std::sqrt(a * a + b * b);
    float turn = std::atan2(b, a);
    // The determinant keeps the sign of a mirrored placement, and sx is never negative. A flip in
    // x comes out as a 180 degree turn with sy = -1, which places points identically.
    float sy = sx > 0 ? (a * d - b * c) / sx : std::sqrt(c * c + d * d);
    t->localScale = {sx, sy, t->localScale.z};
    t->localRotation = Quat::AngleAxis(turn * Mathf::Rad2Deg, Vec3::forward);
    // Solves rect() and localToWorldMatrix() backwards, leaving anchors and pivot alone. A width
    // of 100 under a parent 400 wide with anchors 0 and 1 needs a sizeDelta of -300.
    sizeDelta = size - parent.rect.size() * (anchorMax - anchorMin);
    anchoredPosition = Vector2(local[2][0], local[2][1]) - AnchorReference(*this, parent.rect);
}

// The nearest canvas, starting with the element's own object, enabled or not.
Canvas* RectTransform::canvas() const {
    for (const Transform* p = transform(); p; p = p->parent())
        if (auto* c = p->gameObject()->GetComponent<Canvas>()) return c;
    return nullptr;
}

void RectTransform::Bind(TypeBuilder<RectTransform>& t) {
    t.base<Component>()
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .getter("worldRect", &RectTransform::GetWorldRect);
}

namespace UI {
bool IsOnShownCanvas(const GameObject& obj) {
    if (!obj.activeInHierarchy()) return false;
    bool onCanvas = false;
    for (const Transform* t = obj.transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) {
            // The walk goes on past the first canvas because a disabled one further up hides the
            // object too.
            if (!c->enabled()) return false;
            onCanvas = true;
        }
    return onCanvas;
}
}  // namespace UI

}  // namespace bf
