// What is drawn on a canvas: images and texts.
#pragma once
#include <string>

#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/ui/layout.h"
#include "platform/ui/sprite.h"

namespace bf {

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

}  // namespace bf
