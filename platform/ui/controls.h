// Controls: buttons and sliders, and pressing a button as a click would.
#pragma once
#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/bindings.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"

namespace bf {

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

namespace UI {
// Clicks the Button on `obj` as a pointer click at its centre would: only when it can take clicks
// and a click there would reach it (no panel, screen or advert over it). Used by the runner's
// script and by keyboard shortcuts.
bool PressButton(GameObject& obj, std::string* why = nullptr);
}  // namespace UI

}  // namespace bf
