/*
 * Owns a world's game objects and drives them through each frame, from input to rendering. New
 * components get Awake and OnEnable at once or when a batch closes, then queue for Start; the
 * per-frame passes call only started behaviours. Destruction is normally queued to the end of the
 * frame. Because callbacks can change the shared lists, these are walked by index while callbacks
 * run, and removals leave null holes that are closed later.
 */
#include "platform/core/world.h"

#include <algorithm>

#include "platform/core/loader.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"

namespace bf {

World* World::current_ = nullptr;

template <class F>
void World::ForEachSystem(F&& f) {
    ++systemWalks_;
    for (size_t i = 0; i < systems_.size(); ++i)
        if (System* s = systems_[i]) f(s);
    if (--systemWalks_ == 0) std::erase(systems_, nullptr);
}

World::World() {
    if (!current_) current_ = this;
    behaviours_.reserve(1024);
    pendingStarts_.reserve(256);
    pendingDestroy_.reserve(64);
}

World::~World() {
    // Routine frames are destroyed while the objects their locals may point at still exist.
    routines_.Clear();
    // Teardown runs no game callbacks: the process or the test is over.
    objects_.clear();
    if (current_ == this) current_ = nullptr;
}

void World::ReportCallbackError(const Component* c, const char* what, const char* message) {
    std::string who = c && c->gameObject() ? c->gameObject()->Path() : std::string("?");
    const TypeInfo* t = c ? c->type() : nullptr;
    std::string type = t ? t->name : c ? DemangledName(typeid(*c)) : std::string("no component");
    Log::Errorf("Error in {} of {} ({}): {}", what, who, type, message);
}

GameObject* World::CreateObject(std::string name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(this, std::move(name));
    GameObject* raw = obj.get();
    raw->transform()->order_ = nextOrder_++;
    objects_.push_back(std::move(obj));
    if (inBatch()) batchObjects_.push_back(raw);
    if (parent) raw->transform()->SetParent(parent, false);
    return raw;
}

// Takes over a staged object. Its components get their order numbers only now and nothing is
// called yet: the object goes on the batch list even if no batch is open, so an EndBatch has to
// follow.
void World::AdoptObject(std::unique_ptr<GameObject> obj) {
    GameObject* raw = obj.get();
    raw->staged_ = false;
    objects_.push_back(std::move(obj));
    for (auto& c : raw->components()) {
        c->order_ = nextOrder_++;
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours_.push_back(b);
    }
    batchObjects_.push_back(raw);
}

void World::OnComponentAttached(Component* c) {
    c->order_ = nextOrder_++;
    auto* b = dynamic_cast<Behaviour*>(c);
    if (b) behaviours_.push_back(b);
    GameObject* go = c->gameObject();
    if (inBatch() || !go->activeInHierarchy()) return;
    // Set before the call, so that an Awake which switches its own object or component is not
    // entered a second time.
    c->awoken_ = true;
    Guard(c, "Awake", [&] { c->Awake(); });
    if (b && b->enabled_ && !b->destroyed() && go->activeInHierarchy()) EnableBehaviour(b);
}

void World::EnableBehaviour(Behaviour* b) {
    GameObject* go = b->gameObject();
    if (!go || go->staged_ || !go->activeInHierarchy() || b->destroyed() || !b->enabled_) return;
    // A behaviour that another one enables before its own turn still gets Awake before OnEnable.
    if (!b->awoken_) {
        b->awoken_ = true;
        Guard(b, "Awake", [&] { b->Awake(); });
    }
    if (b->enabledCalled_ || !b->enabled_ || !go->activeInHierarchy()) return;
    b->enabledCalled_ = true;
    Guard(b, "OnEnable", [&] { b->OnEnable(); });
    // Switching off and on again before Start adds no second entry, and a started behaviour is not
    // queued again.
    if (!b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        pendingStarts_.push_back(b);
    }
}

void World::DisableBehaviour(Behaviour* b) {
    if (!b->enabledCalled_) return;
    b->enabledCalled_ = false;
    Guard(b, "OnDisable", [&] { b->OnDisable(); });
}

// Holds back Awake and OnEnable so that the objects of a batch can all exist before the first
// callback. Batches nest: with two open, the first EndBatch lowers the depth from 2 to 1 and
// returns, the second reaches 0 and awakens.
void World::BeginBatch() {
    ++batchDepth_;
}

void World::EndBatch() {
    if (--batchDepth_ > 0) return;
    // Awake/OnEnable may create objects of their own; those join the end of the list.
    for (size_t i = 0; i < batchObjects_.size(); ++i) {
        GameObject* go = batchObjects_[i];
        if (go->destroyPending_ || !go->activeInHierarchy()) continue;
        AwakenTree(go);
    }
    batchObjects_.clear();
}

// Awake then OnEnable for each component of one object, in component order.
void World::AwakenTree(GameObject* go) {
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        if (c->destroyed()) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            Guard(c, "Awake", [&] { c->Awake(); });
        }
        if (!go->activeInHierarchy()) return;
        if (auto* b = dynamic_cast<Behaviour*>(c)) EnableBehaviour(b);
    }
}

