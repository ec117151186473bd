// Colliders and rigidbodies as components: they join their world's physics system while they
// are enabled on an active object. Also the island parameters as scene data and the
// registration of the facility's types.
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/ground.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {

// Ties colliders and rigidbodies to the physics system of their world: enabling joins it,
// disabling or destroying leaves it, and a destructor that still finds a system makes it forget
// the component. Leaving goes through the stored system_ and not through a new lookup of the
// world. A heightfield also joins and leaves the ground, and builds its map from the island
// parameters when the map is first asked for. The free query functions pass each call to the
// current world's system and find nothing where there is none.
PhysicsSystem* SystemFor(const Component& c) {
    World* w = c.gameObject() ? c.gameObject()->world() : nullptr;
    return w ? &Physics::Attach(*w) : nullptr;
}

// Order counts: the same villages listed in another order are different, which costs a rebuild but
// never gives a wrong map.
bool SameVillages(const std::vector<VillageFlat>& a, const std::vector<VillageFlat>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].radius != b[i].radius ||
            a[i].height != b[i].height || a[i].blend != b[i].blend)
            return false;
    return true;
}

// Decides whether a built map may be used again, so a new parameter that shapes the island must be
// compared here too; otherwise changing it would leave the old map in place.
bool SameIsland(const IslandParams& a, const IslandParams& b) {
    return a.size == b.size && a.resolution == b.resolution && a.center == b.center &&
           a.islandRadius == b.islandRadius && a.coastNoise == b.coastNoise && a.peakHeight == b.peakHeight &&
           a.craterRadius == b.craterRadius && a.craterDepth == b.craterDepth &&
           a.beachWidth == b.beachWidth && a.beachHeight == b.beachHeight && a.shelfWidth == b.shelfWidth &&
           a.seaFloorDepth == b.seaFloorDepth && a.groundNoise == b.groundNoise && a.seed == b.seed &&
           SameVillages(a.villages, b.villages);
}

// A scene reload builds the same island again; the last one is kept.
std::shared_ptr<const Heightmap> IslandMap(const IslandParams& params) {
    static IslandParams lastParams;
    static std::shared_ptr<const Heightmap> last;
    // One entry shared by all callers, so two islands asked for in turn are rebuilt each time.
    // Replacing it does not harm colliders that hold the older map, since each keeps its own
    // shared pointer.
    if (!last || !SameIsland(lastParams, params)) {
        last = std::make_shared<const Heightmap>(BuildIslandHeightmap(params));
        lastParams = params;
    }
    return last;
}

}  // namespace

