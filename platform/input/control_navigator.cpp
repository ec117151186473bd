/*
 * Lets keys or a gamepad work a list of controls: Update turns this frame's presses into Move and
 * Use, Move looks for the next usable control, and Focus records it and tints its image. The tint
 * overwrites the image's own colour, which is kept aside until Untint puts it back.
 */
#include <cmath>

#include "platform/core/registry.h"
#include "platform/input/input.h"

namespace bf {

namespace {
bool Pressed(const char* key, const char* padButton) {
    return Input::GetKeyDown(key) || Input::GetGamepadButtonDown(padButton);
}
}  // namespace

void ControlNavigator::Focus(int index) {
    Untint();
    std::erase_if(controls, [](const Ref<Selectable>& c) { return !c; });
    if (controls.empty()) {
        focus_ = -1;
        return;
    }
    const int n = static_cast<int>(controls.size());
    // Wraps at both ends, negatives included: with 3 controls, -1 gives 2 and 3 gives 0.
    focus_ = ((index % n) + n) % n;
    if (Image* image = controls[static_cast<size_t>(focus_)]->GetComponent<Image>()) {
        tinted_ = image;
        // The Untint above must come first: focusing the same control again would otherwise save
        // focusColor as its own colour.
        untinted_ = image->color;
        image->color = focusColor;
    }
}

void ControlNavigator::Add(Selectable* control) {
    if (control) controls.emplace_back(control);
}

void ControlNavigator::Move(int step) {
    if (controls.empty()) return;
    // Controls that cannot be used now (a hidden row) are stepped over.
    const int n = static_cast<int>(controls.size());
    // With no focus yet, a step of 1 starts from -1 and lands on the first control; a step of -1
    // starts from 0 and wraps to the last.
    int at = focus_ < 0 ? (step > 0 ? -1 : 0) : focus_;
    for (int tries = 0; tries < n; ++tries) {
        at = ((at + step) % n + n) % n;
        const Selectable* c = controls[static_cast<size_t>(at)].get();
        if (c && c->IsInteractable()) break;
    }
    Focus(at);
}

void ControlNavigator::Use(int direction) {
    if (focus_ < 0 || focus_ >= static_cast<int>(controls.size())) return;
    Selectable* c = controls[static_cast<size_t>(focus_)].get();
    if (!c || !c->IsInteractable()) return;
    if (auto* slider = dynamic_cast<Slider*>(c)) {
        // One step is a tenth of the range: a slider from 0 to 1 goes from 0.5 to 0.6. Direction 0
        // leaves it alone.
        if (direction != 0)
            slider->SetValue(slider->value() + direction * 0.1f * (slider->maxValue - slider->minValue));
        return;
    }
    if (auto* button = dynamic_cast<Button*>(c); button && direction == 0) button->Press();
}

void ControlNavigator::Update() {
    if (Input::Capturing()) return;
    const bool up = Pressed("up", "dpup"), down = Pressed("down", "dpdown");
    const bool left = Pressed("left", "dpleft"), right = Pressed("right", "dpright");
    const bool enter = Pressed("return", "a") || Input::GetKeyDown("keypad enter");
    if (!up && !down && !left && !right && !enter) return;
    // As a finger could: not through a panel or an advert over this one.
    if (!UI::ClickReaches(*gameObject())) return;
    if (up) Move(-1);
    if (down) Move(1);
    // Looked up after the vertical moves, so left and right act on the control focused by now.
    const bool onSlider = focus_ >= 0 && focus_ < static_cast<int>(controls.size()) &&
                          dynamic_cast<Slider*>(controls[static_cast<size_t>(focus_)].get());
    if (left || right) {
        if (onSlider)
            Use(right ? 1 : -1);
        else
            Move(right ? 1 : -1);
    }
    if (enter) Use();
}

void ControlNavigator::OnDisable() {
    Untint();
    focus_ = -1;
}

void ControlNavigator::Untint() {
    // The weak handle skips an image destroyed while tinted.
    if (Image* image = tinted_.get()) image->color = untinted_;
    tinted_ = nullptr;
}

void ControlNavigator::Bind(TypeBuilder<ControlNavigator>& t) {
    t.base<Behaviour>()
        .field("controls", &ControlNavigator::controls)
        .field("focusColor", &ControlNavigator::focusColor)
        .method("Move", &ControlNavigator::Move)
        .method("Use", &ControlNavigator::Use)
        .getter("focused", &ControlNavigator::focused);
}

}  // namespace bf
