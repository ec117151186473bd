// Bodies: colliders and rigidbodies join, change and leave the Bullet world; their shapes, and
// their placements before and after each step.
#include <algorithm>
#include <limits>

#include "platform/core/engine_access.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"

namespace bf {

using namespace physics_detail;

namespace {

// What a collider's shape is built from, as its component and transform say now.
inline ShapeKey KeyOf(const ColliderNode& n, const Vector3& scale) {
    const Collider& c = *n.collider;
    Vector3 s = Abs(scale);
    ShapeKey k;
    switch (n.kind) {
        case ShapeKind::Sphere:
            k.dims.x = static_cast<const SphereCollider&>(c).radius * std::max(std::max(s.x, s.y), s.z);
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

// How far ahead the walks over every collider or body ask for the records, and for what the
// records point at.
constexpr size_t kNodeLookahead = 8;
constexpr size_t kPartsLookahead = 4;

// The manifolds Bullet makes for a pair hold points as far apart as the smaller of the two
// shapes' breaking distances, or as the global one; it grows with the compound's bounds.
float ContactReach(const btCompoundShape& compound) {
    return std::max(compound.getContactBreakingThreshold(gContactBreakingThreshold), gContactBreakingThreshold);
}

float BoundingRadius(const btCollisionShape& shape) {
    if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE)
        return static_cast<const btSphereShape&>(shape).getRadius() + shape.getMargin();
    btVector3 centre;
    btScalar radius;
    shape.getBoundingSphere(centre, radius);
    return radius + centre.length();
}

}  // namespace

ShapeKind PhysicsSystem::Impl::KindOf(const Collider& c) {
    if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
    if (dynamic_cast<const HeightfieldCollider*>(&c)) return ShapeKind::Heightfield;
    return ShapeKind::Sphere;
}

void PhysicsSystem::Impl::BuildShape(ColliderNode& n) {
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
            auto shape = std::make_unique<btHeightfieldTerrainShape>(keep->width, keep->depth,
                                                                     keep->heights.data(), lo, hi, 1, true);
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
            n.groundMid = 0.5f * (lo + hi);
            break;
        }
    }
    n.boundRadius = BoundingRadius(*n.shape);
}

btTransform PhysicsSystem::Impl::VolumePlacement(const ColliderNode& n) {
    return VolumePlacement(n, n.transform->lossyScale());
}

btTransform PhysicsSystem::Impl::VolumePlacement(const ColliderNode& n, const Vector3& scale) {
    const Transform* t = n.transform;
    Quaternion r = RotationOf(*t);
    Vector3 p = PositionOf(*t);
    Vector3 offset = n.collider->center * scale + n.shapeOffset;
    if (offset != Vec3::zero) p += r * offset;
    return btTransform(ToBt(r), ToBt(p));
}

btTransform PhysicsSystem::Impl::LocalPlacement(const ColliderNode& n, const btTransform& bodyInverse) {
    // A volume on the body's own object sits at its offset alone; worked out through the two
    // placements it would carry their rounding, a little different at every step.
    if (n.transform == n.body->transform)
        return btTransform(btMatrix3x3::getIdentity(), ToBt(n.collider->center * n.scale + n.shapeOffset));
    return bodyInverse * VolumePlacement(n, n.scale);
}

