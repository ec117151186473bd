// The Bullet side of the physics facility, shared by its parts: the records that stand for
// colliders and rigidbodies, the pairs touching during a step, and the per-world state. Bodies
// (physics_bodies.cpp) keep Bullet in step with the components, contacts (physics_contacts.cpp)
// turn touching pairs into reports, queries (physics_queries.cpp) answer probes, and
// physics_system.cpp runs the step. Only the facility's own sources include this header.
#pragma once
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/physics/physics.h"

namespace bf {

namespace physics_detail {

// The physics facility's memory: Bullet's (it takes all of it through one hook, set before
// anything of Bullet is made), the records below and their lists. A pooled object that comes out
// again and again makes and frees the same records, shapes and Bullet objects each time; from the
// pool, doing so again takes no heap memory.
BlockPool& Memory();

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= 16);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = Memory().Allocate(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Memory().Free(p); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};
template <class T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

// Records made and freed as colliders and rigidbodies come and go take their memory from the pool.
struct Pooled {
    static void* operator new(size_t n) {
        void* p = Memory().Allocate(n);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { Memory().Free(p); }
};

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}
inline Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// A top-level object's placement is its local one: read without a call, as most of a sea is.
inline Vector3 PositionOf(const Transform& t) {
    return t.parent() ? t.position() : t.localPosition;
}
inline Quaternion RotationOf(const Transform& t) {
    return t.parent() ? t.rotation() : t.localRotation;
}
inline Vector3 ScaleOf(const Transform& t) {
    return t.parent() ? t.lossyScale() : t.localScale;
}

enum class ShapeKind { Sphere, Box, Capsule, Heightfield };

// What a Bullet shape was built from; a change of any part means a new shape.
struct ShapeKey {
    Vector3 dims{0, 0, 0};
    uint64_t revision = 0;
    bool operator==(const ShapeKey&) const = default;
};

// Which of our records a Bullet object stands for (its user index).
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;
// The second user index holds the tag of the rigidbody the object moves with (0: none), and the
// third says whether it is a heightfield's volume: the pair filter and the near callback, which
// Bullet calls for every candidate pair, answer from the Bullet object alone.
constexpr int kNoBody = 0;
constexpr int kGroundVolume = 1;

struct BodyNode;

// What the step reads of every collider comes first, so that a full sea is walked in few cache
// lines.
struct ColliderNode : Pooled {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;       // its object's, which a component never changes
    std::unique_ptr<btCollisionObject> object;  // a volume of its own (static, trigger, heightfield)
    BodyNode* body = nullptr;                   // the attached rigidbody
    ShapeKind kind = ShapeKind::Sphere;
    bool built = false;
    bool trigger = false;
    bool inCompound = false;  // part of the body's compound shape
    ShapeKey key;
    Vector3 scale{1, 1, 1};        // its transform's, as this step's refresh read it
    Vector3 shapeOffset{0, 0, 0};  // where the shape's origin sits in the object frame
    // The rotation last placed and its matrix: a swimmer that only moves keeps its matrix.
    Quaternion placedRotation{1, 0, 0, 0};
    float groundMid = 0;  // a heightfield's middle height, where Bullet puts its origin
    btMatrix3x3 placedBasis = btMatrix3x3::getIdentity();

    // The rigidbody it belongs to, as last looked up, and the transforms that lookup passed
    // (its own first, by instance id): while they are the same and no rigidbody came or went,
    // the answer holds and the lookup is not repeated.
    BodyNode* attached = nullptr;
    bool attachedKnown = false;
    bool chainEndsAtBody = false;
    PoolVector<uint64_t> chain;

    uint64_t order = 0;
    std::unique_ptr<btCollisionShape> shape;
    // How far its shape reaches from its origin, margin included: a sphere's radius, for other
    // shapes the sphere around their box.
    float boundRadius = 0;
    std::shared_ptr<const Heightmap> heightmap;      // the heightfield shape reads these heights
    btTransform local = btTransform::getIdentity();  // in the body's frame, when in the compound

