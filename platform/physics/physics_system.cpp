// The Bullet side of the physics facility: one dynamics world per World, kept in step with the
// scene's colliders and rigidbodies, and the pair bookkeeping behind the trigger and collision
// reports.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {

btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}
Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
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

struct BodyNode;

struct ColliderNode {
    Collider* collider = nullptr;
    uint64_t order = 0;
    ShapeKind kind = ShapeKind::Sphere;
    ShapeKey key;
    bool built = false;
    bool trigger = false;
    std::unique_ptr<btCollisionShape> shape;
    std::shared_ptr<const Heightmap> heightmap;      // the heightfield shape reads these heights
    Vector3 shapeOffset{0, 0, 0};                    // where the shape's origin sits in the object frame
    std::unique_ptr<btCollisionObject> object;       // a volume of its own (static, trigger, heightfield)
    BodyNode* body = nullptr;                        // the attached rigidbody
    bool inCompound = false;                         // part of the body's compound shape
    btTransform local = btTransform::getIdentity();  // in the body's frame, when in the compound
};

// A rigidbody with solid volumes is a Bullet body; one without (only triggers, say) has nothing
// to collide with, so it stays out of Bullet's broad phase and is moved here.
struct BodyNode {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;  // while it has solid volumes
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderNode*> children;  // compound child index -> collider (null once it left)
    std::vector<std::unique_ptr<btCollisionShape>> retired;  // shapes of left children, until rebuilt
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

enum class EventKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

struct Event {
    EventKind kind;
    uint64_t ka, kb;
    Ref<Collider> a, b;
    Ref<Rigidbody> rbA, rbB;
    Vector3 impulseOnA, point, velocityA, velocityB;
    bool toA, toB;  // a stay or an exit goes only to a side that heard the enter
};

ColliderNode* NodeOf(const Collider& c) {
    return static_cast<ColliderNode*>(c.node_);
}
BodyNode* NodeOf(const Rigidbody& rb) {
    return static_cast<BodyNode*>(rb.node_);
}

// The collider a Bullet object (and compound child index) stands for; null for ones that left.
ColliderNode* Resolve(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderObject) return static_cast<ColliderNode*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodyNode*>(o->getUserPointer());
    if (childIndex < 0 || childIndex >= static_cast<int>(b->children.size())) return nullptr;
    return b->children[static_cast<size_t>(childIndex)];
}

// Pairs that can never report or respond are kept out of the narrow phase: two volumes without
// a rigidbody, two volumes of one rigidbody, and bodies that have no solid volume.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        BodyNode* b0 = nullptr;
        BodyNode* b1 = nullptr;
        if (!BodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject), b0)) return false;
        if (!BodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject), b1)) return false;
        if (!b0 && !b1) return false;
        return b0 != b1;
    }
    // False for a body without solid volumes.
    static bool BodyOf(const btCollisionObject* o, BodyNode*& body) {
        if (o->getUserIndex() == kColliderObject) {
            body = static_cast<ColliderNode*>(o->getUserPointer())->body;
            return true;
        }
        body = static_cast<BodyNode*>(o->getUserPointer());
        return !body->children.empty();
    }
};

bool Passes(const ColliderNode* n, LayerMask mask, bool hitTriggers) {
    return n && (hitTriggers || !n->trigger) && mask.Contains(n->collider->gameObject()->layer);
}

// The closest hit that passes the probe's filter.
struct ProbeCallback final : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    bool hitTriggers = false;
    ColliderNode* best = nullptr;
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kColliderObject)
            return Passes(static_cast<ColliderNode*>(o->getUserPointer()), mask, hitTriggers);
        return !static_cast<BodyNode*>(o->getUserPointer())->children.empty();
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderNode* n = Resolve(r.m_collisionObject, child);
        if (!Passes(n, mask, hitTriggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = n;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    LayerMask mask;
    bool hitTriggers = false;
    std::vector<ColliderNode*>* found = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == probe) return false;
        if (o->getUserIndex() == kColliderObject)
            return Passes(static_cast<ColliderNode*>(o->getUserPointer()), mask, hitTriggers);
        return !static_cast<BodyNode*>(o->getUserPointer())->children.empty();
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() >= 0) return 0;
        for (auto [w, index] : {std::pair{w0, i0}, std::pair{w1, i1}}) {
            if (w->getCollisionObject() == probe) continue;
            ColliderNode* n = Resolve(w->getCollisionObject(), index);
            if (Passes(n, mask, hitTriggers)) found->push_back(n);
        }
        return 0;
    }
};