btTransform PhysicsSystem::Impl::BodyPlacement(const Rigidbody& rb) {
    const Transform* t = rb.transform();
    return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

void PhysicsSystem::Impl::RemoveFromBullet(ColliderNode& n) {
    if (n.object) {
        dynamics.removeCollisionObject(n.object.get());
        n.object.reset();
    }
    if (n.inCompound && n.body) {
        for (auto& c : n.body->children)
            if (c == &n) c = nullptr;
        MarkDirty(*n.body);
        n.body->retired.push_back(std::move(n.shape));
        attachmentsDirty = true;
    }
    n.inCompound = false;
    n.body = nullptr;
}

BodyNode* PhysicsSystem::Impl::AttachedBody(ColliderNode& n) {
    const Transform* own = n.transform;
    if (!attachmentsDirty && n.attachedKnown) {
        // Its own transform is always the first; a body on its own object is its body until
        // a rigidbody comes or goes.
        if (n.chainEndsAtBody && n.chain.size() == 1) return n.attached;
        const Transform* t = own->parent();
        size_t i = 1;
        while (t && i < n.chain.size() && t->instanceId() == n.chain[i]) {
            t = t->parent();
            ++i;
        }
        // The same transforms up to the body, or up to the root when there was none.
        if (i == n.chain.size() && (n.chainEndsAtBody || !t)) return n.attached;
    }
    Rigidbody* rb = n.collider->attachedRigidbody();
    n.chain.clear();
    const Transform* end = rb ? rb->transform() : nullptr;
    for (const Transform* t = own; t; t = t->parent()) {
        n.chain.push_back(t->instanceId());
        if (t == end) break;
    }
    n.chainEndsAtBody = rb != nullptr;
    n.attached = rb && rb->system_ == &self ? NodeOf(*rb) : nullptr;
    n.attachedKnown = true;
    return n.attached;
}

void PhysicsSystem::Impl::Refresh(ColliderNode& n) {
    Collider& c = *n.collider;
    // The lookup's answer holds for a body on the collider's own object (see AttachedBody).
    BodyNode* body = !attachmentsDirty && n.attachedKnown && n.chainEndsAtBody && n.chain.size() == 1
                         ? n.attached
                         : AttachedBody(n);
    bool trigger = c.isTrigger;
    n.scale = ScaleOf(*n.transform);
    ShapeKey key = KeyOf(n, n.scale);
    bool compound = body && !trigger && n.kind != ShapeKind::Heightfield;
    if (n.built && body == n.body && trigger == n.trigger && key == n.key && compound == n.inCompound) return;

    RemoveFromBullet(n);
    n.key = key;
    n.trigger = trigger;
    n.built = true;
    BuildShape(n);
    n.body = body;
    if (compound) {
        n.inCompound = true;
        n.local = LocalPlacement(n, BodyPlacement(*body->rb).inverse());
        body->children.push_back(&n);
        MarkDirty(*body);
        return;
    }
    n.object = std::make_unique<btCollisionObject>();
    n.object->setCollisionShape(n.shape.get());
    n.object->setUserPointer(&n);
    n.object->setUserIndex(kColliderObject);
    n.object->setUserIndex2(body ? body->tag : kNoBody);
    n.object->setUserIndex3(n.kind == ShapeKind::Heightfield ? kGroundVolume : 0);
    if (trigger)
        n.object->setCollisionFlags(n.object->getCollisionFlags() |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
    n.object->setActivationState(DISABLE_DEACTIVATION);
    n.object->setWorldTransform(VolumePlacement(n));
    dynamics.addCollisionObject(n.object.get());
}

void PhysicsSystem::Impl::RebuildBody(BodyNode& b) {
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
        b.body->setUserIndex2(b.tag);
        b.body->setUserIndex3(0);
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        b.body->setCollisionShape(compound.get());
        b.body->setMassProps(b.kinematic ? 0 : b.mass, inertia);
    }
    int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(b.kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
    b.body->setAngularFactor(b.freeze ? 0.0f : 1.0f);
    // A body that never turns has no spin for the solver's gyroscopic term to act on: it would
    // compute a zero correction for it at every step.
    const int gyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    b.body->setFlags(b.freeze ? b.body->getFlags() & ~gyroscopic : b.body->getFlags() | gyroscopic);
    b.body->updateInertiaTensor();
    b.body->setCenterOfMassTransform(placement);
    b.body->setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : velocity);
    b.body->setAngularVelocity(b.kinematic || b.freeze ? btVector3(0, 0, 0) : spin);
    b.compound = std::move(compound);
    b.contactReach = ContactReach(*b.compound);
    dynamics.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

void PhysicsSystem::Impl::MarkDirty(BodyNode& b) {
    if (!b.dirty) markedBodies.push_back(&b);
    b.dirty = true;
}

void PhysicsSystem::Impl::RebuildMarkedBodies() {
    for (BodyNode* b : markedBodies)
        if (b->dirty) RebuildBody(*b);
    markedBodies.clear();
}

inline void PhysicsSystem::Impl::RebuildIfChanged(BodyNode& b) {
    const Rigidbody& rb = *b.rb;
    if (rb.isKinematic != b.kinematic || rb.freezeRotation != b.freeze || std::max(rb.mass, 1e-6f) != b.mass)
        b.dirty = true;
    if (b.dirty) RebuildBody(b);
}

void PhysicsSystem::Impl::RefreshAll() {
    for (auto& n : colliders)
        Refresh(*n);
    for (auto& body : bodies)
        RebuildIfChanged(*body);
    markedBodies.clear();
    attachmentsDirty = false;
    fresh.clear();
}

void PhysicsSystem::Impl::Join(Collider& c) {
    if (c.node_) return;
    auto n = std::make_unique<ColliderNode>();
    n->collider = &c;
    n->transform = c.transform();
    n->order = EngineAccess::CreationOrder(c);
    n->kind = KindOf(c);
    c.system_ = &self;
    c.node_ = n.get();
    ColliderNode& ref = *n;
    colliders.push_back(std::move(n));
    fresh.push_back(&ref);
    Refresh(ref);
    if (ref.inCompound) RebuildMarkedBodies();
    // Room for the behaviours its reports reach (those of its object and of its rigidbody's), so
    // that its first report, frames after a pooled object came out, takes no heap memory.
    size_t behaviours = c.gameObject()->components().size();
    if (ref.attached && ref.attached->rb->gameObject() != c.gameObject())
        behaviours += ref.attached->rb->gameObject()->components().size();
    ref.receivers.reserve(behaviours);
}

void PhysicsSystem::Impl::Remove(Collider& c, PoolVector<Report>* exits) {
    ColliderNode* n = NodeOf(c);
    if (!n) return;
    if (exits)
        for (const Touch& t : active)
            if ((t.a == n || t.b == n) && t.reported())
                exits->push_back(
                    MakeReport(t.trigger ? ReportKind::TriggerExit : ReportKind::CollisionExit, t));
    std::erase_if(active, [n](const Touch& t) { return t.a == n || t.b == n; });
    std::erase(fresh, n);
    RemoveFromBullet(*n);
    std::erase_if(colliders, [n](const std::unique_ptr<ColliderNode>& p) { return p.get() == n; });
    c.system_ = nullptr;
    c.node_ = nullptr;
}

void PhysicsSystem::Impl::Leave(Collider& c) {
    PoolVector<Report> exits;
    Remove(c, &exits);
    Deliver(exits);
}

void PhysicsSystem::Impl::Join(Rigidbody& rb) {
    if (rb.node_) return;
    auto b = std::make_unique<BodyNode>();
    b->rb = &rb;
    b->transform = rb.transform();
    b->velocity = rb.velocity_;
    // Tags count up and, past two billion bodies, start again above kNoBody.
    lastBodyTag = lastBodyTag == std::numeric_limits<int>::max() ? kNoBody + 1 : lastBodyTag + 1;
    b->tag = lastBodyTag;
    rb.system_ = &self;
    rb.node_ = b.get();
    bodies.push_back(std::move(b));
    attachmentsDirty = true;
}

void PhysicsSystem::Impl::Remove(Rigidbody& rb) {
    BodyNode* b = NodeOf(rb);
    if (!b) return;
    rb.velocity_ = b->body ? FromBt(b->body->getLinearVelocity()) : b->velocity;
    if (b->body) dynamics.removeRigidBody(b->body.get());
    std::erase(markedBodies, b);
    for (auto& n : colliders) {
        if (n->attached == b) n->attachedKnown = false;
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
    }
    std::erase_if(bodies, [b](const std::unique_ptr<BodyNode>& p) { return p.get() == b; });
    rb.system_ = nullptr;
    rb.node_ = nullptr;
    attachmentsDirty = true;
}

void PhysicsSystem::Impl::PlaceVolume(ColliderNode& n) {
    const Transform* t = n.transform;
    Quaternion r = RotationOf(*t);
    Vector3 p = PositionOf(*t);
    Vector3 offset = n.collider->center * n.scale + n.shapeOffset;
    if (offset != Vec3::zero) p += r * offset;
    // The same matrix Bullet would build from the rotation, built only when it turns.
    if (!(r == n.placedRotation)) {
        n.placedBasis.setRotation(ToBt(r));
        n.placedRotation = r;
    }
    n.object->setWorldTransform(btTransform(n.placedBasis, ToBt(p)));
}

void PhysicsSystem::Impl::SyncColliders() {
    // One walk over the colliders: each brought up to date, and a volume of its own placed. A
    // full sea's records, components and Bullet objects lie all over the heap, and the walk reads
    // little of each: the records a few places ahead are asked for early, so that the reads
    // overlap instead of waiting one after another.
    const size_t count = colliders.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kNodeLookahead < count) __builtin_prefetch(colliders[i + kNodeLookahead].get());
        if (i + kPartsLookahead < count) {
            const ColliderNode& ahead = *colliders[i + kPartsLookahead];
            __builtin_prefetch(ahead.collider);
            __builtin_prefetch(ahead.transform);
            __builtin_prefetch(ahead.object.get(), 1);
        }
        ColliderNode& n = *colliders[i];
        Refresh(n);
        if (n.object) PlaceVolume(n);
    }
    attachmentsDirty = false;
    fresh.clear();
}

