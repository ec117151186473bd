#include "game/creatures/animation_event_ref.h"

namespace bf {

void AnimationEventRef::Init(std::vector<Callback> methods) {
    MethodsToCall = std::move(methods);
    _methods.clear();
    for (const Callback& c : MethodsToCall)
        _methods.push_back(c.method);
}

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