// Runs the callbacks for root and the descendants its change reaches. A child whose own switch is
// off is left out with all below it, since its state in the hierarchy stays the same.
void World::PropagateActive(GameObject* root, bool nowActive) {
    // Pooled objects switch on and off all through play, so the walk reuses its buffers; a
    // callback that switches another object starts a walk one level deeper with buffers of its own.
    if (walkBuffers_.size() <= walkDepth_) walkBuffers_.resize(walkDepth_ + 1);
    WalkBuffers& buf = walkBuffers_[walkDepth_];
    ++walkDepth_;
    struct Leave {
        size_t& depth;
        ~Leave() { --depth; }
    } leave{walkDepth_};
    // Callbacks may rearrange the hierarchy: walk a snapshot of it, checking each object again.
    buf.order.clear();
    buf.stack.clear();
    buf.stack.push_back(root);
    while (!buf.stack.empty()) {
        GameObject* go = buf.stack.back();
        buf.stack.pop_back();
        buf.order.emplace_back(go);
        // Children are pushed last to first so that they pop in sibling order: for A and B, B is
        // pushed, then A, and A with its subtree is listed before B.
        auto& kids = go->transform()->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->gameObject()->activeSelf()) buf.stack.push_back((*it)->gameObject());
    }
    // Indexes, not iterators: a deeper walk may grow walkBuffers_ and move this level's buffers.
    for (size_t k = 0; k < walkBuffers_[walkDepth_ - 1].order.size(); ++k) {
        GameObject* go = walkBuffers_[walkDepth_ - 1].order[k].get();
        if (!go || go->staged_) continue;
        if (nowActive) {
            if (go->destroyPending_) continue;
            if (go->activeInHierarchy()) AwakenTree(go);
        } else {
            for (size_t i = 0; i < go->components().size(); ++i) {
                auto* b = dynamic_cast<Behaviour*>(go->components()[i].get());
                if (!b) continue;
                DisableBehaviour(b);
                // Comes after OnDisable, so routines started in that callback end too; a behaviour
                // that was already disabled also has its routines stopped.
                routines_.StopAll(b);
            }
        }
    }
}

// Calls Start on queued behaviours, including those that join during the pass. The queued mark is
// cleared even for one that is now inactive: it leaves the queue unstarted, and EnableBehaviour
// can queue it again.
void World::RunPendingStarts() {
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Behaviour* b = pendingStarts_[i];
        if (!b) continue;
        b->startQueued_ = false;
        if (b->started_ || !b->isActiveAndEnabled()) continue;
        b->started_ = true;
        Guard(b, "Start", [&] { b->Start(); });
    }
    pendingStarts_.clear();
}

// Behaviours that join during the pass wait for the next one. The skip is the unlikely branch so
// that the call stays on the loop's straight path: laid out the other way round (the call jumped
// to out of line) a pass measured three to four times the cost of a plain loop of the same calls.
template <class F>
void World::ForEachLiveBehaviour(const char* callback, F&& call) {
    // While the count is above 0, CompactBehaviours leaves holes instead of moving entries, which
    // keeps the index below correct.
    struct Pass {
        int& passes;
        ~Pass() { --passes; }
    } pass{++behaviourPasses_};
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        // isActiveAndEnabled and started, with one branch rather than four.
        if (!b || !(b->started_ & b->enabled_ & b->objectActive_ & !b->destroyed())) [[unlikely]]
            continue;
        Guard(b, callback, [&] { call(b); });
    }
}

