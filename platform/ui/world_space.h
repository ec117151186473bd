// UI drawn in the 3D world: texts and sprites standing at their objects' placement.
#pragma once
#include <string>

#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/ui/graphics.h"
#include "platform/ui/sprite.h"

namespace bf {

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

}  // namespace bf
