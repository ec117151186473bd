// The scene object model: objects with a placement, components attached to them, behaviours
// with the engine's callbacks. Objects belong to the World; game code holds Ref handles.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/value.h"

namespace bf {

class World;
class GameObject;
class Transform;
class TypeInfo;
class Collider;
struct Collision;
struct RoutineHandle;
class Routine;

class Component : public Object {
public:
    ~Component() override = default;
    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;
    // The registered type of this component (nullptr for unregistered code-only types).
    const TypeInfo* type() const;

    template <class T>
    T* GetComponent() const;

    // Callbacks; a component receives Awake once, when its object is first active.
    virtual void Awake() {}
    virtual void OnDestroy() {}

private:
    friend class World;
    friend class GameObject;
    friend class Behaviour;
    friend class EngineAccess;
    bool awoken_ = false;
    const TypeInfo* type_ = nullptr;
    GameObject* gameObject_ = nullptr;
    uint64_t order_ = 0;  // creation order, for updates
    // The object's activeInHierarchy, kept beside the flags the frame loop reads for every
    // callback so that the check costs no trip to the object. False until attached.
    bool objectActive_ = false;
};

// A component with an enabled switch and the per-frame callbacks.
class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an active object.
    bool isActiveAndEnabled() const { return enabled_ && objectActive_ && !destroyed(); }

    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}

    // Routines run until they finish, are stopped, or the object is deactivated.
    RoutineHandle StartCoroutine(Routine&& routine);
    // By the name under which the routine was registered with the type.
    RoutineHandle StartCoroutine(std::string_view name);
    void StopCoroutine(RoutineHandle handle);
    void StopCoroutine(std::string_view name);
    void StopAllCoroutines();

    // Calls the registered method `name` after `delay` seconds of game time.
    void Invoke(std::string_view name, float delay);
    void CancelInvoke();
    void CancelInvoke(std::string_view name);
    bool IsInvoking(std::string_view name) const;

private:
    friend class World;
    friend struct BehaviourBinder;
    bool enabled_ = true;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool started_ = false;
    bool startQueued_ = false;
};

class GameObject final : public Object {
public:
    explicit GameObject(World* world, std::string name = "GameObject");
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform* transform() const { return transform_; }
    World* world() const { return world_; }
    bool activeSelf() const { return activeSelf_; }
    // Active itself and every parent active; kept up to date by SetActive and SetParent, since
    // the frame loop asks it of every behaviour for every callback.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }
    // "Root/Child/Grandchild".
    std::string Path() const;

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(const TypeInfo& type);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    Component* GetComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the registered method `method` on every component that has it.
    // Returns how many components received it.
    int SendMessage(std::string_view method, const Value& arg = {});

private:
    friend class Transform;
    friend class World;
    friend class EngineAccess;
    void Attach(std::unique_ptr<Component> c);
    bool destroyPending_ = false;
    bool persistent_ = false;  // kept across scene loads
    bool staged_ = false;      // being built by a loader; not yet part of the world
    bool hidden_ = false;      // prefab templates, facility holders: never found by lookups
    // Recomputes activeInHierarchy_ from the parent for this object and, where it changed, for
    // its subtree.
    void RefreshActiveInHierarchy();
    World* world_;
    Transform* transform_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    std::vector<std::unique_ptr<Component>> components_;
};

enum class Space { Self, World };

class Transform final : public Component {
public:
    Vector3 localPosition{0, 0, 0};
    Quaternion localRotation{1, 0, 0, 0};
    Vector3 localScale{1, 1, 1};

    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return Quat::ToEuler(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quat::Euler(e)); }
    Vector3 localEulerAngles() const { return Quat::ToEuler(localRotation); }
    void SetLocalEulerAngles(const Vector3& e) { localRotation = Quat::Euler(e); }
    Vector3 lossyScale() const;
    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }
    void SetForward(const Vector3& f) { SetRotation(Quat::LookRotation(f)); }

    // Moves by `v` in the object's own frame.
    void Translate(const Vector3& v) { SetPosition(position() + rotation() * v); }
    // Moves by `v` in `relativeTo`'s frame (the world frame when null).
    void Translate(const Vector3& v, const Transform* relativeTo);
    void Translate(const Vector3& v, Space space);
    // Turns by Euler angles in the own frame, or about world axes.
    void Rotate(const Vector3& euler, Space space = Space::Self);
    void Rotate(const Vector3& axis, float degrees, Space space = Space::Self);
    void LookAt(const Vector3& target, const Vector3& up = Vec3::up);
    void LookAt(const Transform& target, const Vector3& up = Vec3::up) { LookAt(target.position(), up); }

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quat::Inverse(rotation()) * d; }
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;

    Transform* parent() const { return parent_; }
    // Keeps the world placement unless told otherwise.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Descendant by "Child/Grandchild" path.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;

private:
    friend class GameObject;
    friend class World;
    void DetachFromParent();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

inline Transform* Component::transform() const {
    return gameObject_->transform();
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* c = GetComponent<T>()) return c;
    for (Transform* child : transform_->children())
        if (auto* c = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* c : GetComponents<T>())
        out.push_back(c);
    for (Transform* child : transform_->children())
        for (T* c : child->gameObject()->GetComponentsInChildren<T>(includeInactive))
            out.push_back(c);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace bf
