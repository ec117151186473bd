// Drawing order, raycasts and the delivery of the primary pointer to handler components.
#include <algorithm>

#include "platform/core/engine_access.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"

namespace bf {

namespace {
struct Drawn {
    Graphic* graphic;
    int sortingOrder;
    size_t hierarchyOrder;
};

void CollectDrawn(GameObject* go, bool inCanvas, int sortingOrder, std::vector<Drawn>& out) {
    if (!go->activeSelf() || EngineAccess::DestroyPending(*go)) return;
    if (auto* c = go->GetComponent<Canvas>()) {
        if (!c->enabled()) return;
        if (!inCanvas || c->overrideSorting) sortingOrder = c->sortingOrder;
        inCanvas = true;
    }
    if (inCanvas)
        for (auto& comp : go->components())
            if (auto* g = dynamic_cast<Graphic*>(comp.get());
                g && !g->destroyed() && g->enabled() && g->rectTransform())
                out.push_back({g, sortingOrder, out.size()});
    for (Transform* child : go->transform()->children())
        CollectDrawn(child->gameObject(), inCanvas, sortingOrder, out);
}

bool Receives(Component* c) {
    if (c->destroyed()) return false;
    auto* b = dynamic_cast<Behaviour*>(c);
    return b ? b->isActiveAndEnabled() : c->gameObject()->activeInHierarchy();
}

// Calls `call` on every receiving component of `go` that implements I; false when there is none.
template <class I, class F>
bool DeliverTo(GameObject* go, const char* what, F&& call) {
    std::vector<Ref<Component>> receivers;
    for (auto& c : go->components())
        if (dynamic_cast<I*>(c.get()) && Receives(c.get())) receivers.emplace_back(c.get());
    for (auto& r : receivers) {
        Component* c = r.get();
        // An earlier handler may have switched this one off.
        if (c && Receives(c)) World::Guard(c, what, [&] { call(*dynamic_cast<I*>(c)); });
    }
    return !receivers.empty();
}

// The first object from `go` up through its parents with a receiving handler of I.
template <class I>
GameObject* HandlerOwner(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject()->components())
            if (dynamic_cast<I*>(c.get()) && Receives(c.get())) return t->gameObject();
    return nullptr;
}

template <class I, class F>
void Bubble(GameObject* from, const char* what, F&& call) {
    if (GameObject* owner = HandlerOwner<I>(from)) DeliverTo<I>(owner, what, call);
}

std::vector<Ref<EventSystem>>& Instances() {
    static std::vector<Ref<EventSystem>> list;
    return list;
}
}  // namespace

namespace UI {
void GraphicsInDrawOrder(const World& world, std::vector<Graphic*>& out) {
    static std::vector<Drawn> drawn;  // main thread only; kept to spare a steady frame allocations
    drawn.clear();
    for (auto& o : world.objects())
        if (!o->transform()->parent() && !EngineAccess::Hidden(*o)) CollectDrawn(o.get(), false, 0, drawn);
    std::sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder
                                                : a.hierarchyOrder < b.hierarchyOrder;
    });
    out.clear();
    for (auto& d : drawn)
        out.push_back(d.graphic);
}

namespace {
ScreenCoverCheck g_cover = nullptr;
}  // namespace

void SetScreenCover(ScreenCoverCheck covered) {
    g_cover = covered;
}

bool ScreenCovered() {
    return g_cover && g_cover();
}

Graphic* Raycast(const World& world, Vector2 reference) {
    if (ScreenCovered()) return nullptr;
    static std::vector<Graphic*> drawn;
    GraphicsInDrawOrder(world, drawn);
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
        if ((*it)->raycastTarget && (*it)->rectTransform()->ContainsWorldPoint(reference)) return *it;
    return nullptr;
}

bool ClickReaches(const GameObject& obj, std::string* why) {
    // The reason is put in words only when asked for: input asks every frame while a panel
    // covers the joystick, and a frame of play allocates nothing.
    auto fail = [&](auto reason) {
        if (why) *why = reason();
        return false;
    };
    if (ScreenCovered()) return fail([] { return std::string("an advert covers the screen"); });
    const auto* rt = obj.GetComponent<RectTransform>();
    if (!rt) return fail([&] { return obj.Path() + " has no RectTransform to be clicked at"; });
    const auto corners = rt->GetWorldCorners();
    const Vector2 centre = (corners[0] + corners[2]) * 0.5f;
    const Graphic* hit = Raycast(*obj.world(), centre);
    if (!hit) return fail([&] { return "nothing at the centre of " + obj.Path() + " takes clicks"; });
    if (!hit->transform()->IsChildOf(obj.transform()))
        return fail([&] { return hit->gameObject()->Path() + " covers " + obj.Path(); });
    return true;
}
}  // namespace UI

EventSystem* EventSystem::current() {
    auto& list = Instances();
    std::erase_if(list, [](const Ref<EventSystem>& r) { return !r; });
    World* w = World::Current();
    for (auto& r : list)
        if (r->isActiveAndEnabled() && (!w || r->gameObject()->world() == w)) return r.get();
    return nullptr;
}

void EventSystem::OnEnable() {
    if (EventSystem* other = current(); other && other != this)
        Log::Warningf("More than one EventSystem: {} delivers the pointer, {} waits",
                      other->gameObject()->Path(), gameObject()->Path());
    Instances().emplace_back(this);
}

void EventSystem::OnDisable() {
    std::erase_if(Instances(), [this](const Ref<EventSystem>& r) { return !r || r.get() == this; });
    // A press in progress ends with the system that took it; nothing receives its release.
    down_ = false;
    press_ = clickOwner_ = dragOwner_ = nullptr;
}

void EventSystem::PointerDown(Vector2 p) {
    down_ = true;
    pressPosition_ = lastPosition_ = p;
    Graphic* hit = UI::Raycast(*gameObject()->world(), p);
    GameObject* go = hit ? hit->gameObject() : nullptr;
    press_ = go;
    PointerEventData e{p, p, {0, 0}};
    Bubble<IPointerDownHandler>(go, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    // Found after the press is delivered: a down handler may switch a click handler off.
    go = press_.get();
    clickOwner_ = HandlerOwner<IPointerClickHandler>(go);
    dragOwner_ = HandlerOwner<IDragHandler>(go);
}

void EventSystem::PointerMove(Vector2 p) {
    if (!down_ || p == lastPosition_) {
        lastPosition_ = p;
        return;
    }
    PointerEventData e{p, pressPosition_, p - lastPosition_};
    lastPosition_ = p;
    if (GameObject* d = dragOwner_.get())
        DeliverTo<IDragHandler>(d, "OnDrag", [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::PointerUp(Vector2 p) {
    if (!down_) return;
    // The pointer cannot jump while pressed: a release elsewhere drags there first.
    PointerMove(p);
    PointerEventData e{p, pressPosition_, {0, 0}};
    Ref<GameObject> clickOwner = clickOwner_;
    Ref<GameObject> pressed = press_;
    down_ = false;
    press_ = clickOwner_ = dragOwner_ = nullptr;
    Bubble<IPointerUpHandler>(pressed.get(), "OnPointerUp", [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    if (!clickOwner) return;
    Graphic* hit = UI::Raycast(*gameObject()->world(), p);
    if (HandlerOwner<IPointerClickHandler>(hit ? hit->gameObject() : nullptr) == clickOwner.get())
        DeliverTo<IPointerClickHandler>(clickOwner.get(), "OnPointerClick",
                                        [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
}

void EventSystem::Bind(TypeBuilder<EventSystem>& t) {
    t.base<Behaviour>();
}

}  // namespace bf
