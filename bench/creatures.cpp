// The sea's creatures without the level around them: the cost of a frame with N creatures
// wandering under the surface, and the heap allocations of one creature's whole life once the
// pool of floating texts is warm (Init, three blows and the killing one with their texts, the
// death routine's roll and rise). Both are expected to allocate nothing.
#include <benchmark/benchmark.h>

#include "bench/heap_counter.h"

#include <memory>
#include <string>

#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "game/ui/popups.h"
#include "platform/animation/animator.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/ui/ui.h"

namespace {
using namespace bf;

constexpr double kDt = 1.0 / 60;

std::shared_ptr<const AnimatorController> FishController() {
    std::string error;
    Json j = Json::parse(R"({
      "parameters": [{"name": "Idle", "type": "bool"}, {"name": "Agrro", "type": "bool"},
                     {"name": "AttackRange", "type": "bool"}, {"name": "AttackEnable", "type": "trigger"},
                     {"name": "DamageTaken", "type": "trigger"}, {"name": "Rnd", "type": "float"},
                     {"name": "Speed", "type": "float", "default": 1}],
      "states": [{"name": "Swim", "length": 0.8, "loop": true, "behaviours": ["MotionSpeedSMB"]},
                 {"name": "Death", "length": 1}]})");
    return AnimatorController::FromJson(j, "bench_fish", "animators/bench_fish.json", &error);
}

// The player's dolphin (its single instance, not started), a pool with a "Popup" group of
// floating texts, and creatures made on demand.
struct Sea {
    World world;
    std::shared_ptr<const AnimatorController> controller;

    Sea() {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterFacilityTypes();
        RegisterGameTypes();
        Random::InitState(7);
        Animation::Attach(world);
        controller = FishController();
        GameObject* dolphin = world.CreateObject("Dolphin");
        dolphin->transform()->SetPosition({0, -10, 0});
        PlayerController::instance = dolphin->AddComponent<PlayerController>();
        GameObject* root = world.CreateObject("Pool");
        auto* pool = root->AddComponent<MonoPull>();
        GameObject* group = world.CreateObject("Popup", root->transform());
        GameObject* text = world.CreateObject("Text", group->transform());
        text->AddComponent<InGamePopup>()->text = text->AddComponent<TextMesh>();
        text->SetActive(false);
        pool->Init();
    }
    ~Sea() {
        ResetGameState();
        World::SetCurrent(nullptr);
    }

    NPCBehaviour* Fish(const Vector3& at) {
        GameObject* obj = world.CreateObject("Fish");
        obj->transform()->SetPosition(at);
        auto* npc = obj->AddComponent<NPCBehaviour>();
        npc->mobility = 0.5f;
        npc->rotation_speed = 2;
        npc->walk_speed = 3;
        npc->min_state_time = 1;
        npc->max_state_time = 3;
        npc->dash_speed = 8;
        npc->calm_down_distance = 30;
        npc->dead_timer = 1;
        npc->max_hp = 50;
        GameObject* model = world.CreateObject("Model", obj->transform());
        npc->anim = model->AddComponent<Animator>();
        npc->anim->controller = controller;
        npc->anim_ref = model->AddComponent<AnimationEventRef>();
        npc->head = world.CreateObject("Head", obj->transform())->transform();
        npc->head->localPosition = {0, 0, 1};
        return npc;
    }
};

void BM_CreatureFrames(benchmark::State& state) {
    Sea sea;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        const Vector2 p = Random::insideUnitCircle() * 80.0f;
        sea.Fish({p.x, Random::Range(-30.0f, -2.0f), p.y})->Init();
    }
    for (int i = 0; i < 300; ++i)
        sea.world.Frame(kDt);  // warm up: starts, routine frames, capacities
    const long before = bench_heap::Allocations();
    int64_t frames = 0;
    {
        bench_heap::Watch watch;
        for (auto _ : state) {
            sea.world.Frame(kDt);
            ++frames;
        }
    }
    state.counters["allocs_per_frame"] = double(bench_heap::Allocations() - before) / double(frames);
    state.counters["sim_x_realtime"] = benchmark::Counter(double(frames) * kDt, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreatureFrames)->Arg(25)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_CreatureLife(benchmark::State& state) {
    Sea sea;
    NPCBehaviour* npc = sea.Fish({5, -10, 5});
    auto live = [&] {
        npc->Init();
        sea.world.Frame(kDt);
        for (int blow : {10, 10, 10, 20}) {
            npc->TakeDamage(blow);
            for (int i = 0; i < 10; ++i)
                sea.world.Frame(kDt);
        }
        // The death routine and the floating texts run out.
        for (int i = 0; i < 90; ++i)
            sea.world.Frame(kDt);
    };
    for (int i = 0; i < 3; ++i)
        live();
    const long before = bench_heap::Allocations();
    int64_t lives = 0;
    {
        bench_heap::Watch watch;
        for (auto _ : state) {
            live();
            ++lives;
        }
    }
    state.counters["allocs_per_life"] = double(bench_heap::Allocations() - before) / double(lives);
}
BENCHMARK(BM_CreatureLife)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
