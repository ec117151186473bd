// Colliders and rigidbodies placed by scene files through the type registry, written back and
// copied.
#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "tests/platform/physics/physics_fixture.h"

namespace bf::test {
namespace {

// Drives scene JSON through staging and committing, then checks what the physics side makes of it.
// The scene below is loaded into a world for the tests of field values, of writing back and of
// copying, which look at component fields as well as at ray and overlap queries. The bad-data
// cases build a small scene around one faulty component each and expect staging to refuse it.
// Loading goes through one helper, which commits only what staged without failure.
const char* kScene = R"({"objects": [
  {"name": "Zone", "layer": "Water", "components": [
    {"type": "SphereCollider", "radius": 2, "isTrigger": true, "center": [0, 1, 0]}]},
  {"name": "Diver", "transform": {"position": [0, 1, 2.2]}, "components": [
    {"type": "Rigidbody", "isKinematic": true, "useGravity": false, "mass": 3, "drag": 0.5, "freezeRotation": true},
    {"type": "CapsuleCollider", "radius": 0.5, "height": 3}]},
  {"name": "Rock", "transform": {"position": [10, 0, 0], "scale": [2, 2, 2]}, "components": [
    {"type": "BoxCollider", "size": [1, 2, 3], "enabled": false}]},
  {"name": "Ground", "layer": "Terrain", "components": [
    {"type": "HeightfieldCollider", "island": {"resolution": 33, "size": 200, "islandRadius": 60, "craterRadius": 8}}]}
]})";

class SceneData : public PhysicsTest {
protected:
    // Returns false when staging gives null, before anything is committed to the world. The
    // caller's error string is overwritten on success too, so it never keeps text from an earlier
    // load.
    bool Load(World& w, const Json& scene, std::string* error = nullptr) {
        std::string err;
        auto staged = StageSceneJson(w, scene, "scenes/physics.json", &err);
        if (error) *error = err;
        if (!staged) return false;
        CommitStaged(w, *staged);
        return true;
    }
};

TEST_F(SceneData, FieldsComeFromTheFileAndTheVolumesAreLive) {
    ASSERT_TRUE(Load(world, Json::parse(kScene)));
    auto* zone = world.Find("Zone")->GetComponent<SphereCollider>();
    ASSERT_NE(zone, nullptr);
    EXPECT_FLOAT_EQ(zone->radius, 2.0f);
    EXPECT_TRUE(zone->isTrigger);
    EXPECT_EQ(zone->center, Vector3(0, 1, 0));
    auto* rb = world.Find("Diver")->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_FLOAT_EQ(rb->mass, 3.0f);
    EXPECT_FLOAT_EQ(rb->drag, 0.5f);
    EXPECT_TRUE(rb->freezeRotation);
    auto* cap = world.Find("Diver")->GetComponent<CapsuleCollider>();
    // The capsule sits on the same object as the rigidbody, so that is the body it must attach to.
    EXPECT_EQ(cap->attachedRigidbody(), rb);
    auto* rock = world.Find("Rock")->GetComponent<BoxCollider>();
    EXPECT_EQ(rock->size, Vector3(1, 2, 3));
    EXPECT_FALSE(rock->enabled());
    auto* ground = world.Find("Ground")->GetComponent<HeightfieldCollider>();
    EXPECT_EQ(ground->island.params.resolution, 33);
    EXPECT_FLOAT_EQ(ground->island.params.islandRadius, 60.0f);
    EXPECT_FLOAT_EQ(ground->island.params.peakHeight, IslandParams{}.peakHeight);  // not given: default

    RaycastHit hit;
    LayerMask water = LayerMask::FromNames({"Water"});
    // The zone is a trigger, so the ray has to ask for triggers with the last argument. Its top is
    // at y 1 + 2 = 3, and 10 - 3 gives the distance 7. The Water mask keeps the terrain out of the
    // answer.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, Physics::Infinity, water, true));
    EXPECT_EQ(hit.collider, zone);
    EXPECT_NEAR(hit.distance, 7.0f, 1e-2f);  // the sphere around (0, 1, 0) with radius 2
    // The ray runs from y 10 to y -5. The box is 2 high and scaled by 2, so an enabled rock would
    // stand in its way.
    EXPECT_FALSE(Physics::Raycast({10, 10, 0}, {0, -1, 0}, 15.0f));  // the rock is switched off
    IslandParams p = ground->island.params;
    Heightmap expected = BuildIslandHeightmap(p);
    // Aiming straight down at a grid sample compares the hit with a stored height, so no
    // interpolation between samples enters the expected value.
    Vector3 at = expected.SamplePosition(20, 11);
    ASSERT_TRUE(Physics::Raycast({at.x, 500, at.z}, {0, -1, 0}, hit, Physics::Infinity,
                                 LayerMask::FromNames({"Terrain"})));
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.point.y, at.y, 2e-3f);
    // The capsule (height 3 along y, radius 0.5, at z 2.2) reaches into the zone.
    auto inZone = Physics::OverlapSphere({0, 1, 0}, 2.0f);
    // The capsule's near side is at z 2.2 - 0.5 = 1.7, inside the radius of 2. The zone fills the
    // very same sphere but is a trigger, and this query does not ask for triggers.
    ASSERT_EQ(inZone.size(), 1u);
    EXPECT_EQ(inZone[0], cap);
}

