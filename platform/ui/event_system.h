// The event system: the primary pointer delivered to the topmost raycast target, the drawing
// order of the graphics, and what covers the UI.
#pragma once
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/graphics.h"

namespace bf {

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
}  // namespace UI

}  // namespace bf