const char* EventName(EventKind k) {
    switch (k) {
        case EventKind::TriggerEnter:
            return "OnTriggerEnter";
        case EventKind::TriggerStay:
            return "OnTriggerStay";
        case EventKind::TriggerExit:
            return "OnTriggerExit";
        case EventKind::CollisionEnter:
            return "OnCollisionEnter";
        case EventKind::CollisionExit:
            return "OnCollisionExit";
    }
    return "?";
}

// Far enough for any world of this game, near enough that a hit fraction keeps its precision.
constexpr float kMaxProbeLength = 1e6f;

}  // namespace

struct PhysicsSystem::Impl {
    World& world;
    PhysicsSystem& self;
    PairFilter filter;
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

    // Reused every step.
    std::vector<Touch> touches;
    std::vector<Event> events;
    std::deque<std::vector<Ref<Behaviour>>> receivers;  // one list per nesting depth; stays put as it grows
    int deliverDepth = 0;

    Impl(World& w, PhysicsSystem& s) : world(w), self(s) {
        dynamics.setGravity({0, 0, 0});  // each body gets its own, so that it can be switched off
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    }

    ~Impl() {
        for (auto& n : colliders) {
            if (n->object) dynamics.removeCollisionObject(n->object.get());
            n->collider->system_ = nullptr;
            n->collider->node_ = nullptr;
        }
        for (auto& b : bodies) {
            if (b->body) dynamics.removeRigidBody(b->body.get());
            b->rb->system_ = nullptr;
            b->rb->node_ = nullptr;
        }
    }

    // ---- shapes and placements -------------------------------------------------------------

    static ShapeKind KindOf(const Collider& c) {
        if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
        if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
        if (dynamic_cast<const HeightfieldCollider*>(&c)) return ShapeKind::Heightfield;
        return ShapeKind::Sphere;
    }

