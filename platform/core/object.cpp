/*
 * Joins game objects, their components and their transforms into a tree, and passes routines and
 * delayed calls on to the world. The effective active state is cached on objects and components; a
 * changed flag or parent pushes it down the subtree first, and only then is the world told, unless
 * the object is still staged. Transforms store local placement only, so world values are worked
 * out through the parents on demand. Calls by name are looked up in the component's type
 * information.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {

// ---- Component -------------------------------------------------------------------------------

const std::string& Component::name() const {
    // Reads through the owner unchecked, so the component must already belong to an object.
    return gameObject_->name;
}
const std::string& Component::tag() const {
    return gameObject_->tag;
}
bool Component::CompareTag(std::string_view t) const {
    return gameObject_->tag == t;
}
const TypeInfo* Component::type() const {
    // AddComponent records the type; a component attached another way is looked up in the
    // registry. Callers here allow for a null result.
    return type_ ? type_ : Registry::OfComponent(this);
}

// ---- Behaviour -------------------------------------------------------------------------------

void Behaviour::SetEnabled(bool e) {
    if (enabled_ == e) return;
    // Stored before the world is told, so code run by the switch already sees the new value.
    // Without a world only the flag is kept.
    enabled_ = e;
    if (!gameObject_ || !gameObject_->world()) return;
    World* w = gameObject_->world();
    if (e) {
        w->EnableBehaviour(this);
    } else {
        w->DisableBehaviour(this);
    }
}

RoutineHandle Behaviour::StartCoroutine(Routine&& routine) {
    if (!gameObject_ || !gameObject_->activeInHierarchy()) {
        Log::Errorf("Coroutine couldn't be started because the game object '{}' is inactive",
                    gameObject_ ? gameObject_->name : "?");
        // A refused start returns an empty handle and leaves the caller's routine unmoved.
        return {};
    }
    return gameObject_->world()->routines().Start(this, std::move(routine), nullptr);
}

RoutineHandle Behaviour::StartCoroutine(std::string_view name) {
    const TypeInfo* t = type();
    const TypeInfo::RoutineEntry* r = t ? t->FindRoutine(name) : nullptr;
    if (!r) {
        Log::Errorf("No routine named '{}' on {} ({})", name, gameObject_->name,
                    t ? t->name : "unregistered type");
        return {};
    }
    if (!gameObject_->activeInHierarchy()) {
        Log::Errorf("Coroutine couldn't be started because the game object '{}' is inactive",
                    gameObject_->name);
        return {};
    }
    // Where the type supplies fromComponent, it turns the Component pointer into the one the
    // registered entry is called with; otherwise the pointer is passed as it is.
    Routine routine = r->start(t->fromComponent ? t->fromComponent(this) : this);
    // Hands over the registry's copy of the name, which is null-terminated; the string_view
    // argument need not be. StopCoroutine by name passes the registry's copy too.
    return gameObject_->world()->routines().Start(this, std::move(routine), r->name.c_str());
}

void Behaviour::StopCoroutine(RoutineHandle h) {
    if (gameObject_ && gameObject_->world()) gameObject_->world()->routines().Stop(h);
}

void Behaviour::StopCoroutine(std::string_view name) {
    const TypeInfo* t = type();
    const TypeInfo::RoutineEntry* r = t ? t->FindRoutine(name) : nullptr;
    if (r && gameObject_ && gameObject_->world())
        gameObject_->world()->routines().StopNamed(this, r->name.c_str());
}

void Behaviour::StopAllCoroutines() {
    if (gameObject_ && gameObject_->world()) gameObject_->world()->routines().StopAll(this);
}

void Behaviour::Invoke(std::string_view name, float delay) {
    if (!gameObject_ || !gameObject_->world()) return;
    const TypeInfo* t = type();
    // Checked now so that a misspelt name is reported at the call and not when the delay runs out.
    if (!t || !t->FindMethod(name)) {
        Log::Errorf("Trying to Invoke method {}.{} that does not exist",
                    t ? t->name : DemangledName(typeid(*this)), name);
        return;
    }
    // Negative delays count as zero. Rounding to a microsecond removes the error of widening a
    // float: 0.1f is 0.10000000149 as a double and becomes 0.1 again.
    gameObject_->world()->AddInvoke(
        this, std::string(name),
        Time::timeAsDouble + std::round(std::max(0.0, static_cast<double>(delay)) * 1e6) / 1e6);
}

void Behaviour::CancelInvoke() {
    if (gameObject_ && gameObject_->world()) gameObject_->world()->CancelInvokes(this, {});
}
void Behaviour::CancelInvoke(std::string_view name) {
    // A blank name is ignored, because an empty argument is what the overload above passes to
    // cancel without naming a method.
    if (gameObject_ && gameObject_->world() && !name.empty()) gameObject_->world()->CancelInvokes(this, name);
}
bool Behaviour::IsInvoking(std::string_view name) const {
    return gameObject_ && gameObject_->world() && gameObject_->world()->HasInvoke(this, name);
}

// ---- GameObject ------------------------------------------------------------------------------

GameObject::GameObject(World* world, std::string n) : name(std::move(n)), world_(world) {
    // The transform is the first component of the list, which owns it; transform_ is a plain
    // pointer into that list. It is linked by hand, not through Attach, so the world gets no
    // OnComponentAttached for it.
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->gameObject_ = this;
    t->objectActive_ = activeInHierarchy_;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform_->parent_;
    // An object is active only when its own flag is set and its parent is active. A child under a
    // switched-off parent keeps its flag, and so comes back when the parent does.
    const bool now = activeSelf_ && (!parent || parent->gameObject()->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // then every descendant is right already
    activeInHierarchy_ = now;
    for (auto& c : components_)
        c->objectActive_ = now;
    for (Transform* child : transform_->children_)
        child->gameObject()->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool before = activeInHierarchy_;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
    // Only a change of the effective state is announced: toggling a child of an inactive parent
    // just stores the flag. By now the whole subtree has been refreshed, so callbacks see its
    // final state.
    if (before != activeInHierarchy_ && world_ && !staged_) world_->PropagateActive(this, activeInHierarchy_);
}

std::string GameObject::Path() const {
    std::string p = name;
    for (const Transform* t = transform_->parent(); t; t = t->parent())
        p = t->gameObject()->name + "/" + p;
    return p;
}

// Takes ownership. The back link and active state are set before the world hears of the component,
// and the raw pointer is taken first because the move empties c.
void GameObject::Attach(std::unique_ptr<Component> c) {
    c->gameObject_ = this;
    c->objectActive_ = activeInHierarchy_;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (world_ && !staged_) world_->OnComponentAttached(raw);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.createComponent) {
        Log::Errorf("'{}' cannot be added as a component", type.name);
        return nullptr;
    }
    auto c = type.createComponent();
    // Must precede Attach, so that type() already answers from the record while the world handles
    // the new component.
    c->type_ = &type;
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

// Gives the first match in order of attachment; a type derived from the wanted one matches too.
// Destroyed components can still be in the list and are passed over.
Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
    const TypeInfo* want = Registry::Find(typeName);
    if (!want) return nullptr;
    for (auto& c : components_) {
        if (c->destroyed()) continue;
        const TypeInfo* t = c->type();
        if (t && t->IsA(*want)) return c.get();
    }
    return nullptr;
}

namespace {
// The snapshots SendMessage walks, one per nesting level (a receiver may send a message in turn),
// kept from one message to the next so that a message takes no heap memory once they have grown.
// A deque, so that a deeper level joining never moves the lists of the levels below it.
struct MessageSnapshots {
    std::deque<std::vector<Ref<Component>>> levels;
    // Levels in use now. It can be less than levels.size(), since finished levels are kept for
    // later messages.
    size_t depth = 0;
};
// One set per thread, so nested sends are counted without a lock.
thread_local MessageSnapshots messageSnapshots;

// Claims the next level for the length of a scope and gives it back on every way out, exceptions
// included. Levels must be released in reverse order, as nested scopes do.
class SnapshotLevel {
public:
    SnapshotLevel() {
        if (messageSnapshots.levels.size() == messageSnapshots.depth) messageSnapshots.levels.emplace_back();
        list_ = &messageSnapshots.levels[messageSnapshots.depth++];
        list_->clear();
    }
    ~SnapshotLevel() {
        // Drops the references at once but keeps the vector's capacity for the next message.
        list_->clear();
        --messageSnapshots.depth;
    }
    // A copy would lower the depth twice.
    SnapshotLevel(const SnapshotLevel&) = delete;
    SnapshotLevel& operator=(const SnapshotLevel&) = delete;
    std::vector<Ref<Component>>& list() { return *list_; }

private:
    std::vector<Ref<Component>>* list_;
};
}  // namespace

int GameObject::SendMessage(std::string_view method, const Value& arg) {
    int received = 0;
    // A receiver may add components; walk a snapshot of what is here now.
    SnapshotLevel level;
    std::vector<Ref<Component>>& targets = level.list();
    for (auto& c : components_)
        targets.emplace_back(c.get());
    for (auto& r : targets) {
        Component* c = r.get();
        // An earlier receiver may have destroyed this one since the snapshot was taken.
        if (!c || c->destroyed()) continue;
        const TypeInfo* t = c->type();
        const TypeInfo::Method* m = t ? t->FindMethod(method) : nullptr;
        if (!m) continue;
        // Counts components that have the method, even if the call then refuses the argument.
        ++received;
        World::Guard(c, m->name.c_str(), [&] {
            if (!m->call(t->fromComponent ? t->fromComponent(c) : c, arg))
                Log::Errorf("{}.{} cannot take the argument {}", t->name, m->name, arg.Describe());
        });
    }
    return received;
}

// ---- Transform -------------------------------------------------------------------------------

namespace {
// A placement that only moves, with no -0 in its offset: through it a point just gains the offset,
// exactly what the full sum makes of it (the identity's turn and scale leave every non-zero
// coordinate as it is, and adding an offset of +0 makes every zero +0). Pool groups and other
// holders of objects are such placements, and every swimmer under them asks through them.
bool OnlyMoves(const Transform& t) {
    const Quaternion& q = t.localRotation;
    const Vector3& o = t.localPosition;
    // The comparisons are exact, with no tolerance, since the shortcut must not change a result. A
    // quaternion with w = -1 is the same turn but takes the full sum, which costs only time.
    return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && t.localScale == Vec3::one &&
           !(o.x == 0.0f && std::signbit(o.x)) && !(o.y == 0.0f && std::signbit(o.y)) &&
           !(o.z == 0.0f && std::signbit(o.z));
}
}  // namespace

Vector3 Transform::position() const {
    // localPosition is a point in the parent's space, so this object's own rotation and scale play
    // no part.
    return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const Vector3& p) {
    localPosition = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalising
    // keeps repeated sets from drifting off unit length.
    localRotation = glm::normalize(parent_ ? Quat::Inverse(parent_->rotation()) * q : q);
}

// Multiplies the scales axis by axis and ignores rotations, so beneath a turned parent with uneven
// scale it is only an approximation.
Vector3 Transform::lossyScale() const {
    // A parent of scale one passes its own parent's on unchanged.
    const Transform* p = parent_;
    while (p && p->localScale == Vec3::one)
        p = p->parent_;
    return p ? p->lossyScale() * localScale : localScale;
}

void Transform::Translate(const Vector3& v, const Transform* relativeTo) {
    // v is turned into the axes of relativeTo but not scaled by it; with null it is taken along
    // the world axes.
    SetPosition(position() + (relativeTo ? relativeTo->rotation() * v : v));
}

void Transform::Translate(const Vector3& v, Space space) {
    if (space == Space::Self) {
        Translate(v);
    } else {
        SetPosition(position() + v);
    }
}

void Transform::Rotate(const Vector3& euler, Space space) {
    Quaternion q = Quat::Euler(euler);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left of the world rotation and converts back through SetRotation.
        localRotation = glm::normalize(localRotation * q);
    } else {
        SetRotation(q * rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
    Quaternion q = Quat::AngleAxis(degrees, axis);
    if (space == Space::Self) {
        localRotation = glm::normalize(localRotation * q);
    } else {
        SetRotation(q * rotation());
    }
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
    Vector3 d = target - position();
    // Within 1e-6 of the target there is no direction to face, so the rotation stays as it was.
    if (SqrMagnitude(d) < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, up));
}

Matrix4x4 Transform::localToWorldMatrix() const {
    // Applied right to left: scale, then turn, then move, the same order as TransformPoint.
    Matrix4x4 local = glm::translate(Matrix4x4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(Matrix4x4(1.0f), localScale);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

// Climbs from this transform to the root, applying scale, turn and offset at each level. With
// scale 2 and offset 1 along x, a point at 3 lands at 7.
Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 at = OnlyMoves(*this) ? p + localPosition : localRotation * (localScale * p) + localPosition;
    for (const Transform* t = parent_; t; t = t->parent_)
        at = OnlyMoves(*t) ? at + t->localPosition : t->localRotation * (t->localScale * at) + t->localPosition;
    return at;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // The recursion undoes the root first and this transform last. Within a level the offset goes
    // first, then turn and scale: 7 becomes 6, then 3.
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 unrotated = Quat::Inverse(localRotation) * (inParent - localPosition);
    // An axis scaled to zero has lost its coordinate; zero stands in for it instead of infinity or
    // NaN.
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    return {safeDiv(unrotated.x, localScale.x), safeDiv(unrotated.y, localScale.y),
            safeDiv(unrotated.z, localScale.z)};
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    // Keeps the order of the remaining siblings. The parent link is cleared before the refresh, so
    // the object is then judged by its own flag alone.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    gameObject()->RefreshActiveInHierarchy();
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    // Climbs from the new parent to the root; meeting this transform there means a cycle, which
    // would make every walk up the parents endless. A null parent passes straight through.
    for (Transform* t = p; t; t = t->parent_) {
        if (t == this) {
            Log::Error("Cannot make an object a child of itself or of its own descendant");
            return;
        }
    }
    // World values must be read before relinking, as afterwards they would come out through the
    // new parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    GameObject* go = gameObject();
    // Only the states before and after the whole move are compared. Going from one inactive parent
    // to another may switch the object on briefly in between, and the world is not told.
    bool wasActive = go->activeInHierarchy();
    DetachFromParent();
    parent_ = p;
    if (p) p->children_.push_back(this);
    go->RefreshActiveInHierarchy();
    // Otherwise the local values stay, and the object moves along with its new parent's placement.
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = p ? p->lossyScale() : Vec3::one;
        // Here a zero parent scale leaves the world value as the local one, unlike
        // InverseTransformPoint. Normally world scale 6 under a parent of 2 gives local 3.
        auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
        localScale = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
    }
    bool nowActive = go->activeInHierarchy();
    if (wasActive != nowActive && go->world() && !go->staged_) go->world()->PropagateActive(go, nowActive);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        throw std::out_of_range("Transform child index " + std::to_string(index) + " out of range on " +
                                gameObject()->name);
    }
    return children_[index];
}

// Follows the path child by child and gives null when a part is missing; an empty path gives this
// transform. Inactive children are found too. The first child of a name is taken with no going
// back, so a second one of the same name is never searched.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
    // A root is placed by its position among the world's roots, or 0 if it has no world or is not
    // listed there.
    if (!parent_) {
        World* w = gameObject()->world();
        if (!w) return 0;
        auto roots = w->Roots();
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;  // root order is creation order
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The bounds are taken after removal, so the index counts the other siblings: with four
    // children, 9 becomes 3.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // The full count is one past the last place once this child is removed; the clamp in
    // SetSiblingIndex brings it back.
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself; a null argument gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

}  // namespace bf
