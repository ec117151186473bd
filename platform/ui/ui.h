// The UI toolkit: canvases of anchored rectangles, images, texts, buttons and sliders, the event
// system that delivers the primary pointer to the topmost raycast target, world-space texts and
// sprites, and the camera. Everything here is data and rules; a renderer draws it from the state
// these components hold, and a headless run works without any display.
//
// Coordinates: "reference pixels" are the 1280x720 reference frame scaled with the screen (origin
// bottom-left, y up). Pointer positions, world rectangles and canvas layouts are all expressed in
// them, so a layout reads the same on every screen size.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat3x3.hpp>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/serialize.h"
#include "platform/core/value.h"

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

// ---- sprites ---------------------------------------------------------------------------------

// A named region of an image. In data a sprite is written by its name in the build's icon atlas
// (ui/icons.json); sprites made by code from other pictures are written out whole.
struct Sprite {
    std::string name;
    std::string texture;  // the image the region is cut from (the atlas's "image"); empty: none
    Rect rect;            // the region in the image's pixels, as the atlas gives it
    Vector2 textureSize{0, 0};
    bool empty() const { return name.empty() && texture.empty(); }
    bool operator==(const Sprite&) const = default;
};

namespace SpriteAtlas {
// The sprite of this name in ui/icons.json. When no atlas file exists at all (a build without
// generated assets) the name alone is kept and one warning is logged; an unreadable atlas or an
// unknown name is an error naming the sprite.
bool Find(std::string_view name, Sprite* out, std::string* error);
// Forgets the loaded atlas, so the next lookup reads the file again.
void Reload();
}  // namespace SpriteAtlas

template <>
struct Serializer<Sprite> {
    static void Read(const Json& j, Sprite& out, ReadContext& ctx);
    static Json Write(const Sprite& s, WriteContext& ctx);
};

// ---- events configured in data ---------------------------------------------------------------

// One call set up in data: a registered method of a component on a target object, with a fixed
// argument. "GameObject" as the component addresses the object itself (method "SetActive").
struct MethodBinding {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Value arg;
};

namespace ui_detail {
void CallBindings(const std::vector<MethodBinding>& bindings, const Component* owner, std::string_view event);
void ReadBindings(const Json& j, std::vector<MethodBinding>& out, ReadContext& ctx);
Json WriteBindings(const std::vector<MethodBinding>& bindings, WriteContext& ctx);
}  // namespace ui_detail

// An event whose calls come from data (`bindings`, run first, in order) and from code (the
// listeners of Event, run after them).
template <class... Args>
class BoundEvent : public Event<Args...> {
public:
    std::vector<MethodBinding> bindings;
    // `owner` and `event` name the event in error messages.
    void Invoke(const Component* owner, std::string_view event, Args... args) const {
        ui_detail::CallBindings(bindings, owner, event);
        this->Raise(args...);
    }
};

// In data: [{"target": "Path/To/Object", "component": "Type", "method": "Name", "arg": 3}, ...].
// The type, the method and the argument are checked when the file loads.
template <class... Args>
struct Serializer<BoundEvent<Args...>> {
    static void Read(const Json& j, BoundEvent<Args...>& out, ReadContext& ctx) {
        ui_detail::ReadBindings(j, out.bindings, ctx);
    }
    static Json Write(const BoundEvent<Args...>& e, WriteContext& ctx) {
        return ui_detail::WriteBindings(e.bindings, ctx);
    }
};

// A copy keeps the bindings from data, aimed at the copies of targets inside the copied
// hierarchy; listeners added by code belong to the original and stay with it.
template <class... Args>
struct Copier<BoundEvent<Args...>> {
    static void Copy(const BoundEvent<Args...>& from, BoundEvent<Args...>& to, CopyContext& ctx) {
        to.bindings = from.bindings;
        for (MethodBinding& b : to.bindings)
            Copier<Ref<GameObject>>::Copy(b.target, b.target, ctx);
    }
};

// ---- layout ----------------------------------------------------------------------------------

class Canvas;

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

// ---- graphics --------------------------------------------------------------------------------

// Something drawn on a canvas. It takes pointer events when it is a raycast target, active,
// enabled and on a shown canvas; its rectangle is the RectTransform on the same object.
class Graphic : public Behaviour {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
    void Awake() override;

    static void Bind(TypeBuilder<Graphic>& t);

protected:
    Graphic() = default;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    Sprite sprite;
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; Radial360: 0 bottom, 1 right,
    // 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;

    // The shown part of a Filled image, 0..1.
    float fillAmount() const;
    void SetFillAmount(float amount);

    static void Bind(TypeBuilder<Image>& t);

private:
    float fillAmount_ = 1;  // clamped on read too: data and animation tracks write it directly
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// A label. Every change of its text is recorded in the trace ("text" with the object's path).
class Text : public Graphic {
public:
    int fontSize = 14;  // reference pixels
    TextAnchor alignment = TextAnchor::UpperLeft;

    const std::string& text() const { return text_; }
    void SetText(std::string value);

