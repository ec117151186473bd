/*
 * Drives a spawner through simulated frames in a sea built in code and checks when it spawns,
 * where it places things and what it gives back to the pool. The fixture leaves the spawner set up
 * but not started, so a test can still change its limits, radii, keys or the depth before calling
 * Init. Time then passes through Seconds, and the spawner's own list, read by Out, shows the
 * result. The singletons, the current world and the random state are shared by the whole process,
 * so they are reset around each test.
 */
#include "game/creatures/bot_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/flow/level_controller.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "game/ui/popups.h"
#include "platform/animation/animator.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/physics/physics.h"
#include "tests/game/support/trace_capture.h"
#include "tests/support/quiet_creature_controller.h"

namespace bf {
namespace {

constexpr int kWaterLayer = 4;
constexpr int kOtherLayer = 10;
// Fifty frames a second: the half-second spawn cycle set below is 25 frames.
constexpr double kDt = 1.0 / 50;

// A sea built in code: a trigger surface at height 0 on the water layer over solid ground whose
// depth a test chooses, the player in the middle, a level controller that names it, and a pool
// with a group of plain food ("Clam") and one of creatures ("Fish").
class SpawnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        ResetGameState();
        // Init puts the spawner into this static, so a pointer left by an earlier test must not
        // carry over.
        BotController::Instance = nullptr;
        World::SetCurrent(&world);
        RegisterFacilityTypes();
        RegisterGameTypes();
        Physics::Attach(world);
        // A fixed seed makes the random placements repeat from run to run.
        Random::InitState(11);

        surface = world.CreateObject("Water");
        surface->layer = kWaterLayer;
        auto* box = surface->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {1000, 1, 1000};
        // The box is 1 high and centred half a unit down, so it spans -1 to 0 and its top face is
        // the water surface at height 0.
        box->center = {0, -0.5f, 0};

        ground = world.CreateObject("Ground");
        auto* floor = ground->AddComponent<BoxCollider>();
        floor->size = {1000, 2, 1000};
        SetDepth(50);

        GameObject* dolphin = world.CreateObject("Dolphin");
        dolphin->SetActive(false);  // its Init is not run here: the spawner only needs where it is
        // Well away from the origin, so a ring measured from the world's centre instead of the
        // player would fail the distance checks.
        dolphin->transform()->SetPosition({20, -3, -40});
        player = dolphin->AddComponent<PlayerController>();

        GameObject* levelObj = world.CreateObject("Level");
        levelObj->SetActive(false);  // no start-up sequence: the test starts the spawner itself
        level = levelObj->AddComponent<MainConroller>();
        level->player = player;
        level->water = surface->transform();
        // Both objects stay inactive, so the statics that lead to them are filled by hand.
        MainConroller::Instance = level;
        PlayerController::instance = player;

        GameObject* poolObj = world.CreateObject("Pool");
        // Three ready clams are fewer than the five objects the limit below allows, so a full sea
        // also needs the pool to hand out more than it was given.
        clams = Group(poolObj, "Clam", 3, false);
        fish = Group(poolObj, "Fish", 2, true);
        GameObject* popups = world.CreateObject("Popup", poolObj->transform());
        GameObject* text = world.CreateObject("Text", popups->transform());
        text->AddComponent<InGamePopup>()->text = text->AddComponent<TextMesh>();
        text->SetActive(false);
        pool = poolObj->AddComponent<MonoPull>();
        pool->Init();

