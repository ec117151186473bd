// Contacts: the pairs that touch after a step, compared with the last step's, become trigger
// and collision reports delivered to the behaviours of both sides.
#include <algorithm>
#include <cmath>

#include "platform/physics/physics_world.h"

namespace bf {

using namespace physics_detail;

namespace {

// How many reports ahead delivery asks for the colliders it will read.
constexpr size_t kReportLookahead = 2;

// Room left between a trigger sphere and the ground before the narrow phase is skipped: more
// than the ground's margin and any rounding of a world this size.
constexpr float kGroundClearance = 0.1f;

// Whether a sphere (`centre` in the world, `radius` with every margin Bullet may count) lies
// wholly above or wholly below the ground samples under it, or beside the ground altogether, so
// that it cannot touch the ground's triangles. The ground's own margin and room for rounding are
// added here.
bool SphereApartFromGround(const btCollisionObject* ground, const ColliderNode& g, const btVector3& centre,
                           float radius) {
    const Heightmap& map = *g.heightmap;
    const btVector3& scaling = g.shape->getLocalScaling();  // a cell's size and the heights' scale
    if (scaling.x() == 0 || scaling.z() == 0) return false;
    radius += kGroundClearance + g.shape->getMargin();
    // In the ground's frame, where Bullet centres the grid on its samples and its height range.
    btVector3 at = ground->getWorldTransform().invXform(centre);
    float gx = at.x() / scaling.x() + 0.5f * float(map.width - 1);
    float gz = at.z() / scaling.z() + 0.5f * float(map.depth - 1);
    float rx = radius / std::fabs(scaling.x()), rz = radius / std::fabs(scaling.z());
    float x0 = std::floor(gx - rx), x1 = std::ceil(gx + rx), z0 = std::floor(gz - rz),
          z1 = std::ceil(gz + rz);
    if (!(x1 >= 0 && z1 >= 0 && x0 <= float(map.width - 1) && z0 <= float(map.depth - 1))) return true;
    int i0 = std::max(0, int(x0)), i1 = std::min(map.width - 1, int(x1));
    int k0 = std::max(0, int(z0)), k1 = std::min(map.depth - 1, int(z1));
    if ((i1 - i0 + 1) * (k1 - k0 + 1) > 256) return false;  // a sphere this big is left to Bullet
    float lo = map.At(i0, k0), hi = lo;
    for (int k = k0; k <= k1; ++k)
        for (int i = i0; i <= i1; ++i) {
            float h = map.At(i, k);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    float a = (lo - g.groundMid) * scaling.y(), b = (hi - g.groundMid) * scaling.y();
    return at.y() - radius > std::max(a, b) || at.y() + radius < std::min(a, b);
}

// Whether `other` cannot touch the ground `ground` this step: a trigger sphere, or a rigidbody
// whose every volume lies clear of it. A solid contact counts while its points lie within
// Bullet's contact breaking distance, which is added to each volume's radius; a body that lost
// a volume since its last rebuild still carries that volume in Bullet and is left to Bullet.
bool ApartFromGround(const btCollisionObject* ground, const btCollisionObject* other) {
    if (ground->getUserIndex3() != kGroundVolume) return false;
    auto* g = static_cast<const ColliderNode*>(ground->getUserPointer());
    if (g->kind != ShapeKind::Heightfield || !g->heightmap) return false;
    if (other->getUserIndex() == kColliderObject) {
        auto* s = static_cast<const ColliderNode*>(other->getUserPointer());
        if (s->kind != ShapeKind::Sphere || !s->trigger) return false;
        const float radius = static_cast<const btSphereShape&>(*s->shape).getRadius();
        return SphereApartFromGround(ground, *g, other->getWorldTransform().getOrigin(), radius);
    }
    if (other->getUserIndex() != kBodyObject) return false;
    auto* b = static_cast<const BodyNode*>(other->getUserPointer());
    const btCompoundShape* compound = b->compound.get();
    if (!compound || other->getCollisionShape() != compound || !b->retired.empty()) return false;
    const int n = compound->getNumChildShapes();
    if (n != static_cast<int>(b->children.size())) return false;
    const btTransform& placed = other->getWorldTransform();
    for (int i = 0; i < n; ++i) {
        const ColliderNode* child = b->children[static_cast<size_t>(i)];
        if (!child) return false;
        const btVector3 centre = placed * compound->getChildTransform(i).getOrigin();
        if (!SphereApartFromGround(ground, *g, centre, child->boundRadius + b->contactReach)) return false;
    }
    return true;
}

// Swimmers mostly keep far from the sea floor and the island: their pairs with the ground are
// not handed to Bullet's narrow phase then, and what it last found is cleared.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!ApartFromGround(o0, o1) && !ApartFromGround(o1, o0)) {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    if (!pair.m_algorithm) return;
    static btManifoldArray manifolds;  // kept between calls, so that skipping costs no heap
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        manifolds[i]->clearManifold();
}

const char* ReportName(ReportKind k) {
    switch (k) {
        case ReportKind::TriggerEnter:
            return "OnTriggerEnter";
        case ReportKind::TriggerStay:
            return "OnTriggerStay";
        case ReportKind::TriggerExit:
            return "OnTriggerExit";
        case ReportKind::CollisionEnter:
            return "OnCollisionEnter";
        case ReportKind::CollisionExit:
            return "OnCollisionExit";
    }
    return "?";
}

}  // namespace

void PhysicsSystem::Impl::InstallNearCallback() {
    dispatcher.setNearCallback(&NearCallback);
}

void PhysicsSystem::Impl::CollectTouches() {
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

Report PhysicsSystem::Impl::MakeReport(ReportKind kind, const Touch& t) {
    bool enter = kind == ReportKind::TriggerEnter || kind == ReportKind::CollisionEnter;
    Report e{kind,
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
    if (kind == ReportKind::CollisionEnter) {
        e.impulseOnA = t.impulseOnA;
        e.point = t.points ? t.pointSum / float(t.points) : Vec3::zero;
    }
    return e;
}

const Touch* PhysicsSystem::Impl::FindIn(const std::vector<Touch>& list, const Touch& key) {
    auto it = std::lower_bound(list.begin(), list.end(), key);
    return it != list.end() && it->SameKey(key) && it->trigger == key.trigger ? &*it : nullptr;
}

void PhysicsSystem::Impl::DiffTouches() {
    reports.clear();
    for (const Touch& old : active)
        if (old.reported() && !FindIn(touches, old))
            reports.push_back(
                MakeReport(old.trigger ? ReportKind::TriggerExit : ReportKind::CollisionExit, old));
    for (Touch& t : touches) {
        const Touch* before = FindIn(active, t);
        bool known = before && before->reported();
        t.reportedA = known && before->reportedA;
        t.reportedB = known && before->reportedB;
        if (!known)
            reports.push_back(
                MakeReport(t.trigger ? ReportKind::TriggerEnter : ReportKind::CollisionEnter, t));
    }
    for (const Touch& t : touches)
        if (t.reported() && t.trigger) reports.push_back(MakeReport(ReportKind::TriggerStay, t));
    active.swap(touches);
}

Touch* PhysicsSystem::Impl::FindActive(uint64_t ka, uint64_t kb) {
    Touch key;
    key.ka = ka;
    key.kb = kb;
    auto it = std::lower_bound(active.begin(), active.end(), key);
    return it != active.end() && it->SameKey(key) ? &*it : nullptr;
}

void PhysicsSystem::Impl::Receivers(const Collider& c, const Ref<Rigidbody>& rb,
                                    std::vector<Ref<Behaviour>>& out) {
    const GameObject* own = c.gameObject();
    const Rigidbody* body = rb.get();
    const GameObject* bodyObject = body && body->gameObject() != own ? body->gameObject() : nullptr;
    // A collider still in this world keeps its list; one that left (its exits) builds it anew.
    ColliderNode* n = c.system_ == &self ? NodeOf(c) : nullptr;
    auto seen = [](const GameObject* go) {
        ColliderNode::Seen was;
        const auto& comps = go->components();
        was.count = comps.size();
        if (!comps.empty()) {
            was.last = comps.back().get();
            was.lastHandle = comps.back()->handle();
        }
        return was;
    };
    auto same = [](const GameObject* go, const ColliderNode::Seen& was) {
        const auto& comps = go->components();
        if (comps.size() != was.count) return false;
        if (comps.empty()) return true;
        const Object* last = comps.back().get();
        return last == was.last && HandleTable::Get(was.lastHandle) == last;
    };
    if (n && n->receiversKnown && n->receiverBodyObject == (bodyObject ? bodyObject->instanceId() : 0) &&
        same(own, n->receiverSources[0]) && (!bodyObject || same(bodyObject, n->receiverSources[1]))) {
        out.assign(n->receivers.begin(), n->receivers.end());
        return;
    }
    out.clear();
    auto add = [&out](const GameObject* go) {
        for (auto& comp : go->components())
            if (!comp->destroyed())
                if (auto* b = dynamic_cast<Behaviour*>(comp.get())) out.emplace_back(b);
    };
    add(own);
    if (bodyObject) add(bodyObject);
    if (n) {
        n->receiverSources[0] = seen(own);
        n->receiverSources[1] = bodyObject ? seen(bodyObject) : ColliderNode::Seen{};
        n->receivers.assign(out.begin(), out.end());
        n->receiverBodyObject = bodyObject ? bodyObject->instanceId() : 0;
        n->receiversKnown = true;
    }
}

void PhysicsSystem::Impl::DeliverOne(ReportKind kind, const Ref<Collider>& own, const Ref<Rigidbody>& ownRb,
                                     const Ref<Collider>& other, const Collision& collision) {
    Collider* me = own.get();
    if (!me || !other.get()) return;
    if (static_cast<int>(receivers.size()) <= deliverDepth)
        receivers.resize(static_cast<size_t>(deliverDepth) + 1);
    std::vector<Ref<Behaviour>>& list = receivers[static_cast<size_t>(deliverDepth)];
    Receivers(*me, ownRb, list);
    ++deliverDepth;
    for (size_t i = 0; i < list.size(); ++i) {
        Behaviour* b = list[i].get();
        Collider* o = other.get();
        if (!o) break;
        if (!b || b->destroyed()) continue;
        World::Guard(b, ReportName(kind), [&] {
            switch (kind) {
                case ReportKind::TriggerEnter:
                    b->OnTriggerEnter(*o);
                    break;
                case ReportKind::TriggerStay:
                    b->OnTriggerStay(*o);
                    break;
                case ReportKind::TriggerExit:
                    b->OnTriggerExit(*o);
                    break;
                case ReportKind::CollisionEnter:
                    b->OnCollisionEnter(collision);
                    break;
                case ReportKind::CollisionExit:
                    b->OnCollisionExit(collision);
                    break;
            }
        });
    }
    --deliverDepth;
}

void PhysicsSystem::Impl::Deliver(const PoolVector<Report>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        // The colliders a report reaches are read first, from all over the heap: those of the
        // reports ahead are asked for early.
        if (i + kReportLookahead < list.size()) {
            const Report& ahead = list[i + kReportLookahead];
            __builtin_prefetch(HandleTable::Get(ahead.a.handle()));
            __builtin_prefetch(HandleTable::Get(ahead.b.handle()));
        }
        const Report& e = list[i];
        bool exit = e.kind == ReportKind::TriggerExit || e.kind == ReportKind::CollisionExit;
        bool enter = e.kind == ReportKind::TriggerEnter || e.kind == ReportKind::CollisionEnter;
        // Only collision reports carry a Collision; a trigger's names just the other collider.
        Collision toA, toB;
        if (e.kind == ReportKind::CollisionEnter || e.kind == ReportKind::CollisionExit) {
            if (Collider* b = e.b.get())
                toA = {b, b->gameObject(), e.impulseOnA, e.velocityB - e.velocityA, e.point};
            if (Collider* a = e.a.get())
                toB = {a, a->gameObject(), -e.impulseOnA, e.velocityA - e.velocityB, e.point};
        }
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

}  // namespace bf