    static void Bind(TypeBuilder<Text>& t);

private:
    std::string text_;
};

// ---- pointer events --------------------------------------------------------------------------

// Positions in reference pixels.
struct PointerEventData {
    Vector2 position{0, 0};
    Vector2 pressPosition{0, 0};  // where the pointer went down
    Vector2 delta{0, 0};          // since the previous event
};

// A component implements these to receive the primary pointer. An event goes to the first
// object, from the topmost raycast target under the pointer up through its parents, that has an
// active and enabled component implementing the interface; every such component on that object
// receives it. Up and drag go to the object that took the press, wherever the pointer is then;
// a click needs down and up on the same click handler.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};

// ---- controls --------------------------------------------------------------------------------

// A control that can be switched off for pointer input.
class Selectable : public Behaviour {
public:
    bool interactable = true;

    void SetInteractable(bool value) { interactable = value; }
    // Interactable, enabled, active and on a shown canvas; `why` says which is missing.
    bool IsInteractable(std::string* why = nullptr) const;

    static void Bind(TypeBuilder<Selectable>& t);

protected:
    Selectable() = default;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    BoundEvent<> onClick;

    // Clicks the button when it can take clicks; otherwise false with the reason.
    bool Press(std::string* why = nullptr);
    void OnPointerClick(const PointerEventData& e) override;

    static void Bind(TypeBuilder<Button>& t);
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between two bounds, set by code or by pressing and dragging along the slider's own
// rectangle. The optional fill and handle rectangles follow the value through their anchors.
class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    BoundEvent<float> onValueChanged;

    // Always within minValue..maxValue.
    float value() const;
    // Clamps; raises onValueChanged when the value changes.
    void SetValue(float v);
    // 0..1 between the bounds.
    float normalizedValue() const;

    void OnEnable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

    static void Bind(TypeBuilder<Slider>& t);

private:
    void SetFromPointer(Vector2 reference);
    void UpdateVisuals();
    float value_ = 0;
};

// ---- event system ----------------------------------------------------------------------------

// Delivers the primary pointer to the UI. One per scene; the input facility hands it every pointer
// change at the start of the frame.
class EventSystem : public Behaviour {
public:
    // The first active, enabled event system of the current world.
    static EventSystem* current();

    void PointerDown(Vector2 reference);
    void PointerMove(Vector2 reference);
    void PointerUp(Vector2 reference);
    // The object that took the press while the pointer is down.
    GameObject* pressedObject() const { return press_.get(); }

    void OnEnable() override;
    void OnDisable() override;

    static void Bind(TypeBuilder<EventSystem>& t);

private:
    Ref<GameObject> press_;       // the raycast target hit by the press
    Ref<GameObject> clickOwner_;  // the click handler object found from it
    Ref<GameObject> dragOwner_;
    bool down_ = false;
    Vector2 pressPosition_{0, 0};
    Vector2 lastPosition_{0, 0};
};

namespace UI {
// Every graphic that is drawn, in drawing order: by canvas sorting order, then hierarchy order
// (children after their parent, later siblings after earlier ones). `out` is cleared first; a
// renderer that keeps it between frames allocates nothing once it has grown.
void GraphicsInDrawOrder(const World& world, std::vector<Graphic*>& out);
// Something another facility draws over the whole UI (the ad SDK's full-screen advert). While the
// check answers true, the UI beneath is out of reach: raycasts find nothing, so neither pointers
// nor keys nor scripts press anything there. One check at a time; null removes it.
using ScreenCoverCheck = bool (*)();
void SetScreenCover(ScreenCoverCheck covered);
bool ScreenCovered();
// The topmost raycast target under a point, or null (always null while the screen is covered).
Graphic* Raycast(const World& world, Vector2 reference);
// Whether a click at the centre of obj's rectangle would reach obj: the topmost raycast target
// there is obj or one of its children. `why` names what is in the way.
bool ClickReaches(const GameObject& obj, std::string* why = nullptr);
// Active, with an enabled canvas above it and none disabled.
bool IsOnShownCanvas(const GameObject& obj);
// Clicks the Button on `obj` as a pointer click at its centre would: only when it can take clicks
// and a click there would reach it (no panel, screen or advert over it). Used by the runner's
// script and by keyboard shortcuts.
bool PressButton(GameObject& obj, std::string* why = nullptr);
}  // namespace UI

// ---- world-space drawing ---------------------------------------------------------------------

// Text standing in the 3D world at its object's placement.
class TextMesh : public Behaviour {
public:
    std::string text;
    Color color = Color::White();
    float characterSize = 1;  // world units per line at the default font size
    TextAnchor anchor = TextAnchor::MiddleCenter;
    int sortingOrder = 0;

    static void Bind(TypeBuilder<TextMesh>& t);
};

// A sprite in the 3D world at its object's placement (one world unit per 100 sprite pixels).
class SpriteRenderer : public Behaviour {
public:
    Sprite sprite;
    Color color = Color::White();
    int sortingOrder = 0;
    bool flipX = false;

    static void Bind(TypeBuilder<SpriteRenderer>& t);
};

// A perspective camera looking along its object's forward (+z).
class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    // The first enabled camera tagged "MainCamera", else the first enabled camera, else null
    // (first in creation order, of the current world).
    static Camera* main();
    ~Camera() override;
    void OnEnable() override;
    void OnDisable() override;
    float aspect() const;
    // Screen pixels (origin bottom-left); z is the distance in front of the camera, negative
    // behind it.
    Vector3 WorldToScreenPoint(const Vector3& world) const;

    static void Bind(TypeBuilder<Camera>& t);
};

// Registers every UI type with its fields and methods (core types first) and installs the
// script's button press. Safe to call more than once.
void RegisterUiTypes();

}  // namespace bf
