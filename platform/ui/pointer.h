// The primary pointer as UI components receive it.
#pragma once
#include "platform/core/math.h"

namespace bf {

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

}  // namespace bf