    static ShapeKey KeyOf(const ColliderNode& n, const Vector3& scale) {
        const Collider& c = *n.collider;
        Vector3 s = Abs(scale);
        ShapeKey k;
        switch (n.kind) {
            case ShapeKind::Sphere:
                k.dims.x = static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z});
                break;
            case ShapeKind::Box:
                k.dims = static_cast<const BoxCollider&>(c).size * s;
                break;
            case ShapeKind::Capsule: {
                auto& cap = static_cast<const CapsuleCollider&>(c);
                k.dims = {cap.radius * std::max(s.x, s.z), cap.height * s.y, 0};
                break;
            }
            case ShapeKind::Heightfield:
                k.dims = s;
                k.revision = static_cast<const HeightfieldCollider&>(c).heightmapRevision();
                break;
        }
        return k;
    }

    void BuildShape(ColliderNode& n) {
        const float kMin = 1e-4f;
        n.heightmap.reset();
        n.shapeOffset = Vec3::zero;
        switch (n.kind) {
            case ShapeKind::Sphere:
                n.shape = std::make_unique<btSphereShape>(std::max(n.key.dims.x, kMin));
                break;
            case ShapeKind::Box: {
                Vector3 half = glm::max(n.key.dims * 0.5f, Vector3(kMin));
                auto box = std::make_unique<btBoxShape>(ToBt(half));
                // The margin lies inside the box; a thin box needs a thinner one.
                box->setMargin(std::min(box->getMargin(), std::min({half.x, half.y, half.z}) * 0.5f));
                n.shape = std::move(box);
                break;
            }
            case ShapeKind::Capsule: {
                float r = std::max(n.key.dims.x, kMin);
                n.shape = std::make_unique<btCapsuleShape>(r, std::max(n.key.dims.y - 2.0f * r, 0.0f));
                break;
            }
            case ShapeKind::Heightfield: {
                auto& hf = static_cast<HeightfieldCollider&>(*n.collider);
                const Heightmap& map = hf.heightmap();
                auto keep = std::make_shared<const Heightmap>(map);
                if (keep->width < 2 || keep->depth < 2 ||
                    keep->heights.size() != size_t(keep->width) * keep->depth) {
                    Log::Errorf("HeightfieldCollider on '{}' has no usable heightmap ({} x {} samples)",
                                n.collider->gameObject()->Path(), keep->width, keep->depth);
                    n.shape = std::make_unique<btSphereShape>(kMin);
                    break;
                }
                float lo = keep->MinHeight(), hi = keep->MaxHeight();
                // Quad edges flipped so that each cell is split from (x, z) to (x+1, z+1), as the
                // terrain mesh is: what is drawn is what is hit.
                auto shape = std::make_unique<btHeightfieldTerrainShape>(
                    keep->width, keep->depth, keep->heights.data(), lo, hi, 1, true);
                Vector3 s = n.key.dims;
                shape->setLocalScaling(btVector3(keep->cellSize * s.x, s.y, keep->cellSize * s.z));
                shape->buildAccelerator();
                // Bullet centres the grid on its bounding box.
                n.shapeOffset =
                    Vector3(keep->origin.x + 0.5f * keep->cellSize * float(keep->width - 1), 0.5f * (lo + hi),
                            keep->origin.z + 0.5f * keep->cellSize * float(keep->depth - 1)) *
                    s;
                n.shape = std::move(shape);
                n.heightmap = std::move(keep);
                break;
            }
        }
    }

    // The world placement of a collider's shape.
    static btTransform VolumePlacement(const ColliderNode& n) {
        const Transform* t = n.collider->transform();
        Quaternion r = t->rotation();
        Vector3 offset = n.collider->center * t->lossyScale() + n.shapeOffset;
        return btTransform(ToBt(r), ToBt(t->position() + r * offset));
    }

    static btTransform BodyPlacement(const Rigidbody& rb) {
        const Transform* t = rb.transform();
        return btTransform(ToBt(t->rotation()), ToBt(t->position()));
    }

    // ---- colliders join, change and leave -----------------------------------------------------

    void RemoveFromBullet(ColliderNode& n) {
        if (n.object) {
            dynamics.removeCollisionObject(n.object.get());
            n.object.reset();
        }
        if (n.inCompound && n.body) {
            for (auto& c : n.body->children)
                if (c == &n) c = nullptr;
            n.body->dirty = true;
            n.body->retired.push_back(std::move(n.shape));
            attachmentsDirty = true;
        }
        n.inCompound = false;
        n.body = nullptr;
    }

    // Brings one collider's Bullet form up to date with its component.
    void Refresh(ColliderNode& n) {
        Collider& c = *n.collider;
        Rigidbody* rb = c.attachedRigidbody();
        BodyNode* body = rb && rb->system_ == &self ? NodeOf(*rb) : nullptr;
        bool trigger = c.isTrigger;
        ShapeKey key = KeyOf(n, c.transform()->lossyScale());
        bool compound = body && !trigger && n.kind != ShapeKind::Heightfield;
        if (n.built && body == n.body && trigger == n.trigger && key == n.key && compound == n.inCompound)
            return;

        RemoveFromBullet(n);
        n.key = key;
        n.trigger = trigger;
        n.built = true;
        BuildShape(n);
        n.body = body;
        if (compound) {
            n.inCompound = true;
            n.local = BodyPlacement(*body->rb).inverse() * VolumePlacement(n);
            body->children.push_back(&n);
            body->dirty = true;
            return;
        }
        n.object = std::make_unique<btCollisionObject>();
        n.object->setCollisionShape(n.shape.get());
        n.object->setUserPointer(&n);
        n.object->setUserIndex(kColliderObject);
        if (trigger)
            n.object->setCollisionFlags(n.object->getCollisionFlags() |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
        n.object->setActivationState(DISABLE_DEACTIVATION);
        n.object->setWorldTransform(VolumePlacement(n));
        dynamics.addCollisionObject(n.object.get());
    }

    void RebuildBody(BodyNode& b) {
        Rigidbody& rb = *b.rb;
        btTransform placement = b.body ? b.body->getWorldTransform() : BodyPlacement(rb);
        btVector3 velocity = b.body ? b.body->getLinearVelocity() : ToBt(b.velocity);
        btVector3 spin = b.body ? b.body->getAngularVelocity() : btVector3(0, 0, 0);
        if (b.body) dynamics.removeRigidBody(b.body.get());
        std::erase(b.children, nullptr);
        b.retired.clear();
        b.kinematic = rb.isKinematic;
        b.freeze = rb.freezeRotation;
        b.mass = std::max(rb.mass, 1e-6f);
        b.dirty = false;
        b.placed = false;
        if (b.children.empty()) {
            b.body.reset();
            b.compound.reset();
            b.velocity = b.kinematic ? Vec3::zero : FromBt(velocity);
            return;
        }

        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
        for (ColliderNode* c : b.children)
            compound->addChildShape(c->local, c->shape.get());
        btVector3 inertia(0, 0, 0);
        if (!b.kinematic) compound->calculateLocalInertia(b.mass, inertia);
        if (!b.body) {
            btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0 : b.mass, nullptr, compound.get(),
                                                          inertia);
            b.body = std::make_unique<btRigidBody>(info);
            b.body->setUserPointer(&b);
            b.body->setUserIndex(kBodyObject);
            b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.body->setActivationState(DISABLE_DEACTIVATION);
        } else {
            b.body->setCollisionShape(compound.get());
            b.body->setMassProps(b.kinematic ? 0 : b.mass, inertia);
        }
        int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        b.body->setCollisionFlags(b.kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
        b.body->setAngularFactor(b.freeze ? 0.0f : 1.0f);
        b.body->updateInertiaTensor();
        b.body->setCenterOfMassTransform(placement);
        b.body->setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : velocity);
        b.body->setAngularVelocity(b.kinematic || b.freeze ? btVector3(0, 0, 0) : spin);
        b.compound = std::move(compound);
        dynamics.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }

    void RebuildDirtyBodies() {
        for (auto& b : bodies) {
            const Rigidbody& rb = *b->rb;
            if (rb.isKinematic != b->kinematic || rb.freezeRotation != b->freeze ||
                std::max(rb.mass, 1e-6f) != b->mass)
                b->dirty = true;
            if (b->dirty) RebuildBody(*b);
        }
    }

    // Attachments, shapes and bodies up to date (placements are the step's business).
    void RefreshAll() {
        for (auto& n : colliders)
            Refresh(*n);
        RebuildDirtyBodies();
        attachmentsDirty = false;
        fresh.clear();
    }

    void PrepareQuery() {
        if (attachmentsDirty) {
            RefreshAll();
            return;
        }
        for (ColliderNode* n : fresh)
            Refresh(*n);
        RebuildDirtyBodies();
        fresh.clear();
    }

    void Join(Collider& c) {
        if (c.node_) return;
        auto n = std::make_unique<ColliderNode>();
        n->collider = &c;
        n->order = c.order_;
        n->kind = KindOf(c);
        c.system_ = &self;
        c.node_ = n.get();
        ColliderNode& ref = *n;
        colliders.push_back(std::move(n));
        fresh.push_back(&ref);
        Refresh(ref);
        if (ref.inCompound) RebuildDirtyBodies();
    }

    // Removes the collider and its pairs; `exits` receives the reports its leaving owes.
    void Remove(Collider& c, std::vector<Event>* exits) {
        ColliderNode* n = NodeOf(c);
        if (!n) return;
        if (exits)
            for (const Touch& t : active)
                if ((t.a == n || t.b == n) && t.reported())
                    exits->push_back(
                        MakeEvent(t.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, t));
        std::erase_if(active, [n](const Touch& t) { return t.a == n || t.b == n; });
        std::erase(fresh, n);
        RemoveFromBullet(*n);
        std::erase_if(colliders, [n](const std::unique_ptr<ColliderNode>& p) { return p.get() == n; });
        c.system_ = nullptr;
        c.node_ = nullptr;
    }

    void Leave(Collider& c) {
        std::vector<Event> exits;
        Remove(c, &exits);
        Deliver(exits);
    }

    void Join(Rigidbody& rb) {
        if (rb.node_) return;
        auto b = std::make_unique<BodyNode>();
        b->rb = &rb;
        b->velocity = rb.velocity_;
        rb.system_ = &self;
        rb.node_ = b.get();
        bodies.push_back(std::move(b));
        attachmentsDirty = true;
    }

    void Remove(Rigidbody& rb) {
        BodyNode* b = NodeOf(rb);
        if (!b) return;
        rb.velocity_ = b->body ? FromBt(b->body->getLinearVelocity()) : b->velocity;
        if (b->body) dynamics.removeRigidBody(b->body.get());
        for (auto& n : colliders)
            if (n->body == b) {
                // Its shape went with the body's compound; it is rebuilt on its own.
                n->body = nullptr;
                n->inCompound = false;
                n->built = false;
                if (n->object) {
                    dynamics.removeCollisionObject(n->object.get());
                    n->object.reset();
                }
            }
        std::erase_if(bodies, [b](const std::unique_ptr<BodyNode>& p) { return p.get() == b; });
        rb.system_ = nullptr;
        rb.node_ = nullptr;
        attachmentsDirty = true;
    }

    // ---- the step --------------------------------------------------------------------------

    void SyncPlacements(float dt) {
        for (auto& bp : bodies) {
            BodyNode& b = *bp;
            Rigidbody& rb = *b.rb;
            const Transform* t = rb.transform();
            Vector3 p = t->position();
            Quaternion r = t->rotation();
            if (!b.body) {
                if (b.kinematic) {
                    b.velocity = b.placed && dt > 0 ? (p - b.writtenPosition) / dt : Vec3::zero;
                    b.writtenPosition = p;
                    b.placed = true;
                } else {
                    b.force = rb.pendingForce_;
                    if (rb.drag > 0) b.velocity *= std::max(0.0f, 1.0f - rb.drag * dt);
                }
                rb.pendingForce_ = Vec3::zero;
                b.stepVelocity = b.velocity;
                continue;
            }
            btRigidBody& body = *b.body;
            if (b.kinematic) {
                // Bullet derives the kinematic velocity from the last placement to this one.
                body.setWorldTransform(btTransform(ToBt(r), ToBt(p)));
            } else if (!b.placed || p != b.writtenPosition || r != b.writtenRotation) {
                body.setCenterOfMassTransform(btTransform(ToBt(r), ToBt(p)));
            }
            if (!b.kinematic) {
                body.setGravity(rb.useGravity ? ToBt(self.gravity) : btVector3(0, 0, 0));
                body.applyCentralForce(ToBt(rb.pendingForce_));
                if (rb.drag > 0)
                    body.setLinearVelocity(body.getLinearVelocity() * std::max(0.0f, 1.0f - rb.drag * dt));
            }
            rb.pendingForce_ = Vec3::zero;
            b.stepVelocity = FromBt(body.getLinearVelocity());
            btTransform inverse = body.getWorldTransform().inverse();
            for (size_t i = 0; i < b.children.size(); ++i) {
                ColliderNode* c = b.children[i];
                if (!c) continue;
                btTransform local = inverse * VolumePlacement(*c);
                if (local == c->local) continue;
                c->local = local;
                b.compound->updateChildTransform(static_cast<int>(i), local, true);
            }
        }
        for (auto& n : colliders)
            if (n->object) n->object->setWorldTransform(VolumePlacement(*n));
    }

    void WriteBack(float dt) {
        for (auto& bp : bodies) {
            BodyNode& b = *bp;
            if (b.kinematic) continue;
            Transform* t = b.rb->transform();
            if (!b.body) {
                // The same semi-implicit step Bullet takes: velocity first, then placement.
                Vector3 g = b.rb->useGravity ? self.gravity : Vec3::zero;
                b.velocity += (g + b.force / b.mass) * dt;
                b.force = Vec3::zero;
                if (b.velocity != Vec3::zero) t->SetPosition(t->position() + b.velocity * dt);
                continue;
            }
            const btTransform& w = b.body->getWorldTransform();
            t->SetPosition(FromBt(w.getOrigin()));
            t->SetRotation(FromBt(w.getRotation()));
            b.writtenPosition = t->position();
            b.writtenRotation = t->rotation();
            b.placed = true;
            dynamics.updateSingleAabb(b.body.get());
        }
    }

    void CollectTouches() {
        touches.clear();
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
            for (int i = 0; i < pm->getNumContacts(); ++i) {
                const btManifoldPoint& pt = pm->getContactPoint(i);
                ColliderNode* a = Resolve(pm->getBody0(), pt.m_index0);
                ColliderNode* b = Resolve(pm->getBody1(), pt.m_index1);
                if (!a || !b || a == b) continue;
                if ((!a->body && !b->body) || a->body == b->body) continue;
                bool trigger = a->trigger || b->trigger;
                // Solid contacts count within Bullet's contact margin, so that a resting body
                // does not flicker between touching and not; volumes must really overlap.
                if (trigger && pt.getDistance() >= 0) continue;
                btVector3 onA = pt.m_normalWorldOnB * pt.getAppliedImpulse() +
                                pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 +
                                pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2;
                Touch t;
                t.trigger = trigger;
                t.a = a;
                t.b = b;
                t.impulseOnA = FromBt(onA);
                if (a->order > b->order) {
                    std::swap(t.a, t.b);
                    t.impulseOnA = -t.impulseOnA;
                }
                t.ka = t.a->order;
                t.kb = t.b->order;
                t.pointSum = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                t.points = 1;
                touches.push_back(t);
            }
        }
        std::sort(touches.begin(), touches.end());
        // One entry per pair, its impulses and points summed.
        size_t out = 0;
        for (size_t i = 0; i < touches.size(); ++i) {
            if (out > 0 && touches[out - 1].SameKey(touches[i])) {
                touches[out - 1].impulseOnA += touches[i].impulseOnA;
                touches[out - 1].pointSum += touches[i].pointSum;
                touches[out - 1].points += touches[i].points;
            } else {
                touches[out++] = touches[i];
            }
        }
        touches.resize(out);
    }

    // Describes a pair by its components, which outlive the nodes during the reports.
    static Event MakeEvent(EventKind kind, const Touch& t) {
        bool enter = kind == EventKind::TriggerEnter || kind == EventKind::CollisionEnter;
        Event e{kind,
                t.ka,
                t.kb,
                Ref<Collider>(t.a->collider),
                Ref<Collider>(t.b->collider),
                {},
                {},
                Vec3::zero,
                Vec3::zero,
                Vec3::zero,
                Vec3::zero,
                enter || t.reportedA,
                enter || t.reportedB};
        if (t.a->body) {
            e.rbA = Ref<Rigidbody>(t.a->body->rb);
            e.velocityA = t.a->body->stepVelocity;
        }
        if (t.b->body) {
            e.rbB = Ref<Rigidbody>(t.b->body->rb);
            e.velocityB = t.b->body->stepVelocity;
        }
        if (kind == EventKind::CollisionEnter) {
            e.impulseOnA = t.impulseOnA;
            e.point = t.points ? t.pointSum / float(t.points) : Vec3::zero;
        }
        return e;
    }

    static const Touch* FindIn(const std::vector<Touch>& list, const Touch& key) {
        auto it = std::lower_bound(list.begin(), list.end(), key);
        return it != list.end() && it->SameKey(key) && it->trigger == key.trigger ? &*it : nullptr;
    }

    // Compares this step's touches with the last step's and lists the reports: exits, then
    // enters, then stays, each in pair order.
    void DiffTouches() {
        events.clear();
        for (const Touch& old : active)
            if (old.reported() && !FindIn(touches, old))
                events.push_back(
                    MakeEvent(old.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, old));
        for (Touch& t : touches) {
            const Touch* before = FindIn(active, t);
            bool known = before && before->reported();
            t.reportedA = known && before->reportedA;
            t.reportedB = known && before->reportedB;
            if (!known)
                events.push_back(
                    MakeEvent(t.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, t));
        }
        for (const Touch& t : touches)
            if (t.reported() && t.trigger) events.push_back(MakeEvent(EventKind::TriggerStay, t));
        active.swap(touches);
    }

    Touch* FindActive(uint64_t ka, uint64_t kb) {
        Touch key;
        key.ka = ka;
        key.kb = kb;
        auto it = std::lower_bound(active.begin(), active.end(), key);
        return it != active.end() && it->SameKey(key) ? &*it : nullptr;
    }

    // The behaviours that hear about a collider's contacts: those of its object and of its
    // rigidbody's object.
    void Receivers(const Collider& c, const Ref<Rigidbody>& rb, std::vector<Ref<Behaviour>>& out) {
        out.clear();
        auto add = [&out](const GameObject* go) {
            for (auto& comp : go->components())
                if (!comp->destroyed_)
                    if (auto* b = dynamic_cast<Behaviour*>(comp.get())) out.emplace_back(b);
        };
        add(c.gameObject());
        if (Rigidbody* body = rb.get(); body && body->gameObject() != c.gameObject()) add(body->gameObject());
    }

    void DeliverOne(EventKind kind, const Ref<Collider>& self, const Ref<Rigidbody>& selfRb,
                    const Ref<Collider>& other, const Collision& collision) {
        Collider* me = self.get();
        if (!me || !other.get()) return;
        if (static_cast<int>(receivers.size()) <= deliverDepth)
            receivers.resize(static_cast<size_t>(deliverDepth) + 1);
        std::vector<Ref<Behaviour>>& list = receivers[static_cast<size_t>(deliverDepth)];
        Receivers(*me, selfRb, list);
        ++deliverDepth;
        for (size_t i = 0; i < list.size(); ++i) {
            Behaviour* b = list[i].get();
            Collider* o = other.get();
            if (!o) break;
            if (!b || b->destroyed_) continue;
            World::Guard(b, EventName(kind), [&] {
                switch (kind) {
                    case EventKind::TriggerEnter:
                        b->OnTriggerEnter(*o);
                        break;
                    case EventKind::TriggerStay:
                        b->OnTriggerStay(*o);
                        break;
                    case EventKind::TriggerExit:
                        b->OnTriggerExit(*o);
                        break;
                    case EventKind::CollisionEnter:
                        b->OnCollisionEnter(collision);
                        break;
                    case EventKind::CollisionExit:
                        b->OnCollisionExit(collision);
                        break;
                }
            });
        }
        --deliverDepth;
    }

    void Deliver(const std::vector<Event>& list) {
        for (const Event& e : list) {
            bool exit = e.kind == EventKind::TriggerExit || e.kind == EventKind::CollisionExit;
            bool enter = e.kind == EventKind::TriggerEnter || e.kind == EventKind::CollisionEnter;
            Collision toA, toB;
            if (Collider* b = e.b.get())
                toA = {b, b->gameObject(), e.impulseOnA, e.velocityB - e.velocityA, e.point};
            if (Collider* a = e.a.get())
                toB = {a, a->gameObject(), -e.impulseOnA, e.velocityA - e.velocityB, e.point};
            for (int side = 0; side < 2; ++side) {
                if (!(side == 0 ? e.toA : e.toB)) continue;
                if (!exit) {
                    // A collider that left during these reports has already said its exits.
                    Touch* t = FindActive(e.ka, e.kb);
                    if (!t) break;
                    if (enter) (side == 0 ? t->reportedA : t->reportedB) = true;
                }
                if (side == 0)
                    DeliverOne(e.kind, e.a, e.rbA, e.b, toA);
                else
                    DeliverOne(e.kind, e.b, e.rbB, e.a, toB);
            }
        }
    }

    void Step(float dt) {
        RefreshAll();
        SyncPlacements(dt);
        if (dt > 0) dynamics.stepSimulation(dt, 0);
        WriteBack(dt);
        CollectTouches();
        DiffTouches();
        Deliver(events);
    }

    // ---- queries -----------------------------------------------------------------------------

    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                 LayerMask mask, bool hitTriggers) {
        float len = Magnitude(direction);
        if (!(maxDistance > 0) || !(len > 1e-12f) || !std::isfinite(len) || !std::isfinite(Magnitude(origin)))
            return false;
        PrepareQuery();
        Vector3 dir = direction / len;
        // An unlimited probe ends just beyond the farthest corner of everything there is.
        btVector3 lo, hi;
        broadphase.getBroadphaseAabb(lo, hi);
        float reach = 0;
        for (int k = 0; k < 8; ++k) {
            Vector3 corner{(k & 1) ? hi.x() : lo.x(), (k & 2) ? hi.y() : lo.y(), (k & 4) ? hi.z() : lo.z()};
            reach = std::max(reach, Distance(origin, corner));
        }
        float length = std::min({maxDistance, reach + 1.0f, kMaxProbeLength});
        btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
        ProbeCallback cb;
        cb.mask = mask;
        cb.hitTriggers = hitTriggers;
        dynamics.rayTest(from, to, cb);
        if (!cb.best) return false;
        if (hit) {
            hit->distance = cb.m_closestHitFraction * length;
            hit->point = origin + dir * hit->distance;
            hit->normal = Normalized(FromBt(cb.normal));
            hit->collider = cb.best->collider;
        }
        return true;
    }

    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                         bool hitTriggers) {
        std::vector<Collider*> out;
        if (!(radius > 0) || !std::isfinite(radius)) return out;
        PrepareQuery();
        btSphereShape shape(radius);
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
        std::vector<ColliderNode*> found;
        OverlapCallback cb;
        cb.probe = &probe;
        cb.mask = mask;
        cb.hitTriggers = hitTriggers;
        cb.found = &found;
        dynamics.contactTest(&probe, cb);
        std::sort(found.begin(), found.end(), [](auto* x, auto* y) { return x->order < y->order; });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (ColliderNode* n : found)
            out.push_back(n->collider);
        return out;
    }
};