void PhysicsSystem::Impl::SyncPlacements(float dt) {
    simulatedBodies = 0;
    const size_t count = bodies.size();
    for (size_t at = 0; at < count; ++at) {
        // As in SyncColliders: the records ahead and what they point at, asked for early.
        if (at + kNodeLookahead < count) __builtin_prefetch(bodies[at + kNodeLookahead].get());
        if (at + kPartsLookahead < count) {
            const BodyNode& ahead = *bodies[at + kPartsLookahead];
            __builtin_prefetch(ahead.rb, 1);
            __builtin_prefetch(ahead.transform);
        }
        BodyNode& b = *bodies[at];
        RebuildIfChanged(b);
        if (!b.kinematic) ++simulatedBodies;
        Rigidbody& rb = *b.rb;
        const Transform* t = b.transform;
        if (!b.body) {
            if (b.kinematic) {
                Vector3 p = PositionOf(*t);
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
        Vector3 p = PositionOf(*t);
        Quaternion r = RotationOf(*t);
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
        const btTransform inverse = body.getWorldTransform().inverse();
        for (size_t i = 0; i < b.children.size(); ++i) {
            ColliderNode* c = b.children[i];
            if (!c) continue;
            const btTransform local = LocalPlacement(*c, inverse);
            if (local == c->local) continue;
            c->local = local;
            b.compound->updateChildTransform(static_cast<int>(i), local, true);
            b.contactReach = ContactReach(*b.compound);
        }
    }
    markedBodies.clear();
}

void PhysicsSystem::Impl::WriteBack(float dt) {
    if (simulatedBodies == 0) return;  // a sea of kinematic swimmers has nothing to write back
    for (auto& bp : bodies) {
        BodyNode& b = *bp;
        if (b.kinematic) continue;
        Transform* t = b.transform;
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
    }
    // Bullet finds the moved bodies' bounds again at the start of the next step; a probe before
    // that brings them up to date first.
    boundsStale = true;
}

void PhysicsSystem::Impl::RefreshBounds() {
    if (!boundsStale) return;
    boundsStale = false;
    for (auto& bp : bodies)
        if (bp->body && !bp->kinematic) dynamics.updateSingleAabb(bp->body.get());
}

}  // namespace bf