// Turns uneven frame times into equal steps and carries the rest over. With a step of 0.02 and
// frames of 0.05 s, the first frame runs 2 steps and keeps 0.01; the next has 0.06 and runs 3. A
// step of 0 runs none, as it would loop for ever.
void World::RunFixedSteps(double scaledDt) {
    const double step = Time::fixedDeltaTime;
    fixedAccumulator_ += scaledDt;
    int steps = 0;
    float savedDelta = Time::deltaTime;
    // A tiny tolerance keeps 0.02 s of accumulated float frame times from missing a step.
    while (step > 0 && fixedAccumulator_ >= step - 1e-9) {
        // Drops the backlog once the limit is reached, so that a slow frame does not burden the
        // ones after it with ever more steps; that game time never reaches FixedUpdate.
        if (steps == maxFixedStepsPerFrame) {
            fixedAccumulator_ = 0;
            break;
        }
        Time::deltaTime = Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        ForEachLiveBehaviour("FixedUpdate", [](Behaviour* b) { b->FixedUpdate(); });
        ForEachSystem([&](System* s) { s->AfterFixedUpdate(Time::fixedDeltaTime); });
        fixedAccumulator_ -= step;
        ++steps;
    }
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
    Time::deltaTime = savedDelta;
}

void World::RunUpdates() {
    ForEachLiveBehaviour("Update", [](Behaviour* b) { b->Update(); });
}

void World::RunLateUpdates() {
    ForEachLiveBehaviour("LateUpdate", [](Behaviour* b) { b->LateUpdate(); });
}

void World::Frame(double dt) {
    Time::frameCount += 1;
    Time::unscaledDeltaTime = static_cast<float>(dt);
    Time::deltaTime = static_cast<float>(dt * Time::timeScale);
    // The clocks add up in double and the floats are copied from them. A float past 131072 s moves
    // in steps of 1/64 s, so adding 0.016 s frames to it directly would drift.
    Time::unscaledTimeAsDouble += dt;
    Time::timeAsDouble += dt * Time::timeScale;
    Time::unscaledTime = static_cast<float>(Time::unscaledTimeAsDouble);
    Time::time = static_cast<float>(Time::timeAsDouble);

    ForEachSystem([&](System* s) { s->Input(); });
    RunPendingStarts();
    // timeScale is read again here: a pause set by an input hook or a Start already stops this
    // frame's fixed steps, while deltaTime keeps the value computed above.
    RunFixedSteps(dt * Time::timeScale);
    RunPendingStarts();
    RunUpdates();
    routines_.Tick();
    RunInvokes();
    ForEachSystem([&](System* s) { s->Animate(Time::deltaTime, Time::unscaledDeltaTime); });
    RunLateUpdates();
    FlushDestroys();
    if (!pendingScene_.empty()) {
        // Taken out before loading, so that a LoadScene called by the new scene's callbacks is
        // kept for the next frame.
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
    ForEachSystem([&](System* s) { s->EndOfFrame(); });
    ForEachSystem([&](System* s) { s->Render(); });
}

// Runs each due invoke once. Those added by a call wait for the next frame because the count is
// taken first. Only a vanished or destroyed target is skipped; a disabled one is still called.
void World::RunInvokes() {
    const size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || invokes_[i].due > Time::timeAsDouble + 1e-9) continue;
        invokes_[i].cancelled = true;
        Behaviour* b = invokes_[i].target.get();
        if (!b || b->destroyed()) continue;
        std::string name = invokes_[i].name;  // the call may add invokes and move the vector
        CallMethod(b, name, {});
    }
    std::erase_if(invokes_, [](const PendingInvoke& p) { return p.cancelled; });
}

void World::AddInvoke(Behaviour* b, std::string name, double due) {
    invokes_.push_back({Ref<Behaviour>(b), std::move(name), due, false});
}

// An empty name matches all of the behaviour's invokes. Entries are only marked, since RunInvokes
// may be walking the list; it erases them at its end.
void World::CancelInvokes(const Behaviour* b, std::string_view name) {
    for (auto& p : invokes_)
        if (p.target.get() == b && (name.empty() || p.name == name)) p.cancelled = true;
}

bool World::HasInvoke(const Behaviour* b, std::string_view name) const {
    for (auto& p : invokes_)
        if (!p.cancelled && p.target.get() == b && (name.empty() || p.name == name)) return true;
    return false;
}

