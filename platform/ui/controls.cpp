// Buttons and sliders.
#include "platform/core/world.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"

namespace bf {

// ---- Selectable, Button ----------------------------------------------------------------------

bool Selectable::IsInteractable(std::string* why) const {
    // Stores the reason only when the caller passed `why`, and returns false, so each check below
    // can refuse in one return.
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const GameObject* go = gameObject();
    // Named only when refused: a control that can take clicks costs no text.
    auto what = [&] {
        const TypeInfo* t = type();
        return std::string("the ") + (t ? t->name : "control") + " of " + go->Path();
    };
    // The first failing check supplies the reason, so an inactive object is reported as inactive
    // even when its control is disabled too.
    if (!go->activeInHierarchy()) return fail(go->Path() + " is inactive");
    if (!enabled()) return fail(what() + " is disabled");
    if (!interactable) return fail(what() + " is not interactable");
    if (!UI::IsOnShownCanvas(*go)) return fail(go->Path() + " is not on a shown canvas");
    return true;
}

void Selectable::Bind(TypeBuilder<Selectable>& t) {
    t.base<Behaviour>()
        .field("interactable", &Selectable::interactable)
        .method("SetInteractable", &Selectable::SetInteractable);
}

// True means the control could take the click and onClick was raised; it says nothing about what
// the handlers did.
bool Button::Press(std::string* why) {
    if (!IsInteractable(why)) return false;
    World::Guard(this, "onClick", [&] { onClick.Invoke(this, "onClick"); });
    return true;
}

// A click on a control that cannot take it is dropped silently, since no reason is asked for.
void Button::OnPointerClick(const PointerEventData&) {
    Press();
}

void Button::Bind(TypeBuilder<Button>& t) {
    t.base<Selectable>().field("onClick", &Button::onClick);
}

namespace UI {
bool PressButton(GameObject& obj, std::string* why) {
    auto* button = obj.GetComponent<Button>();
    if (!button) {
        if (why) *why = obj.Path() + " has no Button";
        return false;
    }
    // The control's own state is asked first, so `why` names a disabled button before anything
    // that covers it. The raycast in ClickReaches runs only for a button that could react.
    return button->IsInteractable(why) && ClickReaches(obj, why) && button->Press(why);
}
}  // namespace UI

// ---- Slider ----------------------------------------------------------------------------------

namespace {
// Directions in which the value grows towards lower coordinates; y points up, so TopToBottom is
// one of them.
bool Reversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}
// Index into a Vector2: 0 for x, 1 for y.
int Axis(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1;
}
}  // namespace

// Clamped on read because the bound field "value" and the bounds can change without SetValue. A
// maximum below the minimum counts as equal to it: bounds 5 and 2 give 5.
float Slider::value() const {
    return Mathf::Clamp(value_, minValue, std::max(minValue, maxValue));
}

float Slider::normalizedValue() const {
    float hi = std::max(minValue, maxValue);
    // An empty range gives 0 instead of a division by zero.
    return hi == minValue ? 0.0f : (value() - minValue) / (hi - minValue);
}

void Slider::SetValue(float v) {
    // Compares clamped values: with bounds 0..1 and a value of 1, SetValue(3) stores 1 and raises
    // nothing. The visuals are refreshed before the event, so handlers find the fill and handle
    // already moved.
    float before = value();
    value_ = v;
    value_ = value();
    UpdateVisuals();
    if (value_ != before)
        World::Guard(this, "onValueChanged", [&] { onValueChanged.Invoke(this, "onValueChanged", value_); });
}

// Places the fill and handle for a value that came in through the bound fields; no event is
// raised.
void Slider::OnEnable() {
    UpdateVisuals();
}

void Slider::OnPointerDown(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::SetFromPointer(Vector2 reference) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    Vector2 local = rt->WorldToLocalPoint(reference);
    Rect r = rt->rect();
    int axis = Axis(direction);
    // Fraction along the slider's own rectangle. With x from -50 to 50, a press at 25 gives 0.75,
    // or 0.25 when reversed; over bounds 0..10 that sets 7.5 or 2.5.
    float t = Mathf::InverseLerp(r.min()[axis], r.min()[axis] + r.size()[axis], local[axis]);
    if (Reversed(direction)) t = 1 - t;
    SetValue(minValue + (std::max(minValue, maxValue) - minValue) * t);
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int axis = Axis(direction);
    bool reversed = Reversed(direction);
    // Only the anchors along the slider's axis are written. At 0.3 the fill spans 0..0.3, or
    // 0.7..1 when reversed, with the handle at its moving edge.
    if (RectTransform* fill = fillRect.get()) {
        fill->anchorMin[axis] = reversed ? 1 - n : 0;
        fill->anchorMax[axis] = reversed ? 1 : n;
    }
    if (RectTransform* handle = handleRect.get())
        handle->anchorMin[axis] = handle->anchorMax[axis] = reversed ? 1 - n : n;
}

void Slider::Bind(TypeBuilder<Slider>& t) {
    t.base<Selectable>()
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value_)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("SetValue", &Slider::SetValue);
}

}  // namespace bf