        spawnerObj = world.CreateObject("Spawner");
        spawner = spawnerObj->AddComponent<BotController>();
        spawner->max_spawn_radius = 40;
        spawner->min_spawn_radius = 15;
        // A squared distance: 60 * 60 = 3600. An object 61 away (3721) goes back, while one at 30,
        // 30 (1800) stays.
        spawner->destroy_radius_sqr = 60 * 60;
        spawner->max_objects = 5;
        spawner->respawn_cd = 0.5f;
        spawner->layer_mask = LayerMask{1u << kWaterLayer};
        // The surface is known by its layer, through an object of its own as in the level.
        GameObject* marker = world.CreateObject("SurfaceLayer");
        // The spawner compares layers with this object, not with the surface itself, so a test can
        // move the surface to another layer and leave the allowed one as it is.
        marker->layer = kWaterLayer;
        spawner->obj_with_allowed_layer = marker;
        spawner->keys = {"Clam"};
    }
    void TearDown() override {
        BotController::Instance = nullptr;
        ResetGameState();
        ResetProcessState();
        // Cleared last, because the resets above come while the world is still current; the world
        // itself goes with the fixture right after.
        World::SetCurrent(nullptr);
    }

    // A pool group: an inactive template and `copies` ready copies, each with a Food (a creature's
    // NPCBehaviour when `creatures`) and a solid body as the level's objects have.
    GameObject* Group(GameObject* poolObj, const std::string& key, int copies, bool creatures) {
        // Stays null for plain food; creatures of one group share a single controller.
        std::shared_ptr<const AnimatorController> controller;
        if (creatures) controller = test::QuietCreatureController("rig_spawned");
        GameObject* group = world.CreateObject(key, poolObj->transform());
        // Runs one past the count because index 0 is the template: "Clam" with 3 copies gives
        // ClamTemplate, Clam1, Clam2 and Clam3.
        for (int i = 0; i <= copies; ++i) {
            GameObject* obj = world.CreateObject(i == 0 ? key + "Template" : key + std::to_string(i), group->transform());
            obj->SetActive(false);
            // Off the water layer, so the spawner's usual mask, which holds the water bit alone,
            // does not take in the spawned bodies.
            obj->layer = kOtherLayer;
            Food* food = creatures ? obj->AddComponent<NPCBehaviour>() : obj->AddComponent<Food>();
            food->type_of_food = FoodType::FoodSingle;
            food->values = {{StatType::hunger, 7}};
            // Food is the base of NPCBehaviour, so the cast gives null for plain food and the
            // creature's parts are skipped.
            if (auto* npc = dynamic_cast<NPCBehaviour*>(food)) {
                obj->AddComponent<SphereCollider>();
                // Without gravity a creature is not pulled down from the point where it was
                // placed.
                obj->AddComponent<Rigidbody>()->useGravity = false;
                npc->anim = obj->AddComponent<Animator>();
                npc->anim->controller = controller;
                npc->head = obj->transform();
                npc->max_hp = 10;
                npc->reward = 4;
                npc->dead_timer = 1;
            }
        }
        return group;
    }
    // Moves the solid ground so that the water above it is `depth` deep.
    void SetDepth(float depth) { ground->transform()->SetPosition({0, -depth - 1, 0}); }
    void Seconds(double s) {
        // Rounded, not cut off: 0.48 / 0.02 may come out a hair under 24, and truncation would
        // then lose a frame.
        const int n = static_cast<int>(std::lround(s / kDt));
        for (int i = 0; i < n; ++i)
            world.Frame(kDt);
    }
    // A snapshot in the spawner's order, with the newest spawn at the end. It stays as it was when
    // the spawner's list changes later.
    std::vector<GameObject*> Out() const {
        std::vector<GameObject*> out;
        for (const auto& node : spawner->objects_spawned)
            out.push_back(node.obj.get());
        return out;
    }
    Vector3 PlayerAt() const { return player->transform()->position(); }
    // Height is left out because the spawn ring is measured in the horizontal plane.
    static float Horizontal(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    size_t ErrLines() const {
        size_t n = 0;
        // Counts warnings that are exactly "Err"; longer messages do not match. The comparison
        // adds 0 or 1.
        for (const std::string& line : trace.LogLines("warning"))
            n += line == "Err";
        return n;
    }

    // Declared first and so destroyed last, after the trace. The raw pointers below refer to
    // objects that live in this world.
    World world;
    test::TraceCapture trace;
    GameObject *surface = nullptr, *ground = nullptr, *spawnerObj = nullptr, *clams = nullptr, *fish = nullptr;
    PlayerController* player = nullptr;
    MainConroller* level = nullptr;
    MonoPull* pool = nullptr;
    BotController* spawner = nullptr;
};

TEST_F(SpawnerTest, OneObjectPerCycleUpToTheLimitTheFifthFiveCyclesAfterInit) {
    spawner->Init();
    EXPECT_EQ(BotController::Instance.get(), spawner);
    EXPECT_EQ(spawner->pull.get(), pool);
    EXPECT_EQ(spawner->player.get(), player->transform());

    // 24 frames, one short of the first cycle. The checks in the loop keep that offset: they fall
    // at 0.98 s, 1.48 s and so on, just before the next spawn is due.
    Seconds(0.48);
    EXPECT_TRUE(Out().empty()) << "the first spawn comes one cycle after Init";
    for (size_t cycle = 1; cycle <= 5; ++cycle) {
        Seconds(0.5);
        EXPECT_EQ(Out().size(), cycle) << "at " << Time::time << " s";
    }
    // Ten more cycles at the limit. A full sea is not a failed search, so no "Err" is expected
    // either.
    Seconds(5);
    EXPECT_EQ(Out().size(), 5u) << "no sixth while nothing leaves";
    EXPECT_EQ(spawner->all_inited_npc.size(), 5u);
    EXPECT_EQ(ErrLines(), 0u);
}

// Every accepted point lies in the ring around the player, under the surface and above the ground.
TEST_F(SpawnerTest, PlacesOnlyInTheRingUnderTheSurfaceAboveTheGround) {
    spawner->max_objects = 40;
    spawner->keys = {"Clam", "Fish"};
    spawner->Init();
    // Forty cycles at one object each, plus five frames so that the last one is surely in.
    Seconds(0.5 * 40 + 0.1);
    ASSERT_EQ(Out().size(), 40u);
    for (GameObject* obj : Out()) {
        const Vector3 at = obj->transform()->position();
        const float r = Horizontal(at, PlayerAt());
        // The inner radius is excluded and the outer one included, with a small allowance for
        // float rounding.
        EXPECT_GT(r, spawner->min_spawn_radius) << obj->Path();
        EXPECT_LE(r, spawner->max_spawn_radius + 1e-3f) << obj->Path();
        EXPECT_LE(at.y, 0.01f) << obj->Path();
        EXPECT_GE(at.y, -50.01f) << obj->Path();
        EXPECT_TRUE(obj->activeSelf());
    }
}

struct NothingCase {
    const char* name;
    int32_t max_objects;
    float min_radius;
    float max_radius;
    float depth;
    // Tells a search that finds no point, which logs "Err" each cycle, from a limit of zero, which
    // logs nothing.
    bool errs;
};

class SpawnerNothing : public SpawnerTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(SpawnerNothing, SpawnsNothingAndSaysErrEveryCycleWhenNoPointFits) {
    const NothingCase& c = GetParam();
    spawner->max_objects = c.max_objects;
    spawner->min_spawn_radius = c.min_radius;
    spawner->max_spawn_radius = c.max_radius;
    SetDepth(c.depth);
    spawner->Init();
    // 3.1 s covers six cycles, hence six "Err" lines where a case expects them.
    Seconds(0.5 * 6 + 0.1);
    EXPECT_TRUE(Out().empty());
    EXPECT_EQ(ErrLines(), c.errs ? 6u : 0u);
    // Looks at the pool's own children, so a copy that was switched on but never listed by the
    // spawner would show up too.
    for (GameObject* obj : {clams, fish})
        for (Transform* child : obj->transform()->children())
            EXPECT_FALSE(child->gameObject()->activeSelf()) << child->gameObject()->Path();
}

// A radius must be above the inner and at most the outer limit, so 40 to 40 and 45 to 40 leave
// nothing to choose. The two depth cases keep the usual ring and raise the ground, to -9.9 and -6.
INSTANTIATE_TEST_SUITE_P(
    Spawner, SpawnerNothing,
    ::testing::Values(NothingCase{"NoObjectsAllowed", 0, 15, 40, 50, false},
                      NothingCase{"InnerRadiusEqualsOuter", 5, 40, 40, 50, true},
                      NothingCase{"InnerRadiusBeyondOuter", 5, 45, 40, 50, true},
                      NothingCase{"WaterJustUnderTenDeepEverywhere", 5, 15, 40, 9.9f, true},
                      NothingCase{"ShallowWaterEverywhere", 5, 15, 40, 6, true}),
    [](const ::testing::TestParamInfo<NothingCase>& i) { return std::string(i.param.name); });

TEST_F(SpawnerTest, ASurfaceOnAnotherLayerIsNoPlaceToSpawn) {
    surface->layer = kOtherLayer;
    // The mask now lets the surface through, so it is the comparison with the marker's layer,
    // still the water layer, that turns the point down.
    spawner->layer_mask = LayerMask::Everything();
    spawner->Init();
    Seconds(0.5 * 3 + 0.1);
    EXPECT_TRUE(Out().empty());
    EXPECT_EQ(ErrLines(), 3u);
}

TEST_F(SpawnerTest, EveryObjectBeyondTheReturnDistanceGoesBackInTheSameCycle) {
    spawner->max_objects = 3;
    spawner->Init();
    Seconds(0.5 * 3 + 0.1);
    std::vector<GameObject*> first = Out();
    ASSERT_EQ(first.size(), 3u);
    // Two left far behind, one still near.
    first[0]->transform()->SetPosition(PlayerAt() + Vector3{70, 0, 0});
    // Just past the limit of 60, while the third object, about 42 away, is within it.
    first[1]->transform()->SetPosition(PlayerAt() + Vector3{0, 0, -61});
    first[2]->transform()->SetPosition(PlayerAt() + Vector3{30, 0, 30});

    Seconds(0.5);

    EXPECT_FALSE(first[1]->activeSelf());
    EXPECT_TRUE(first[2]->activeSelf());
    ASSERT_EQ(Out().size(), 2u) << "two given back, then one new spawn in the same cycle";
    EXPECT_EQ(Out()[0], first[2]);
    // Both returned copies were free; the first of them is taken, which is why only the second is
    // checked for being inactive above.
    EXPECT_EQ(Out()[1], first[0]) << "the earliest listed copy is handed out again";
    EXPECT_LE(Horizontal(first[0]->transform()->position(), PlayerAt()), spawner->max_spawn_radius + 1e-3f)
        << "placed anew in the ring";
    // Handing out a known copy again adds no new record.
    EXPECT_EQ(spawner->all_inited_npc.size(), 3u);
}

TEST_F(SpawnerTest, AnEatenObjectIsBackInThePoolBeforeOnEatedAndASecondMealIsIgnored) {
    spawner->max_objects = 1;
    spawner->Init();
    Seconds(0.6);
    ASSERT_EQ(Out().size(), 1u);
    Food* food = Out()[0]->GetComponent<Food>();
    std::vector<bool> activeWhenTold;
    std::vector<Food*> told;
    spawner->OnEated.Add([&](Food* f) {
        told.push_back(f);
        // Read inside the callback, since the order of return and notice could not be told from
        // the state afterwards.
        activeWhenTold.push_back(f->gameObject()->activeSelf());
    });

    food->Eated();
    food->Eated();  // already back in the pool

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], food);
    EXPECT_FALSE(activeWhenTold[0]);
    EXPECT_TRUE(Out().empty());
    Seconds(0.5);
    EXPECT_EQ(Out().size(), 1u) << "room again for one";
}

