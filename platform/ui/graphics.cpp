// Images and texts.
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/ui/graphics.h"

namespace bf {

// Only warns: the component stays enabled, and the drawing-order pass skips it while
// rectTransform() is null.
void Graphic::Awake() {
    if (!rectTransform()) {
        const TypeInfo* t = type();
        Log::Warningf("{} on {} has no RectTransform: it is neither drawn nor hit by the pointer",
                      t ? t->name : "Graphic", gameObject()->Path());
    }
}

void Graphic::Bind(TypeBuilder<Graphic>& t) {
    t.base<Behaviour>().field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

float Image::fillAmount() const {
    return Mathf::Clamp01(fillAmount_);
}

// Stores the clamped amount, so 1.4 is kept as 1. A write through the bound field "fillAmount"
// keeps 1.4, which fillAmount() still reads as 1.
void Image::SetFillAmount(float amount) {
    fillAmount_ = Mathf::Clamp01(amount);
}

void Image::Bind(TypeBuilder<Image>& t) {
    t.base<Graphic>()
        .field("sprite", &Image::sprite)
        .field("imageType", &Image::imageType)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("fillAmount", &Image::fillAmount_)
        .method("SetFillAmount", &Image::SetFillAmount);
}

void Text::SetText(std::string value) {
    // Setting the same text again does nothing, so callers may set a label every frame without
    // filling the trace.
    if (value == text_) return;
    text_ = std::move(value);
    // Labels change during steady play (the bars' numbers): the trace line is built only when a
    // trace is written.
    if (Trace::Enabled())
        Trace::Emit("text", {{"path", gameObject() ? gameObject()->Path() : std::string()}, {"text", text_}});
}

// "text" is bound to the member itself, so a write through that field skips SetText and its trace
// line.
void Text::Bind(TypeBuilder<Text>& t) {
    t.base<Graphic>()
        .field("text", &Text::text_)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .method("SetText", &Text::SetText);
}

}  // namespace bf