// ---- PhysicsSystem -------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(World& world) : impl_(std::make_unique<Impl>(world, *this)) {}
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::AfterFixedUpdate(float dt) {
    impl_->Step(dt);
}

bool PhysicsSystem::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit,
                            float maxDistance, LayerMask mask, bool hitTriggers) {
    return impl_->Raycast(origin, direction, hit, maxDistance, mask, hitTriggers);
}

std::vector<Collider*> PhysicsSystem::OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                                    bool hitTriggers) {
    return impl_->OverlapSphere(center, radius, mask, hitTriggers);
}

size_t PhysicsSystem::colliderCount() const {
    return impl_->colliders.size();
}

void PhysicsSystem::Join(Collider& c) {
    impl_->Join(c);
}
void PhysicsSystem::Leave(Collider& c) {
    impl_->Leave(c);
}
void PhysicsSystem::Forget(Collider& c) {
    impl_->Remove(c, nullptr);
}
void PhysicsSystem::Join(Rigidbody& rb) {
    impl_->Join(rb);
}
void PhysicsSystem::Leave(Rigidbody& rb) {
    impl_->Remove(rb);
}
void PhysicsSystem::Forget(Rigidbody& rb) {
    impl_->Remove(rb);
}

Vector3 PhysicsSystem::VelocityOf(const Rigidbody& rb) const {
    BodyNode* b = NodeOf(rb);
    if (!b) return rb.velocity_;
    return b->body ? FromBt(b->body->getLinearVelocity()) : b->velocity;
}