TEST_F(SpawnerTest, ARegisteredObjectIsSubscribedToOnceHoweverOftenItComesBack) {
    spawner->max_objects = 1;
    spawner->keys = {"Fish"};
    std::vector<Food*> inits, spawns;
    spawner->OnInit.Add([&](Food* f) { inits.push_back(f); });
    spawner->OnSpawn.Add([&](Food* f) { spawns.push_back(f); });
    std::vector<NPCBehaviour*> deaths;
    spawner->OnDeath.Add([&](NPCBehaviour* npc) { deaths.push_back(npc); });
    spawner->Init();

    // Left behind, given back and handed out again in the same cycle: the pool's earliest copy.
    Seconds(0.5);
    ASSERT_EQ(Out().size(), 1u);
    GameObject* first = Out()[0];
    auto* npc = first->GetComponent<NPCBehaviour>();
    for (int round = 0; round < 2; ++round) {
        // Damage equal to full health kills in one hit.
        npc->TakeDamage(npc->max_hp);
        ASSERT_TRUE(npc->Dead());
        first->transform()->SetPosition(PlayerAt() + Vector3{100, 0, 0});
        Seconds(0.5);
        ASSERT_EQ(Out().size(), 1u) << round;
        EXPECT_EQ(Out()[0], first) << round;
        EXPECT_FALSE(npc->Dead()) << "Init made it alive again";
        EXPECT_LE(Horizontal(first->transform()->position(), PlayerAt()), spawner->max_spawn_radius + 1e-3f);
    }
    // The deaths of the two rounds are dropped, so the last kill is counted alone. Had each of the
    // three spawns subscribed anew, it would be reported three times.
    deaths.clear();
    EXPECT_EQ(inits.size(), 1u);
    // The first spawn and one for each of the two rounds, against a single OnInit.
    EXPECT_EQ(spawns.size(), 3u);
    ASSERT_EQ(spawner->all_inited_npc.size(), 1u);
    EXPECT_TRUE(spawner->all_inited_npc[0].inited);
    EXPECT_EQ(spawner->all_inited_npc[0].pull_key, "Fish");

    npc->TakeDamage(npc->max_hp);
    ASSERT_EQ(deaths.size(), 1u) << "one OnDeath of the spawner per death";
    EXPECT_EQ(deaths[0], npc);
}

