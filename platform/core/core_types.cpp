#include "platform/core/registry.h"

namespace bf {

namespace {
struct TransformBinder {
    static void Bind(TypeBuilder<Transform>& t) {
        t.field("localPosition", &Transform::localPosition)
            .field("localRotation", &Transform::localRotation)
            .field("localScale", &Transform::localScale)
            .getter("position", &Transform::position)
            .getter("eulerAngles", &Transform::eulerAngles);
    }
};
struct BehaviourBinder {
    static void Bind(TypeBuilder<Behaviour>& t) {
        t.base<Component>().field("enabled", &Behaviour::enabled_);
    }
};
}  // namespace

void RegisterCoreTypes() {
    Registry::Register<Component>("Component");
    {
        TypeInfo& info = Registry::Register<Behaviour>("Behaviour");
        TypeBuilder<Behaviour> b(info);
        BehaviourBinder::Bind(b);
    }
    {
        TypeInfo& info = Registry::Register<Transform>("Transform");
        TypeBuilder<Transform> b(info);
        TransformBinder::Bind(b);
        b.base<Component>();
    }
}

}  // namespace bf
