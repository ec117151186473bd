/*
 * Keeps the callbacks an owner registers and runs the one whose number the called MethodN carries;
 * the name list is rebuilt alongside at each registration.
 */
#include "game/creatures/animation_event_ref.h"

namespace bf {

void AnimationEventRef::Init(std::span<const Callback> methods) {
    // Assigned in place: the lists keep their storage from one registration to the next.
    MethodsToCall.assign(methods.begin(), methods.end());
    _methods.resize(MethodsToCall.size());
    for (size_t i = 0; i < MethodsToCall.size(); ++i)
        _methods[i] = MethodsToCall[i].method;
}

// n counts from 1 and must not be 0: with two callbacks registered, 2 runs element 1 and 3 does
// nothing.
void AnimationEventRef::CallNth(size_t n) const {
    if (MethodsToCall.size() >= n) MethodsToCall[n - 1]();
}

void AnimationEventRef::Bind(TypeBuilder<AnimationEventRef>& t) {
    t.base<Behaviour>()
        .field("_methods", &AnimationEventRef::_methods)
        .method("Method1", &AnimationEventRef::Method1)
        .method("Method2", &AnimationEventRef::Method2)
        .method("Method3", &AnimationEventRef::Method3)
        .method("Method4", &AnimationEventRef::Method4)
        .method("Method5", &AnimationEventRef::Method5)
        .method("Method6", &AnimationEventRef::Method6);
}

}  // namespace bf