TEST_F(SpawnerTest, AnObjectThatWasDestroyedIsForgottenWithOneWarning) {
    spawner->max_objects = 2;
    spawner->Init();
    Seconds(1.1);
    ASSERT_EQ(Out().size(), 2u);
    GameObject* kept = Out()[1];
    world.Destroy(Out()[0]);
    Seconds(0.02);

    // Four cycles go by, so a warning repeated in each cycle would be counted more than once.
    Seconds(0.5 * 4);

    EXPECT_EQ(trace.WarningsMentioning("was destroyed and is forgotten"), 1);
    ASSERT_EQ(Out().size(), 2u) << "the place is taken by another";
    // The survivor moves to the front and the replacement is added behind it.
    EXPECT_EQ(Out()[0], kept);
    for (const auto& node : spawner->all_inited_npc)
        EXPECT_TRUE(node.obj) << "no node of a gone object is kept";
    // The message is evaluated only when the check fails, so element 0 is not read from an empty
    // list.
    EXPECT_TRUE(trace.Errors().empty()) << trace.Errors()[0];
}

TEST_F(SpawnerTest, TheSameSeedPlacesTheSameWay) {
    auto positions = [this](uint64_t seed) {
        // Seeded before Init, so the run's draws start from the same point in the sequence.
        Random::InitState(seed);
        spawner->Init();
        Seconds(0.5 * 3 + 0.1);
        std::vector<Vector3> at;
        for (GameObject* obj : Out())
            at.push_back(obj->transform()->position());
        // Everything goes back so that the next run starts with an empty sea and the same free
        // copies.
        for (GameObject* obj : Out())
            pool->Return(obj);
        // Init starts the spawn loop anew; the old loop would otherwise run beside it and use up
        // random numbers.
        spawner->StopAllCoroutines();
        return at;
    };
    const auto a = positions(5);
    const auto b = positions(5);
    const auto c = positions(6);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace bf
