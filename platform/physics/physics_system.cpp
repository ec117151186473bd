// One physics system per World: its Bullet world, the step, and the facade the components and
// the Physics probes call.
#include <map>

#include "platform/core/engine_access.h"
#include "platform/physics/physics_world.h"

namespace bf {

using namespace physics_detail;

namespace physics_detail {

namespace {
// A sea's Bullet world, shapes and records at their busiest, with room to spare.
constexpr size_t kMaxKeptBytes = size_t{16} << 20;

void* BulletAllocate(size_t n) {
    return Memory().Allocate(n);
}
void BulletFree(void* p) {
    Memory().Free(p);
}

// Bullet's hook is set while the program starts, before any Bullet object can exist: a block
// Bullet took from the heap before would come back to the pool.
[[maybe_unused]] const bool kBulletOnPool = [] {
    btAlignedAllocSetCustom(BulletAllocate, BulletFree);
    return true;
}();
}  // namespace

BlockPool& Memory() {
    // Made on first use (which may come before the hook above is set) and never destroyed:
    // Bullet objects held by statics may be freed after every destructor has run.
    static BlockPool* pool = new BlockPool(kMaxKeptBytes);
    return *pool;
}

}  // namespace physics_detail

PhysicsSystem::Impl::Impl(World& w, PhysicsSystem& s) : world(w), self(s) {
    dynamics.setGravity({0, 0, 0});  // each body gets its own, so that it can be switched off
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    InstallNearCallback();
}

PhysicsSystem::Impl::~Impl() {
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

void PhysicsSystem::Impl::Step(float dt) {
    SyncColliders();
    SyncPlacements(dt);
    boundsStale = false;  // the step works them out anew
    if (dt > 0) dynamics.stepSimulation(dt, 0);
    WriteBack(dt);
    CollectTouches();
    DiffTouches();
    Deliver(reports);
}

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
    EngineAccess::Hide(*holder);
    holder->SetActive(false);
    return holder->AddComponent<PhysicsOwner>(world)->system();
}

}  // namespace Physics

}  // namespace bf