    // The behaviours its reports reach, kept while the component lists they came from (its
    // object's, and its rigidbody's object's) are the same. Components are only ever appended to
    // an object or removed from it, so a list is the same while it has as many components and
    // the same last one: that one's address with a handle that still reads it (a freed
    // component's handle reads null, even when a new component takes its memory). Checking
    // reads the lists and the handle table, never each component; a receiver destroyed since is
    // skipped when called.
    struct Seen {
        size_t count = 0;
        const Object* last = nullptr;
        HandleTable::Handle lastHandle;
    };
    Seen receiverSources[2];
    PoolVector<Ref<Behaviour>> receivers;
    uint64_t receiverBodyObject = 0;
    bool receiversKnown = false;
};

// A rigidbody with solid volumes is a Bullet body; one without (only triggers, say) has nothing
// to collide with, so it stays out of Bullet's broad phase and is moved here.
struct BodyNode : Pooled {
    Rigidbody* rb = nullptr;
    int tag = kNoBody;                  // its Bullet objects' second user index, unique in the world
    Transform* transform = nullptr;     // its object's
    std::unique_ptr<btRigidBody> body;  // while it has solid volumes
    std::unique_ptr<btCompoundShape> compound;
    // How far apart its volumes and another's may be and still hold a contact in Bullet.
    float contactReach = 0;
    PoolVector<ColliderNode*> children;  // compound child index -> collider (null once it left)
    PoolVector<std::unique_ptr<btCollisionShape>> retired;  // shapes of left children, until rebuilt
    bool dirty = true;
    bool kinematic = false;
    bool freeze = false;
    float mass = 1.0f;
    bool placed = false;  // written back at least once
    Vector3 writtenPosition{0, 0, 0};
    Quaternion writtenRotation{1, 0, 0, 0};
    Vector3 stepVelocity{0, 0, 0};  // before the step, for relative velocities
    Vector3 velocity{0, 0, 0};      // while it is not a Bullet body
    Vector3 force{0, 0, 0};         // this step's, while it is not a Bullet body
};

// One contact between two colliders during a step, a before b in creation order.
struct Touch {
    uint64_t ka = 0, kb = 0;
    ColliderNode* a = nullptr;
    ColliderNode* b = nullptr;
    bool trigger = false;
    bool reportedA = false;  // a's side has heard the enter
    bool reportedB = false;
    bool reported() const { return reportedA || reportedB; }
    Vector3 impulseOnA{0, 0, 0};
    Vector3 pointSum{0, 0, 0};
    int points = 0;
    bool SameKey(const Touch& o) const { return ka == o.ka && kb == o.kb; }
    bool operator<(const Touch& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
};

enum class ReportKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

struct Report {
    ReportKind kind;
    uint64_t ka, kb;
    Ref<Collider> a, b;
    Ref<Rigidbody> rbA, rbB;
    Vector3 impulseOnA, point, velocityA, velocityB;
    bool toA, toB;  // a stay or an exit goes only to a side that heard the enter
};

inline ColliderNode* NodeOf(const Collider& c) {
    return static_cast<ColliderNode*>(c.node_);
}
inline BodyNode* NodeOf(const Rigidbody& rb) {
    return static_cast<BodyNode*>(rb.node_);
}

// The collider a Bullet object (and compound child index) stands for; null for ones that left.
inline ColliderNode* Resolve(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderObject) return static_cast<ColliderNode*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodyNode*>(o->getUserPointer());
    if (childIndex < 0 || childIndex >= static_cast<int>(b->children.size())) return nullptr;
    return b->children[static_cast<size_t>(childIndex)];
}

// Pairs that can never report or respond are kept out of the narrow phase: two volumes without
// a rigidbody, two volumes of one rigidbody, and bodies that have no solid volume.
// (A rigidbody is a Bullet body only while it has solid volumes.)
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const int b0 = static_cast<const btCollisionObject*>(p0->m_clientObject)->getUserIndex2();
        const int b1 = static_cast<const btCollisionObject*>(p1->m_clientObject)->getUserIndex2();
        if (b0 == kNoBody && b1 == kNoBody) return false;
        return b0 != b1;
    }
};

}  // namespace physics_detail

struct PhysicsSystem::Impl {
    using ShapeKind = physics_detail::ShapeKind;
    using ShapeKey = physics_detail::ShapeKey;
    using ColliderNode = physics_detail::ColliderNode;
    using BodyNode = physics_detail::BodyNode;
    using Touch = physics_detail::Touch;
    using Report = physics_detail::Report;
    using ReportKind = physics_detail::ReportKind;