void World::Destroy(GameObject* obj) {
    if (!obj || obj->destroyPending_) return;
    obj->destroyPending_ = true;
    pendingDestroy_.push_back(obj);
}

void World::Destroy(Component* c) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("A Transform cannot be destroyed on its own; destroy its game object instead");
        return;
    }
    if (c->destroyed()) return;
    pendingComponentDestroy_.push_back(c);
}

void World::DestroyComponentNow(Component* c) {
    if (c->destroyed()) return;
    GameObject* go = c->gameObject();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        DisableBehaviour(b);
        routines_.StopAll(b);
    }
    if (c->awoken_) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    c->destroyed_ = true;
    // Pointers are blanked, not erased, so that a running walk keeps its place; this has to come
    // before the component is freed below.
    for (auto& b : behaviours_)
        if (b == c) b = nullptr;
    for (auto& b : pendingStarts_)
        if (b == c) b = nullptr;
    behavioursDirty_ = true;
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](auto& p) { return p.get() == c; });
    if (it != comps.end()) comps.erase(it);
}

// Shuts down a whole subtree, inactive children included, without freeing it. OnDisable runs
// across the subtree before the first OnDestroy. behaviours_ still points at the dead components
// afterwards, so callers must run CompactBehaviours, which reads their destroyed mark, before they
// erase from objects_.
void World::DestroyNow(GameObject* obj) {
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> stack{obj};
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        subtree.push_back(go);
        auto& kids = go->transform()->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back((*it)->gameObject());
    }
    if (obj->activeInHierarchy()) PropagateActive(obj, false);
    for (GameObject* go : subtree) {
        go->destroyPending_ = true;
        for (size_t i = 0; i < go->components().size(); ++i) {
            Component* c = go->components()[i].get();
            if (auto* b = dynamic_cast<Behaviour*>(c)) routines_.StopAll(b);
            if (c->awoken_ && !c->destroyed()) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
            c->destroyed_ = true;
        }
        go->destroyed_ = true;
    }
    obj->transform()->DetachFromParent();
    for (GameObject* go : subtree) {
        for (auto& c : go->components()) {
            Component* raw = c.get();
            for (auto& b : pendingStarts_)
                if (b == raw) b = nullptr;
        }
    }
    behavioursDirty_ = true;
}

void World::FlushDestroys() {
    for (size_t i = 0; i < pendingComponentDestroy_.size(); ++i)
        DestroyComponentNow(pendingComponentDestroy_[i]);
    pendingComponentDestroy_.clear();
    // Objects are freed after the whole list is done: if a parent and its child are both queued,
    // the child's pointer still holds on its own turn, and its components, already marked, get no
    // second OnDestroy.
    for (size_t i = 0; i < pendingDestroy_.size(); ++i)
        DestroyNow(pendingDestroy_[i]);
    bool objectsGone = !pendingDestroy_.empty();
    pendingDestroy_.clear();
    if (behavioursDirty_) CompactBehaviours();
    if (objectsGone)
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyPending_; });
}

// With A, X, B listed and X dead, erasing X while a pass stands on it would move B into its place,
// and the next index would miss B.
void World::CompactBehaviours() {
    if (behaviourPasses_ > 0) {
        // A pass walks the list by index (a callback destroyed objects at once): leave holes
        // where the dead were, closed at the end of the frame.
        for (Behaviour*& b : behaviours_)
            if (b && b->destroyed()) b = nullptr;
        behavioursDirty_ = true;
        return;
    }
    std::erase_if(behaviours_, [](Behaviour* b) { return b == nullptr || b->destroyed(); });
    behavioursDirty_ = false;
}

void World::DestroyImmediate(GameObject* obj) {
    if (!obj) return;
    if (!obj->destroyPending_) {
        obj->destroyPending_ = true;
    } else {
        // Otherwise FlushDestroys would visit the object after it has been freed.
        std::erase(pendingDestroy_, obj);
    }
    DestroyNow(obj);
    CompactBehaviours();
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyPending_; });
}

// The mark goes on the root because UnloadScene tests roots only; the whole tree is kept with it.
void World::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    GameObject* root = obj->transform()->root()->gameObject();
    if (root != obj) Log::Warning("DontDestroyOnLoad only works for root objects; keeping its root instead");
    root->persistent_ = true;
}

