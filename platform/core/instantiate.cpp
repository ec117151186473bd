// Instantiate: copies a hierarchy object by object and field by field through the type registry.
// The copies are staged like a loaded file and join the world together, so their Awake/OnEnable
// run in depth-first order once every reference is bound.
#include <algorithm>

#include "platform/core/engine_access.h"
#include "platform/core/loader.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bf {

// Binary search, so the pairs must already be sorted by original: Seal has to run between the last
// Pair and the first lookup. `inside` reports whether the original was part of the copy, which the
// returned pointer alone does not state.
Object* CopyContext::Find(const Object* original, bool& inside) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), original,
                               [](const auto& pair, const Object* o) { return pair.first < o; });
    inside = it != pairs_.end() && it->first == original;
    return inside ? it->second : nullptr;
}

// References between objects of the hierarchy move to the twins. A reference to an object outside
// it keeps pointing at that same object, and a null stays null.
GameObject* CopyContext::Map(GameObject* original) const {
    bool inside = false;
    Object* copy = Find(original, inside);
    return inside ? static_cast<GameObject*>(copy) : original;
}

Component* CopyContext::Map(Component* original) const {
    bool inside = false;
    Object* copy = Find(original, inside);
    if (inside) return static_cast<Component*>(copy);
    // A component of a copied object that was not copied itself (being destroyed) has no twin.
    Find(original->gameObject(), inside);
    return inside ? nullptr : original;
}

// Sorts by the same pointer order that Find searches in; a pair added afterwards would break that
// search.
void CopyContext::Seal() {
    std::sort(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Each TypeInfo lists just its own fields, so the walk goes on through base() to copy the
// inherited ones too. The same two record pointers serve every step of the chain.
void copy_detail::CopyRecord(std::type_index t, const void* from, void* to, CopyContext& ctx) {
    for (const TypeInfo* info = Registry::Of(t); info; info = info->base())
        for (const TypeInfo::Field& f : info->fields)
            f.copy(from, to, ctx);
}

namespace {

// One component whose fields are still to be copied. The list is worked off after the whole tree
// exists, because a field may refer to an object that comes later in the walk.
struct ComponentCopy {
    const Component* original;
    Component* copy;
    const TypeInfo* type;
};

// Creates the copy of `original` and its subtree with their components, fields not yet copied.
GameObject* CopyTree(const GameObject& original, GameObject* parent, StagedScene& staged,
                     std::vector<ComponentCopy>& components, CopyContext& ctx) {
    auto owned = std::make_unique<GameObject>(original.world(), original.name);
    GameObject* go = owned.get();
    EngineAccess::Stage(*go);
    staged.objects.push_back(std::move(owned));
    ctx.Pair(&original, go);
    // The transform is paired here because the new object brings its own and the component loop
    // below skips it.
    ctx.Pair(original.transform(), go->transform());
    if (parent) go->transform()->SetParent(parent->transform(), false);
    go->tag = original.tag;
    go->layer = original.layer;
    if (!original.activeSelf()) go->SetActive(false);
    const Transform& from = *original.transform();
    Transform& to = *go->transform();
    to.localPosition = from.localPosition;
    to.localRotation = from.localRotation;
    to.localScale = from.localScale;
    for (const auto& c : original.components()) {
        if (c.get() == original.transform() || c->destroyed()) continue;
        const TypeInfo* type = c->type();
        if (!type || !type->createComponent) {
            const Component& unregistered = *c;
            Log::Warningf("{}: a component of unregistered type {} is not copied", original.Path(),
                          DemangledName(typeid(unregistered)));
            continue;
        }
        Component* copy = go->AddComponent(*type);
        ctx.Pair(c.get(), copy);
        components.push_back({c.get(), copy, type});
    }
    // The parent was staged before this recursion, so staged.objects ends up in depth-first order,
    // parents ahead of children.
    for (const Transform* child : from.children())
        CopyTree(*child->gameObject(), go, staged, components, ctx);
    return go;
}

}  // namespace

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    World* w = original.world();
    if (!w) throw std::logic_error("Instantiate of an object outside any world");
    StagedScene staged;
    GameObject* root = nullptr;
    try {
        CopyContext ctx;
        std::vector<ComponentCopy> components;
        root = CopyTree(original, nullptr, staged, components, ctx);
        ctx.Seal();
        for (const ComponentCopy& c : components) {
            // The cast is there because fromComponent takes a non-const pointer; CopyRecord
            // receives the result as const and writes only to the copy.
            auto* self = const_cast<Component*>(c.original);
            const void* from = c.type->fromComponent ? c.type->fromComponent(self) : self;
            void* to = c.type->fromComponent ? c.type->fromComponent(c.copy) : c.copy;
            copy_detail::CopyRecord(c.type->cppType, from, to, ctx);
        }
    } catch (const std::exception& e) {
        // Leaving here destroys the partial copies with `staged`; none of them has joined the
        // world yet.
        Log::Errorf("Instantiate of {} failed: {}", original.Path(), e.what());
        return nullptr;
    }
    root->name = original.name + "(Clone)";
    CommitCopy(*w, staged, *root, original, parent);
    return root;
}

void CommitCopy(World& world, StagedScene& staged, GameObject& copy, const GameObject& original,
                Transform* parent) {
    // Under a parent the copy keeps its local placement, now relative to that parent. Without one
    // it takes the original's world position and rotation: an original at local (1, 0, 0) below an
    // unrotated, unscaled parent at (10, 0, 0) gives a copy at (11, 0, 0). This precedes the
    // commit so that waking code sees the final place.
    if (parent) {
        copy.transform()->SetParent(parent, false);
    } else {
        copy.transform()->localPosition = original.transform()->position();
        copy.transform()->localRotation = original.transform()->rotation();
    }
    CommitStaged(world, staged);
}

}  // namespace bf