    World& world;
    PhysicsSystem& self;
    physics_detail::PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<ColliderNode>> colliders;  // in joining order
    std::vector<std::unique_ptr<BodyNode>> bodies;
    std::vector<Touch> active;  // sorted; the pairs touching after the last step
    bool attachmentsDirty = false;
    // Joined since the last step: code that adds a collider sets its fields just after, and a
    // probe in between must see them.
    std::vector<ColliderNode*> fresh;
    // Bodies whose volumes changed since they were last built: a probe rebuilds only these.
    std::vector<BodyNode*> markedBodies;
    size_t simulatedBodies = 0;  // bodies that are not kinematic, as of this step's sync
    // The simulated bodies moved since Bullet last worked out their bounds.
    bool boundsStale = false;
    int lastBodyTag = physics_detail::kNoBody;

    // Reused every step.
    std::vector<Touch> touches;
    physics_detail::PoolVector<Report> reports;
    std::deque<std::vector<Ref<Behaviour>>> receivers;  // one list per nesting depth; stays put as it grows
    int deliverDepth = 0;

    Impl(World& w, PhysicsSystem& s);
    ~Impl();
    // Syncs, steps Bullet once by dt, then reports (physics_system.cpp).
    void Step(float dt);

    // ---- bodies (physics_bodies.cpp) ---------------------------------------------------------
    void Join(Collider& c);
    // Removes the collider and its pairs; `exits` receives the reports its leaving owes.
    void Remove(Collider& c, physics_detail::PoolVector<Report>* exits);
    void Leave(Collider& c);
    void Join(Rigidbody& rb);
    void Remove(Rigidbody& rb);
    static ShapeKind KindOf(const Collider& c);
    void BuildShape(ColliderNode& n);
    // The world placement of a collider's shape.
    static btTransform VolumePlacement(const ColliderNode& n);
    // The same with the scale this step's refresh read.
    static btTransform VolumePlacement(const ColliderNode& n, const Vector3& scale);
    static btTransform BodyPlacement(const Rigidbody& rb);
    // Where a compound volume sits in its body's frame, `bodyInverse` undoing the body's placement.
    static btTransform LocalPlacement(const ColliderNode& n, const btTransform& bodyInverse);
    void RemoveFromBullet(ColliderNode& n);
    // Brings one collider's Bullet form up to date with its component.
    void Refresh(ColliderNode& n);
    BodyNode* AttachedBody(ColliderNode& n);
    void RebuildBody(BodyNode& b);
    // Rebuilds the body when its volumes or settings changed.
    void RebuildIfChanged(BodyNode& b);
    // Only the bodies whose volumes changed since the last rebuild.
    void RebuildMarkedBodies();
    void MarkDirty(BodyNode& b);
    // Attachments, shapes and bodies up to date (placements are the step's business).
    void RefreshAll();
    // Before the step: every collider brought up to date and its own volume placed, then the
    // bodies rebuilt where they changed and placed. After it: the simulated placements back
    // to the transforms.
    void SyncColliders();
    // Puts a collider's own volume where its transform is now.
    static void PlaceVolume(ColliderNode& n);
    void SyncPlacements(float dt);
    void WriteBack(float dt);
    // The bounds of the bodies the last step moved, for probes between steps.
    void RefreshBounds();

    // ---- contacts (physics_contacts.cpp) -----------------------------------------------------
    // Skips the narrow phase of trigger spheres that are clear of the ground.
    void InstallNearCallback();
    void CollectTouches();
    // Compares this step's touches with the last step's and lists the reports: exits, then
    // enters, then stays, each in pair order.
    void DiffTouches();
    // Describes a pair by its components, which outlive the nodes during the reports.
    static Report MakeReport(ReportKind kind, const Touch& t);
    static const Touch* FindIn(const std::vector<Touch>& list, const Touch& key);
    Touch* FindActive(uint64_t ka, uint64_t kb);
    void Deliver(const physics_detail::PoolVector<Report>& list);
    void DeliverOne(ReportKind kind, const Ref<Collider>& own, const Ref<Rigidbody>& ownRb,
                    const Ref<Collider>& other, const Collision& collision);
    // The behaviours that hear about a collider's contacts: those of its object and of its
    // rigidbody's object.
    void Receivers(const Collider& c, const Ref<Rigidbody>& rb, std::vector<Ref<Behaviour>>& out);

    // ---- queries (physics_queries.cpp) -------------------------------------------------------
    // Brings in what joined or changed attachment since the last step.
    void PrepareQuery();
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                 LayerMask mask, bool hitTriggers);
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                         bool hitTriggers);
};

}  // namespace bf