// ---- Collider ------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    // The nearest body wins, starting with the collider's own object. A disabled or inactive body
    // is passed over, so a collider below it may belong to a body further up.
    for (const Transform* t = transform(); t; t = t->parent())
        for (auto& c : t->gameObject()->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

void Collider::OnEnable() {
    if (PhysicsSystem* s = SystemFor(*this)) s->Join(*this);
}

void Collider::OnDisable() {
    if (system_) system_->Leave(*this);
}

void Collider::OnDestroy() {
    if (system_) system_->Leave(*this);
}

// The derived part is already gone when this runs, so the system is told to forget the collider
// instead of being asked for a normal leave.
Collider::~Collider() {
    if (system_) system_->Forget(*this);
}

// ---- HeightfieldCollider -------------------------------------------------------------------

void HeightfieldCollider::SetHeightmap(Heightmap map) {
    map_ = std::make_shared<const Heightmap>(std::move(map));
    // Keeps heightmap() from replacing this map with one built from the island parameters.
    fromCode_ = true;
    ++revision_;
}

void HeightfieldCollider::SetIsland(const IslandParams& params) {
    island.params = params;
    fromCode_ = false;
    // The reset is needed after SetHeightmap: builtFrom_ may still equal the new parameters, and
    // the map given by code would then pass for the island's. The revision rises when the next map
    // is built, not here.
    map_.reset();
}

const Heightmap& HeightfieldCollider::heightmap() const {
    // The parameters are compared on each call because they can be written without SetIsland. A
    // map set by code is never null, so the dereference below holds on both paths. The reference
    // should not be kept across a change of map.
    if (!fromCode_ && (!map_ || !SameIsland(builtFrom_, island.params))) {
        map_ = IslandMap(island.params);
        builtFrom_ = island.params;
        ++revision_;
    }
    return *map_;
}

uint64_t HeightfieldCollider::heightmapRevision() const {
    // Brings a pending rebuild into the count first: if the revision is 3 when SetIsland is
    // called, it stays 3 until this call makes it 4.
    heightmap();
    return revision_;
}

void HeightfieldCollider::OnEnable() {
    Collider::OnEnable();
    detail::JoinGround(*this);
}

void HeightfieldCollider::OnDisable() {
    // Undoes OnEnable in reverse order, the ground before the physics system.
    detail::LeaveGround(*this);
    Collider::OnDisable();
}

void HeightfieldCollider::OnDestroy() {
    detail::LeaveGround(*this);
    Collider::OnDestroy();
}

HeightfieldCollider::~HeightfieldCollider() {
    // Covers a collider destroyed while still part of the ground. After a normal disable this is a
    // repeated call, so LeaveGround has to accept a collider that has already left.
    detail::LeaveGround(*this);
}

void Serializer<IslandShape>::Read(const Json& j, IslandShape& out, ReadContext& ctx) {
    std::string error;
    if (!IslandParamsFromJson(j, out.params, &error)) ctx.Fail(error);
}

Json Serializer<IslandShape>::Write(const IslandShape& v, WriteContext&) {
    const IslandParams& p = v.params;
    Json villages = Json::array();
    for (const VillageFlat& f : p.villages)
        villages.push_back(
            {{"x", f.x}, {"z", f.z}, {"radius", f.radius}, {"height", f.height}, {"blend", f.blend}});
    // The keys have to stay those IslandParamsFromJson reads, or a saved island would not load as
    // it was. The center is an array of two numbers, while each village is an object with named
    // fields.
    return Json{{"size", p.size},
                {"resolution", p.resolution},
                {"center", {p.center.x, p.center.y}},
                {"islandRadius", p.islandRadius},
                {"coastNoise", p.coastNoise},
                {"peakHeight", p.peakHeight},
                {"craterRadius", p.craterRadius},
                {"craterDepth", p.craterDepth},
                {"beachWidth", p.beachWidth},
                {"beachHeight", p.beachHeight},
                {"shelfWidth", p.shelfWidth},
                {"seaFloorDepth", p.seaFloorDepth},
                {"groundNoise", p.groundNoise},
                {"villages", villages},
                {"seed", p.seed}};
}

// ---- Rigidbody -----------------------------------------------------------------------------

Vector3 Rigidbody::velocity() const {
    // The system holds the current value while the body is joined; velocity_ is only read outside
    // it.
    return system_ ? system_->VelocityOf(*this) : velocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (system_) {
        system_->SetVelocityOf(*this, v);
    } else {
        velocity_ = v;
    }
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic) return;
    // The first two modes gather in pendingForce_, the last two change the velocity at once. With
    // mass 2 and a vector of length 10, Force adds 10 to the pending force and Acceleration 20,
    // while Impulse changes the velocity by 5 and VelocityChange by 10.
    switch (mode) {
        case ForceMode::Force:
            pendingForce_ += force;
            break;
        case ForceMode::Acceleration:
            pendingForce_ += force * mass;
            break;
        case ForceMode::Impulse:
            // Without a positive mass the impulse is dropped, which avoids a division by zero.
            if (mass > 0) SetVelocity(velocity() + force / mass);
            break;
        case ForceMode::VelocityChange:
            SetVelocity(velocity() + force);
            break;
    }
}

void Rigidbody::OnEnable() {
    if (PhysicsSystem* s = SystemFor(*this)) s->Join(*this);
}

void Rigidbody::OnDisable() {
    if (system_) system_->Leave(*this);
}

void Rigidbody::OnDestroy() {
    if (system_) system_->Leave(*this);
}

Rigidbody::~Rigidbody() {
    if (system_) system_->Forget(*this);
}

// ---- Physics ---------------------------------------------------------------------------------

namespace Physics {

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
             LayerMask mask, bool hitTriggers) {
    World* w = World::Current();
    PhysicsSystem* s = w ? Find(*w) : nullptr;
    // With no current world or no system, the answer is false and hit keeps its old contents.
    return s && s->Raycast(origin, direction, &hit, maxDistance, mask, hitTriggers);
}

bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask mask,
             bool hitTriggers) {
    World* w = World::Current();
    PhysicsSystem* s = w ? Find(*w) : nullptr;
    // The null hit asks only whether something is struck, so no point or normal is worked out.
    return s && s->Raycast(origin, direction, nullptr, maxDistance, mask, hitTriggers);
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask, bool hitTriggers) {
    World* w = World::Current();
    PhysicsSystem* s = w ? Find(*w) : nullptr;
    return s ? s->OverlapSphere(center, radius, mask, hitTriggers) : std::vector<Collider*>{};
}

}  // namespace Physics

void RegisterPhysicsTypes() {
    RegisterCoreTypes();
    RegisterEnum<ForceMode>("ForceMode", {{"Force", ForceMode::Force},
                                          {"Acceleration", ForceMode::Acceleration},
                                          {"Impulse", ForceMode::Impulse},
                                          {"VelocityChange", ForceMode::VelocityChange}});
    Registry::Register<Collider>("Collider");
    Registry::Register<SphereCollider>("SphereCollider");
    Registry::Register<BoxCollider>("BoxCollider");
    Registry::Register<CapsuleCollider>("CapsuleCollider");
    Registry::Register<HeightfieldCollider>("HeightfieldCollider");
    Registry::Register<Rigidbody>("Rigidbody");
}

}  // namespace bf
