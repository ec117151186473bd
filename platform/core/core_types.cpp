#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bf {

namespace {
// Loads a scene when told to: lets a button of a scene go to another scene by data alone.
class SceneLink : public Behaviour {
public:
    void Load(std::string scene) { SceneManager::LoadScene(scene); }
    static void Bind(TypeBuilder<SceneLink>& t) { t.base<Behaviour>().method("Load", &SceneLink::Load); }
};

struct TransformBinder {
    static void Bind(TypeBuilder<Transform>& t) {
        t.field("localPosition", &Transform::localPosition)
            .field("localRotation", &Transform::localRotation)
            .field("localScale", &Transform::localScale)
            .getter("position", &Transform::position)
            .getter("eulerAngles", &Transform::eulerAngles);
    }
};
}  // namespace

// A friend of Behaviour: the enabled flag is private, and data files set it before any callback.
struct BehaviourBinder {
    static void Bind(TypeBuilder<Behaviour>& t) {
        t.base<Component>().field("enabled", &Behaviour::enabled_);
    }
};

void RegisterCoreTypes() {
    // The two bases are registered for their fields and for references, never to be added as such.
    Registry::Register<Component>("Component").createComponent = nullptr;
    {
        TypeInfo& info = Registry::Register<Behaviour>("Behaviour");
        info.createComponent = nullptr;
        TypeBuilder<Behaviour> b(info);
        BehaviourBinder::Bind(b);
    }
    {
        TypeInfo& info = Registry::Register<Transform>("Transform");
        TypeBuilder<Transform> b(info);
        TransformBinder::Bind(b);
        b.base<Component>();
    }
    Registry::Register<SceneLink>("SceneLink");
}

}  // namespace bf