TEST_F(SceneData, WrittenBackAndLoadedAgainGivesTheSameComponents) {
    // Writes every root to JSON, loads that into a second world and compares the two component by
    // component. The scene has no child objects, so the roots are all there is.
    ASSERT_TRUE(Load(world, Json::parse(kScene)));
    Json again = {{"objects", Json::array()}};
    for (GameObject* root : world.Roots())
        again["objects"].push_back(SerializeObject(*root));

    World other;
    // The second world has to be current while it is loaded and while the ray below is cast.
    World::SetCurrent(&other);
    std::string error;
    ASSERT_TRUE(Load(other, again, &error)) << error;
    for (GameObject* root : world.Roots()) {
        GameObject* twin = other.Find(root->name);
        ASSERT_NE(twin, nullptr) << root->name;
        EXPECT_EQ(twin->layer, root->layer);
        // Stops the test on a different count, because the loop below uses the same index in both
        // lists.
        ASSERT_EQ(twin->components().size(), root->components().size());
        for (size_t i = 0; i < root->components().size(); ++i)
            EXPECT_EQ(DumpComponent(twin->components()[i].get()), DumpComponent(root->components()[i].get()))
                << root->name << " component " << i;
    }
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, Physics::Infinity, LayerMask::Everything(), true));
    // The second world is a local, so the fixture's own is made current again before it goes out
    // of scope.
    World::SetCurrent(&world);
}

// The copy is moved far from its source, so a ray at x 150 can only meet a volume that belongs to
// the copy and follows the copy's transform.
TEST_F(SceneData, ACopyIsAVolumeOfItsOwn) {
    ASSERT_TRUE(Load(world, Json::parse(kScene)));
    GameObject* copy = Instantiate(*world.Find("Zone"));
    ASSERT_NE(copy, nullptr);
    copy->transform()->SetPosition({150, 0, 0});  // off the island
    auto* s = copy->GetComponent<SphereCollider>();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->radius, 2.0f);
    RaycastHit hit;
    Step();
    ASSERT_TRUE(
        Physics::Raycast({150, 10, 0}, {0, -1, 0}, hit, Physics::Infinity, LayerMask::Everything(), true));
    EXPECT_EQ(hit.collider, s);
    EXPECT_EQ(physics->colliderCount(), 4u);  // zone, diver, ground and the copy; the rock is off
}

// The component text must be well-formed JSON, since the test parses it before loading; the fault
// lies in a field's name, type or value. The last member is a piece of text the error has to
// contain.
struct BadCase {
    const char* name;
    const char* component;
    const char* mustMention;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in
// messages instead of the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadData : public SceneData, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadData, FailsNamingTheFieldAndCreatesNothing) {
    const BadCase& c = GetParam();
    // The extra braces stand for the arrays: one object in the scene, with one component.
    Json scene = {{"objects", {{{"name", "Thing"}, {"components", {Json::parse(c.component)}}}}}};
    size_t before = world.objects().size();
    std::string error;
    EXPECT_FALSE(Load(world, scene, &error));
    EXPECT_NE(error.find(c.mustMention), std::string::npos) << error;
    // The error must name the object as well as the field, so that the fault can be found in a
    // large scene.
    EXPECT_NE(error.find("Thing"), std::string::npos) << error;
    EXPECT_EQ(world.objects().size(), before);
    EXPECT_EQ(physics->colliderCount(), 0u);
}

// The cases cover a wrong type, an unknown key at the top and inside the island block, a vector
// with two of its three numbers, and a resolution of the right type but out of range. The number 1
// must not pass for true.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadData,
    ::testing::Values(
        BadCase{"RadiusNotANumber", R"({"type": "SphereCollider", "radius": "big"})", "radius"},
        BadCase{"UnknownField", R"({"type": "BoxCollider", "sizes": [1, 1, 1]})", "sizes"},
        BadCase{"ShortVector", R"({"type": "BoxCollider", "size": [1, 1]})", "size"},
        BadCase{"UnknownIslandKey", R"({"type": "HeightfieldCollider", "island": {"bogus": 1}})", "bogus"},
        BadCase{"IslandOutOfRange", R"({"type": "HeightfieldCollider", "island": {"resolution": 1}})",
                "resolution"},
        BadCase{"GravityNotABool", R"({"type": "Rigidbody", "useGravity": 1})", "useGravity"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf::test
