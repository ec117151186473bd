/*
 * Turns trigger contacts into OnObjectEnter and OnObjectExit events, raised only when the other
 * collider's object has an IInterractable.
 */
#include "game/player/interractable_sercher.h"

#include "platform/physics/physics.h"

namespace bf {

namespace {
// Null when the collider's own object lacks the component, which both handlers take as nothing to
// report.
IInterractable* InterractableOf(const Collider& volume) {
    return volume.gameObject()->GetComponent<IInterractable>();
}
}  // namespace

void InterractableSercher::OnTriggerEnter(Collider& other) {
    if (IInterractable* found = InterractableOf(other)) OnObjectEnter(found);
}

void InterractableSercher::OnTriggerExit(Collider& other) {
    if (IInterractable* found = InterractableOf(other)) OnObjectExit(found);
}

void InterractableSercher::Bind(TypeBuilder<InterractableSercher>& t) {
    t.base<Behaviour>();
}

}  // namespace bf
