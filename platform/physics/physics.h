// Collision volumes, rigid bodies and ray probes. Colliders follow their transforms every physics
// step; trigger and collision reports reach every behaviour of both objects in an order that is
// the same on every run.
//
// When reports happen: a pair that starts, keeps or stops touching during a step is reported
// after that step (exits first, then enters, then trigger stays, each group ordered by the
// creation order of the two colliders). A collider that leaves the physics world (disabled,
// its object deactivated or destroyed) reports the exits of all its overlaps at that moment,
// from inside its OnDisable, to both sides, so that no exit is lost and the other side never
// sees a collider that is already gone.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/heightmap.h"
#include "platform/core/object.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bf {

class Rigidbody;
class PhysicsSystem;

// Base of every collision volume. Its layer is its object's layer; `center` is an offset in
// the object's own frame (scaled with it).
class Collider : public Behaviour {
public:
    bool isTrigger = false;
    Vector3 center{0, 0, 0};

    // The nearest enabled Rigidbody on this object or one of its parents, or null.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Collider() override;

    static void Bind(TypeBuilder<Collider>& t) {
        t.base<Behaviour>().field("isTrigger", &Collider::isTrigger).field("center", &Collider::center);
    }

    // The physics system's bookkeeping.
    PhysicsSystem* system_ = nullptr;
    void* node_ = nullptr;

protected:
    Collider() = default;
};

// A sphere; its radius scales with the largest axis of the object's scale. A radius changed at
// run time takes effect at the next physics step.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    static void Bind(TypeBuilder<SphereCollider>& t) {
        t.base<Collider>().field("radius", &SphereCollider::radius);
    }
};

// A box of `size` (full edge lengths) in the object's frame, scaled per axis.
class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};
    static void Bind(TypeBuilder<BoxCollider>& t) { t.base<Collider>().field("size", &BoxCollider::size); }
};

// A capsule along the object's y axis; `height` is the full length including both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    static void Bind(TypeBuilder<CapsuleCollider>& t) {
        t.base<Collider>()
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height);
    }
};

// The island's parameters as scene data: the same keys as IslandParamsFromJson reads.
struct IslandShape {
    IslandParams params;
};

template <>
struct Serializer<IslandShape> {
    static void Read(const Json& j, IslandShape& out, ReadContext& ctx);
    static Json Write(const IslandShape& v, WriteContext& ctx);
};

// Ground from a heightmap, in the object's frame: with an identity placement a point of the
// map is where the map says. Scene data gives it island parameters ("island"); code may hand
// it a heightmap instead. Always static: it never moves with a dynamic body.
class HeightfieldCollider : public Collider {
public:
    IslandShape island;

    // Replaces the ground with this map (the island parameters are then not used).
    void SetHeightmap(Heightmap map);
    void SetIsland(const IslandParams& params);
    // The ground in use, built from `island` when the parameters changed since the last build.
    const Heightmap& heightmap() const;
    // Changes whenever the ground in use changes.
    uint64_t heightmapRevision() const;

    // Also joins and leaves the ground queries (platform/physics/ground.h).
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~HeightfieldCollider() override;

    static void Bind(TypeBuilder<HeightfieldCollider>& t) {
        t.base<Collider>().field("island", &HeightfieldCollider::island);
    }

private:
    mutable std::shared_ptr<const Heightmap> map_;
    mutable IslandParams builtFrom_;
    mutable uint64_t revision_ = 0;
    bool fromCode_ = false;
};

enum class ForceMode {
    Force,           // mass * distance / time², applied over the next step
    Acceleration,    // distance / time², over the next step, whatever the mass
    Impulse,         // mass * distance / time, at once
    VelocityChange,  // distance / time, at once, whatever the mass
};

// A simulated body. Dynamic bodies move by gravity, forces and contacts and write their
// placement back to the transform after each step; a placement set by game code moves the body
// there at the next step (its velocity is kept). Kinematic bodies follow their transforms and
// push dynamic bodies. The colliders of this object and of its children without a Rigidbody of
// their own belong to it.
class Rigidbody : public Behaviour {
public:
    float mass = 1.0f;
    float drag = 0.0f;  // fraction of the velocity lost per second, roughly
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;  // contacts do not turn the body

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Rigidbody() override;

    static void Bind(TypeBuilder<Rigidbody>& t) {
        t.base<Behaviour>()
            .field("mass", &Rigidbody::mass)
            .field("drag", &Rigidbody::drag)
            .field("useGravity", &Rigidbody::useGravity)
            .field("isKinematic", &Rigidbody::isKinematic)
            .field("freezeRotation", &Rigidbody::freezeRotation)
            .getter("velocity", &Rigidbody::velocity);
    }

    // The physics system's bookkeeping.
    PhysicsSystem* system_ = nullptr;
    void* node_ = nullptr;
    Vector3 velocity_{0, 0, 0};      // while the body is not simulated
    Vector3 pendingForce_{0, 0, 0};  // applied during the next step
};

// A contact as seen by the receiver: `collider` and `gameObject` are the other side.
struct Collision {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the other collider's object
    // What the contact did to the receiver during the step (it points away from the other
    // side); zero on exit.
    Vector3 impulse{0, 0, 0};
    // The other side's velocity minus the receiver's, before the step.
    Vector3 relativeVelocity{0, 0, 0};
    Vector3 point{0, 0, 0};  // mean of the contact points; zero on exit
};

struct RaycastHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

// One per World: keeps the Bullet world in step with the scene. Created by Physics::Attach or
// by the first collider or rigidbody that is enabled in a world.
class PhysicsSystem final : public System {
public:
    explicit PhysicsSystem(World& world);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Syncs colliders and bodies with their transforms, steps once by dt, then reports.
    void AfterFixedUpdate(float dt) override;

    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                 LayerMask mask, bool hitTriggers);
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask,
                                         bool hitTriggers);
    Vector3 gravity{0, -9.81f, 0};
    size_t colliderCount() const;

    // Called by colliders and rigidbodies.
    void Join(Collider& c);
    void Leave(Collider& c);   // reports the exits of its overlaps
    void Forget(Collider& c);  // teardown: no reports
    void Join(Rigidbody& rb);
    void Leave(Rigidbody& rb);
    void Forget(Rigidbody& rb);
    Vector3 VelocityOf(const Rigidbody& rb) const;
    void SetVelocityOf(Rigidbody& rb, const Vector3& v);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

namespace Physics {
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

// The world's physics system, made and added to the world on first use.
PhysicsSystem& Attach(World& world);
// The world's physics system, or null when it has none yet.
PhysicsSystem* Find(const World& world);

// Probes of the current world. A length of Infinity (or any huge number) is unlimited. A ray
// that starts inside or on the surface of a convex volume does not hit that volume. Probes see
// volumes where the last physics step put them, and volumes enabled since where they are now.
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
             LayerMask mask = LayerMask::Everything(), bool hitTriggers = false);
bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
             LayerMask mask = LayerMask::Everything(), bool hitTriggers = false);
// Colliders that overlap the sphere, in creation order.
std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                     LayerMask mask = LayerMask::Everything(), bool hitTriggers = false);
}  // namespace Physics

// Registers the colliders, Rigidbody and ForceMode (and the core types first).
void RegisterPhysicsTypes();

}  // namespace bf