void PhysicsSystem::SetVelocityOf(Rigidbody& rb, const Vector3& v) {
    BodyNode* b = NodeOf(rb);
    rb.velocity_ = v;
    if (!b || b->kinematic) return;
    if (b->body)
        b->body->setLinearVelocity(ToBt(v));
    else
        b->velocity = v;
}

// ---- the world's system --------------------------------------------------------------------

namespace {

std::map<const World*, PhysicsSystem*>& Systems() {
    static std::map<const World*, PhysicsSystem*> systems;
    return systems;
}

// Owns a world's physics system from a hidden object, so that the system goes when its world
// goes (a World knows nothing of the facilities that joined it).
class PhysicsOwner final : public Component {
public:
    explicit PhysicsOwner(World& w) : world_(w), system_(std::make_unique<PhysicsSystem>(w)) {
        Systems()[&w] = system_.get();
        w.AddSystem(system_.get());
    }
    ~PhysicsOwner() override {
        world_.RemoveSystem(system_.get());
        Systems().erase(&world_);
    }
    PhysicsSystem& system() { return *system_; }

private:
    World& world_;
    std::unique_ptr<PhysicsSystem> system_;
};

}  // namespace

namespace Physics {

PhysicsSystem* Find(const World& world) {
    auto it = Systems().find(&world);
    return it == Systems().end() ? nullptr : it->second;
}

PhysicsSystem& Attach(World& world) {
    if (PhysicsSystem* s = Find(world)) return *s;
    GameObject* holder = world.CreateObject("Physics");
    holder->hidden_ = true;
    holder->SetActive(false);
    return holder->AddComponent<PhysicsOwner>(world)->system();
}

}  // namespace Physics

}  // namespace bf
