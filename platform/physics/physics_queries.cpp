// Queries: ray probes and sphere overlaps against the world as the last step left it, with the
// volumes that joined since.
#include <algorithm>

#include "platform/physics/physics_world.h"

namespace bf {

using namespace physics_detail;

namespace {

// Answers ray probes and sphere overlaps through Bullet, after bringing its world up to date with
// volumes that joined or changed since the last step. Filtering happens twice: whole objects are
// dropped before the exact test, then each hit is resolved to a single volume and checked for
// layer and trigger, because the volumes of one body can differ in both. A ray keeps the closest
// volume that passes, while an overlap gathers them all and puts them in a fixed order without
// repeats.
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
        // A trigger's own object carries the flag: most of a full sea is passed by here.
        if (!hitTriggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
            return false;
        if (o->getUserIndex() == kColliderObject)
            return Passes(static_cast<ColliderNode*>(o->getUserPointer()), mask, hitTriggers);
        // A body is let through if it has any volume at all; which of them count is settled per
        // hit in addSingleResult.
        return !static_cast<BodyNode*>(o->getUserPointer())->children.empty();
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child's index in m_triangleIndex; -1 stands for a
        // hit without shape information.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderNode* n = Resolve(r.m_collisionObject, child);
        // Returning the old fraction leaves the ray at its length, so a refused volume hides
        // nothing: with the closest hit at 0.8, a refused one at 0.3 still lets one at 0.5 be
        // found.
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
        // Bullet also reports points that are merely near; only a negative distance is a real
        // overlap.
        if (cp.getDistance() >= 0) return 0;
        // The probe may come as either side of the pair, so both are looked at and the probe is
        // skipped.
        for (auto [w, index] : {std::pair{w0, i0}, std::pair{w1, i1}}) {
            if (w->getCollisionObject() == probe) continue;
            ColliderNode* n = Resolve(w->getCollisionObject(), index);
            if (Passes(n, mask, hitTriggers)) found->push_back(n);
        }
        return 0;
    }
};

// Far enough for any world of this game, near enough that a hit fraction keeps its precision.
constexpr float kMaxProbeLength = 1e6f;

}  // namespace

void PhysicsSystem::Impl::PrepareQuery() {
    RefreshBounds();
    // The full refresh takes the place of the volume by volume work below.
    if (attachmentsDirty) {
        RefreshAll();
        return;
    }
    for (ColliderNode* n : fresh)
        Refresh(*n);
    fresh.clear();
    // Only a change of volumes changes what a probe meets; a body's other settings wait for the
    // step.
    RebuildMarkedBodies();
}

bool PhysicsSystem::Impl::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit,
                                  float maxDistance, LayerMask mask, bool hitTriggers) {
    float len = Magnitude(direction);
    // The comparisons are negated so that NaN is refused as well. An infinite maxDistance is
    // allowed, since the length is capped below.
    if (!(maxDistance > 0) || !(len > 1e-12f) || !std::isfinite(len) || !std::isfinite(Magnitude(origin)))
        return false;
    PrepareQuery();
    Vector3 dir = direction / len;
    // An unlimited probe ends just beyond the farthest corner of everything there is.
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    // Picks the bound farther from the origin on one axis: from 10, with bounds -50 and 30, the
    // distances are 60 and 20, so it gives -50.
    auto farther = [](float o, float a, float b) { return std::fabs(a - o) > std::fabs(b - o) ? a : b; };
    Vector3 corner{farther(origin.x, lo.x(), hi.x()), farther(origin.y, lo.y(), hi.y()),
                   farther(origin.z, lo.z(), hi.z())};
    float reach = Distance(origin, corner);
    // With a reach of 120, a limit of 1000 gives a length of 121 and a limit of 50 stays 50.
    float length = std::min({maxDistance, reach + 1.0f, kMaxProbeLength});
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    ProbeCallback cb;
    cb.mask = mask;
    cb.hitTriggers = hitTriggers;
    dynamics.rayTest(from, to, cb);
    if (!cb.best) return false;
    if (hit) {
        // The fraction refers to the shortened ray, not to maxDistance: 0.5 of a length of 121 is
        // 60.5.
        hit->distance = cb.m_closestHitFraction * length;
        hit->point = origin + dir * hit->distance;
        hit->normal = Normalized(FromBt(cb.normal));
        hit->collider = cb.best->collider;
    }
    return true;
}

std::vector<Collider*> PhysicsSystem::Impl::OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                                          bool hitTriggers) {
    std::vector<Collider*> out;
    if (!(radius > 0) || !std::isfinite(radius)) return out;
    PrepareQuery();
    btSphereShape shape(radius);
    // The probe is never added to the world; it and its shape only have to outlive contactTest.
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
    // A volume touched at several points is found several times. Sorting puts the repeats side by
    // side, as unique needs: orders 7, 3, 7 become 3, 7, 7 and then 3, 7. It also makes the result
    // independent of the order in which Bullet reports.
    std::sort(found.begin(), found.end(), [](auto* x, auto* y) { return x->order < y->order; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (ColliderNode* n : found)
        out.push_back(n->collider);
    return out;
}

}  // namespace bf