std::vector<GameObject*> World::Roots() const {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform()->parent() && !o->hidden_ && !o->destroyPending_) roots.push_back(o.get());
    return roots;
}

// The first part names a root, the rest is looked up below it. "/Player/Camera" loses its leading
// slash, has the next one at index 6, and splits into root "Player" and child "Camera". If that
// fails, the next root of the same name is tried.
GameObject* World::FindByPath(std::string_view path, bool includeInactive) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (auto& o : objects_) {
        if (o->transform()->parent() || o->hidden_ || o->destroyPending_ || o->name != rootName) continue;
        Transform* t =
            slash == std::string_view::npos ? o->transform() : o->transform()->Find(path.substr(slash + 1));
        if (!t) continue;
        if (!includeInactive && !t->gameObject()->activeInHierarchy()) continue;
        return t->gameObject();
    }
    return nullptr;
}

// A slash anywhere makes it a path from a root, so "/Player" matches roots only; a plain name
// matches at any depth, first in list order.
GameObject* World::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) return FindByPath(nameOrPath, false);
    for (auto& o : objects_)
        if (!o->hidden_ && !o->destroyPending_ && o->name == nameOrPath && o->activeInHierarchy())
            return o.get();
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->hidden_ && !o->destroyPending_ && o->tag == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->hidden_ && !o->destroyPending_ && o->tag == tag && o->activeInHierarchy())
            out.push_back(o.get());
    return out;
}

// Takes effect late in Frame. A second call before then replaces the first, and an empty name
// cancels it.
void World::LoadScene(std::string_view name) {
    pendingScene_ = std::string(name);
}

void World::UnloadScene() {
    // Gathered first, because callbacks run by DestroyNow may add to objects_ and upset a walk
    // over it.
    std::vector<GameObject*> doomed;
    for (auto& o : objects_)
        if (!o->transform()->parent() && !o->persistent_ && !o->hidden_ && !o->destroyPending_)
            doomed.push_back(o.get());
    for (GameObject* go : doomed) {
        if (go->destroyPending_) continue;
        go->destroyPending_ = true;
        DestroyNow(go);
    }
    pendingDestroy_.clear();
    CompactBehaviours();
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyPending_; });
    std::erase_if(invokes_, [](const PendingInvoke& p) { return p.target.get() == nullptr; });
    ForEachSystem([&](System* s) { s->OnSceneUnload(); });
}

bool World::LoadSceneNow(const std::string& name) {
    std::string error;
    // The new scene is staged before the old one is unloaded, so a failed load leaves the running
    // scene in place.
    auto staged = StageScene(*this, name, &error);
    if (!staged) {
        Log::Errorf("Scene '{}' could not be loaded: {}", name, error);
        return false;
    }
    UnloadScene();
    sceneName_ = name;
    Trace::Emit("scene", {{"name", name}});
    CommitStaged(*this, *staged);
    return true;
}

void World::AddSystem(System* s) {
    if (std::find(systems_.begin(), systems_.end(), s) == systems_.end()) systems_.push_back(s);
}
// A hook may add or remove systems (a click that starts a facility): removed ones leave a gap
// until the walk is over, added ones join at once.
void World::RemoveSystem(System* s) {
    for (auto& e : systems_)
        if (e == s) e = nullptr;
    if (systemWalks_ == 0) std::erase(systems_, nullptr);
}

// ---- free functions --------------------------------------------------------------------------

namespace {
// Gives the free functions below the current world, and throws rather than let them work on null.
World& W() {
    World* w = World::Current();
    if (!w) throw std::logic_error("no World is running");
    return *w;
}
}  // namespace

void Destroy(GameObject* obj) {
    W().Destroy(obj);
}
void Destroy(Component* c) {
    W().Destroy(c);
}
void DontDestroyOnLoad(GameObject* obj) {
    W().DontDestroyOnLoad(obj);
}
GameObject* FindObject(std::string_view nameOrPath) {
    return W().Find(nameOrPath);
}
GameObject* FindWithTag(std::string_view tag) {
    return W().FindWithTag(tag);
}

namespace SceneManager {
void LoadScene(std::string_view name) {
    W().LoadScene(name);
}
std::string ActiveSceneName() {
    return W().sceneName();
}
}  // namespace SceneManager

}  // namespace bf
