// The World owns every scene object of the running game, drives one frame of the main loop and
// loads scenes. Facilities (physics, animation, audio, rendering) join the loop as Systems.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace bf {

// A facility's share of each frame. Every hook is optional.
class System {
public:
    virtual ~System() = default;
    virtual void Input() {}                  // step 1, before anything else
    virtual void AfterFixedUpdate(float) {}  // step 2, after the FixedUpdate of all: the physics step
    virtual void Animate(float, float) {}    // step 5: scaled and unscaled frame time
    virtual void EndOfFrame() {}             // after destroys and loads
    virtual void Render() {}                 // step 7
    virtual void OnSceneUnload() {}          // every non-kept object is gone
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world game code talks to through the free functions below.
    static World* Current() { return current_; }
    static void SetCurrent(World* w) { current_ = w; }

    GameObject* CreateObject(std::string name = "GameObject", Transform* parent = nullptr);
    // Deferred to the end of the frame; destroying a parent destroys its children.
    void Destroy(GameObject* obj);
    void Destroy(Component* c);
    // Destroys at once (used by scene unloading and tests); runs OnDisable/OnDestroy.
    void DestroyImmediate(GameObject* obj);
    void DontDestroyOnLoad(GameObject* obj);

    // Lookups among active objects.
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType() const {
        for (auto& o : objects_)
            if (!o->destroyPending_ && o->activeInHierarchy())
                if (auto* c = o->GetComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (!o->destroyPending_ && o->activeInHierarchy())
                for (T* c : o->GetComponents<T>())
                    out.push_back(c);
        return out;
    }
    // Any object, active or not, by path from a root ("Willages/North"); used by data files.
    GameObject* FindByPath(std::string_view path, bool includeInactive) const;
    std::vector<GameObject*> Roots() const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // Scene loading happens at the end of the frame.
    void LoadScene(std::string_view name);
    const std::string& sceneName() const { return sceneName_; }
    bool scenePending() const { return !pendingScene_.empty(); }
    // Loads now (the runner's first scene, tests). Returns false and logs when the file is bad;
    // the running scene is kept then.
    bool LoadSceneNow(const std::string& name);

    // One frame of `dt` real seconds.
    void Frame(double dt);
    // Pieces of a frame, for tests that step by hand.
    void RunPendingStarts();
    void RunFixedSteps(double scaledDt);
    void RunUpdates();
    void RunLateUpdates();
    void FlushDestroys();

    void AddSystem(System* s);
    void RemoveSystem(System* s);
    RoutineScheduler& routines() { return routines_; }

    // Most fixed steps one frame may run; the rest of a long frame's time is dropped.
    int maxFixedStepsPerFrame = 10;

    // Batched creation: objects made between Begin and End get their Awake/OnEnable at End,
    // in creation order, depth first (scene loads and Instantiate).
    void BeginBatch();
    void EndBatch();
    bool inBatch() const { return batchDepth_ > 0; }

    // Invoke(name, delay) bookkeeping.
    void AddInvoke(Behaviour* b, std::string name, double due);
    void CancelInvokes(const Behaviour* b, std::string_view name);
    bool HasInvoke(const Behaviour* b, std::string_view name) const;

    // Runs a game callback, logging what it throws instead of ending the frame.
    template <class F>
    static void Guard(const Component* c, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ReportCallbackError(c, what, e.what());
        }
    }
    static void ReportCallbackError(const Component* c, const char* what, const char* message);

private:
    // Activation and attachment, driven by GameObject, Behaviour and Transform.
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    friend class EngineAccess;
    void OnComponentAttached(Component* c);
    void PropagateActive(GameObject* root, bool nowActive);
    void EnableBehaviour(Behaviour* b);
    void DisableBehaviour(Behaviour* b);
    void AdoptObject(std::unique_ptr<GameObject> obj);  // from the loader's staging
    void AwakenTree(GameObject* obj);
    void DestroyNow(GameObject* obj);
    void DestroyComponentNow(Component* c);
    void RunInvokes();
    void UnloadScene();
    template <class F>
    void ForEachSystem(F&& f);
    template <class F>
    void ForEachLiveBehaviour(const char* callback, F&& call);
    void CompactBehaviours();  // drops destroyed behaviours, or marks them while a pass runs
    struct WalkBuffers {
        std::vector<Ref<GameObject>> order;
        std::vector<GameObject*> stack;
    };
    std::vector<WalkBuffers> walkBuffers_;  // one per nesting level of PropagateActive
    size_t walkDepth_ = 0;
    int systemWalks_ = 0;

    static World* current_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;  // creation order; nulls compacted after destroys
    std::vector<Behaviour*> pendingStarts_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<GameObject*> batchObjects_;
    std::vector<System*> systems_;
    struct PendingInvoke {
        Ref<Behaviour> target;
        std::string name;
        double due;
        bool cancelled;
    };
    std::vector<PendingInvoke> invokes_;
    RoutineScheduler routines_;
    std::string sceneName_;
    std::string pendingScene_;
    double fixedAccumulator_ = 0;
    int batchDepth_ = 0;
    uint64_t nextOrder_ = 1;
    bool behavioursDirty_ = false;
    int behaviourPasses_ = 0;  // ForEachLiveBehaviour walks under way
};

// The game's view of the current world.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
template <class T>
T* Instantiate(const T& component, Transform* parent = nullptr) {
    GameObject* copy = Instantiate(*component.gameObject(), parent);
    // The copy has the same component layout, so the component at the same index is the twin.
    const auto& src = component.gameObject()->components();
    for (size_t i = 0; i < src.size(); ++i)
        if (src[i].get() == &component) return static_cast<T*>(copy->components()[i].get());
    return nullptr;
}
void Destroy(GameObject* obj);
void Destroy(Component* c);
void DontDestroyOnLoad(GameObject* obj);
GameObject* FindObject(std::string_view nameOrPath);
GameObject* FindWithTag(std::string_view tag);

namespace SceneManager {
void LoadScene(std::string_view name);
std::string ActiveSceneName();
}  // namespace SceneManager

}  // namespace bf
