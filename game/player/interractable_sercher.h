// The dolphin's sense of what is near it: a trigger volume on the dolphin that reports every
// object with an IInterractable coming into and leaving its range. Volumes of objects without
// one (rocks, the ground, a creature's head) are ignored.
#pragma once
#include "game/creatures/interractable.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class InterractableSercher : public Behaviour {
public:
    Event<IInterractable*> OnObjectEnter;
    Event<IInterractable*> OnObjectExit;

    // Subscribes the two handlers of `owner`; the subscriptions end with it.
    template <class T>
    void Init(T* owner, void (T::*OnEnter)(IInterractable*), void (T::*OnExit)(IInterractable*)) {
        OnObjectEnter.Add(owner, OnEnter);
        OnObjectExit.Add(owner, OnExit);
    }

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void Bind(TypeBuilder<InterractableSercher>& t);
};

}  // namespace bf
