/*
 * Starts one whole game per test and gives scenarios the means to drive and observe it. SetUp
 * fills the store, resets the shared state and loads the scene; from then on time moves only when
 * a test steps World::Frame, mostly through Frames. Lookups throw instead of returning null, so a
 * missing object fails the test at once. Checks read either live components or the events the
 * trace has gathered since before the scene loaded.
 */
#include "tests/scenarios/level_fixture.h"

#include "app/sandbox.h"
#include "app/script.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/monetisation/ads_manager.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "platform/ads/ad_sdk.h"
#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/project.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/services/rate_prompt.h"
#include "platform/ui/ui.h"
#include "tests/support/test_support.h"

namespace bf::test {

// The order matters: the store is current and filled before the scene loads, and the resets come
// before the world exists. A failed ASSERT leaves early, and googletest then skips the test body
// but still calls TearDown, which copes with members that are still null.
void LevelScenario::SetUp() {
    dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    store = SettingsStore::Open(dir);
    ASSERT_TRUE(store);
    SettingsStore::SetCurrent(store.get());
    if (!first_start) {
        const std::pair<const char*, int> progress[] = {
            {"GoldCurrent", 0},       {"GoldTotal", 0},   {"PlayerLevel", 1}, {"HigestLevel", 1},
            {"TutorialCompleted", 1}, {"ChildCount", 0},  {"AllyCount", 0},   {"HealthLevel", 1},
            {"EnergyLevel", 1},       {"HungerLevel", 1}, {"WaterLevel", 1}};
        for (const auto& [key, value] : progress)
            ASSERT_TRUE(store->SetInt(key, value)) << key;
    }
    auto projectFile = Assets::Find("project.json");
    ASSERT_TRUE(projectFile);
    std::string error;
    ASSERT_TRUE(Project::Load(projectFile->string(), &error)) << error;
    ResetProcessState();
    ResetGameState();
    Time::fixedDeltaTime = Project::Get().fixedDeltaTime;
    // A fixed seed, so that runs draw the same random numbers.
    Random::InitState(1);
    // Recording begins before the scene loads, so the first load counts too: after one restart a
    // test finds two "scene" events.
    trace = std::make_unique<TraceRecorder>(true);
    world = std::make_unique<World>();
    World::SetCurrent(world.get());
    RunOptions options;
    options.headless = true;
    platform = std::make_unique<Platform>(*world, options);
    RegisterFacilityTypes();
    RegisterGameTypes();
    ASSERT_TRUE(world->LoadSceneNow(firstScene)) << "the scene " << firstScene << " does not load";
}

// Takes things down in reverse: the platform was built on a reference to the world and goes before
// it, and the current store is cleared before its object is freed.
void LevelScenario::TearDown() {
    platform.reset();
    world.reset();
    trace.reset();
    SettingsStore::SetCurrent(nullptr);
    store.reset();
}

void LevelScenario::Frames(int n) {
    for (int i = 0; i < n; ++i)
        world->Frame(1.0 / 60);
}

void LevelScenario::Run(double seconds) {
    // Rounded, not truncated, so a product that lands just under a whole number does not lose a
    // frame; 10.05 s gives 603 frames.
    Frames(static_cast<int>(std::llround(seconds * 60)));
}

PlayerController& LevelScenario::Player() {
    PlayerController* p = PlayerController::Instance();
    if (!p) throw std::runtime_error("no player in the level");
    return *p;
}

MainConroller& LevelScenario::Level() {
    MainConroller* m = MainConroller::Instance.get();
    if (!m) throw std::runtime_error("no level controller");
    return *m;
}

GameObject& LevelScenario::Find(const std::string& path) {
    GameObject* go = world->FindByPath(path, true);
    if (!go) throw std::runtime_error("no object " + path);
    return *go;
}

float LevelScenario::GroundUnder(const Vector3& p) const {
    RaycastHit hit;
    // The ray starts at height 500 whatever p.y is, so a point already inside the ground still
    // gets the surface above it.
    if (!Physics::Raycast({p.x, 500, p.z}, {0, -1, 0}, hit, Physics::Infinity, LayerMask::FromNames({"Terrain"})))
        return -1e9f;
    return hit.point.y;
}

void LevelScenario::Place(const Vector3& p, float yaw) {
    Player().transform()->SetPosition(p);
    Player().transform()->SetEulerAngles({0, yaw, 0});
}

size_t LevelScenario::Count(const std::string& ev, const std::string& key, const std::string& value) const {
    size_t n = 0;
    // Only string fields can match; a number under the same key is passed over.
    for (const Json& e : trace->Events(ev))
        if (e.contains(key) && e[key].is_string() && e[key].get<std::string>() == value) ++n;
    return n;
}

void LevelScenario::RunScript(const std::string& text, double seconds) {
    std::vector<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ParseScriptText(text, "scenario.jsonl", lines, error)) << error;
    size_t next = 0;
    for (int64_t f = 0, frames = std::llround(seconds * 60); f < frames; ++f) {
        // Several lines may fall due in one frame, and they run before it is stepped. The clock
        // runs on between calls, so after a first script of 1.5 s a line at 1.6 waits six frames.
        // The small margin absorbs rounding in the summed time.
        while (next < lines.size() && lines[next].t <= Time::unscaledTimeAsDouble + 1e-9) {
            ASSERT_TRUE(RunScriptLine(*world, lines[next], error)) << "line " << lines[next].line << ": " << error;
            ++next;
        }
        Frames(1);
    }
    EXPECT_EQ(next, lines.size()) << "the script outlasted the run";
}

std::vector<std::string> LevelScenario::Texts(const std::string& path) const {
    std::vector<std::string> out;
    for (const Json& e : trace->Events("text"))
        if (e.value("path", "") == path) out.push_back(e.value("text", ""));
    return out;
}

void LevelScenario::Heal() {
    PlayerStats& stats = *Player().Stats();
    for (StatType t : kAllStatTypes)
        stats[t] = stats.GetMaxValue(t);
}

void LevelScenario::BringClose(Food& food) {
    // Ahead follows the dolphin's heading, while the drop is along the world's y: level at yaw 90
    // the offset is (2.5, -0.3, 0).
    food.transform()->SetPosition(Player().position() + Player().transform()->forward() * 2.5f + Vector3{0, -0.3f, 0});
}

void LevelScenario::Press(const std::string& path) {
    std::string why;
    if (!UI::PressButton(Find(path), &why)) throw std::runtime_error("press " + path + ": " + why);
}

void LevelScenario::BiteToDeath(NPCBehaviour& creature) {
    for (int i = 0; i < 30 && !creature.Dead(); ++i) {
        Heal();
        BringClose(creature);
        // At 60 fps a single frame can pass without a physics step.
        Frames(2);
        Press("HUD/Attack");
        Run(1.0);
    }
    if (!creature.Dead()) throw std::runtime_error(creature.gameObject()->Path() + " outlived 30 bites");
}

}  // namespace bf::test
