// The object model's bookkeeping, open to the engine's own facilities (loaders, physics,
// animation, rendering, the UI event system) and closed to game code, which never includes this.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/core/world.h"

namespace bf {

class EngineAccess {
public:
    // Objects the engine keeps for itself (prefab templates, facility holders): lookups, the UI
    // and the renderer never see them, and scene loads leave them alone.
    static void Hide(GameObject& go) { go.hidden_ = true; }
    static bool Hidden(const GameObject& go) { return go.hidden_; }
    static bool Persistent(const GameObject& go) { return go.persistent_; }
    // Destroy was called; the object goes at the end of the frame.
    static bool DestroyPending(const GameObject& go) { return go.destroyPending_; }
    // Made by a loader and not yet handed to the world: no callbacks, no activation walks.
    static void Stage(GameObject& go) { go.staged_ = true; }
    static void Adopt(World& world, std::unique_ptr<GameObject> go) { world.AdoptObject(std::move(go)); }
    // Creation order, the order of every per-frame callback.
    static uint64_t CreationOrder(const Component& c) { return c.order_; }
    // The type a data file or AddComponent(type) gave the component, when one did.
    static const TypeInfo* GivenType(const Component& c) { return c.type_; }
};

}  // namespace bf
