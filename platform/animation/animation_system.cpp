#include <algorithm>
#include <map>

#include "platform/animation/animation_internal.h"
#include "platform/core/engine_access.h"

namespace bf {

namespace {
// Owns a world's animation system. It sits on a hidden object that survives scene loads, so the
// system lives exactly as long as its world and leaves the world's loop when the world goes.
class AnimationSystemHost final : public Component {
public:
    ~AnimationSystemHost() override {
        if (world && system) world->RemoveSystem(system.get());
    }
    World* world = nullptr;
    std::unique_ptr<AnimationSystem> system;
};

std::map<const World*, Ref<AnimationSystemHost>>& Hosts() {
    static std::map<const World*, Ref<AnimationSystemHost>> hosts;
    return hosts;
}

bool ByCreation(const Animator* a, const Animator* b) {
    return EngineAccess::CreationOrder(*a) < EngineAccess::CreationOrder(*b);
}
}  // namespace

AnimationSystem& AttachSystem(World& world, Ref<Component>* host) {
    auto& hosts = Hosts();
    AnimationSystemHost* h = nullptr;
    if (auto it = hosts.find(&world); it != hosts.end()) h = it->second.get();
    // A host of a world that ended reads as null, also when a new world has the same address.
    if (!h || h->world != &world) {
        GameObject* go = world.CreateObject("__animation");
        EngineAccess::Hide(*go);
        world.DontDestroyOnLoad(go);
        h = go->AddComponent<AnimationSystemHost>();
        h->world = &world;
        h->system = std::make_unique<AnimationSystem>();
        world.AddSystem(h->system.get());
        hosts[&world] = h;
    }
    if (host) *host = Ref<Component>(h);
    return *h->system;
}

AnimationSystem& Animation::Attach(World& world) {
    return AttachSystem(world, nullptr);
}

void AnimationSystem::Add(Animator* a) {
    if (stepping_) {
        if (std::find(joining_.begin(), joining_.end(), a) == joining_.end()) joining_.push_back(a);
        return;
    }
    auto it = std::lower_bound(animators_.begin(), animators_.end(), a, ByCreation);
    if (it != animators_.end() && *it == a) return;
    animators_.insert(it, a);
}

void AnimationSystem::Remove(Animator* a) {
    std::erase(joining_, a);
    auto it = std::find(animators_.begin(), animators_.end(), a);
    if (it == animators_.end()) return;
    if (stepping_) {
        *it = nullptr;
        holes_ = true;
    } else {
        animators_.erase(it);
    }
}

size_t AnimationSystem::animatorCount() const {
    return static_cast<size_t>(
               std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; })) +
           joining_.size();
}

void AnimationSystem::Animate(float scaledDt, float unscaledDt) {
    stepping_ = true;
    for (size_t i = 0; i < animators_.size(); ++i) {
        Animator* a = animators_[i];
        if (!a) continue;
        a->Advance(a->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDt : scaledDt);
    }
    stepping_ = false;
    if (holes_) {
        std::erase(animators_, nullptr);
        holes_ = false;
    }
    // Animators enabled during the step start with the next frame.
    for (Animator* a : joining_)
        Add(a);
    joining_.clear();
}

}  // namespace bf
