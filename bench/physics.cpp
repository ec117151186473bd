// Physics costs as the sea fills, each beside raw Bullet doing the same work in the same run:
// a step with moving trigger volumes (with and without the island ground under them) and ray
// probes against the island. Every benchmark sweeps the number of swimmers; its "x raw" counter
// is the engine's time over raw Bullet's for the same inputs, measured in the same iterations,
// the two taking turns to go first.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bf {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Counts every report, and each touching pair once per step (the ground has no counter of its
// own, so a swimmer counts its pair with the ground; of two swimmers one counts theirs). As
// cheap as a counter can be, so that the engine's figures are its own.
class ReportCounter : public Behaviour {
public:
    int64_t* reports = nullptr;
    int64_t* pairs = nullptr;
    void OnTriggerEnter(Collider& other) override { Count(other); }
    void OnTriggerStay(Collider& other) override { Count(other); }
    void OnTriggerExit(Collider&) override { ++*reports; }

private:
    void Count(const Collider& other) {
        ++*reports;
        if (!other.isTrigger || other.gameObject() > gameObject()) ++*pairs;
    }
};

// The same volumes in a bare Bullet world: triggers as collision objects without contact
// response, the ground as a heightfield, stepped and read the way any Bullet program would. All
// of them meet (a dynamics world keeps static objects apart unless told otherwise), so that
// the raw world tests the pairs the engine tests.
struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    btSphereShape sphere{1.5f};
    std::vector<std::unique_ptr<btCollisionObject>> swimmers;
    std::unique_ptr<btHeightfieldTerrainShape> groundShape;
    std::unique_ptr<btCollisionObject> ground;

    RawWorld() { dynamics.setGravity({0, 0, 0}); }
    ~RawWorld() {
        for (auto& o : swimmers)
            dynamics.removeCollisionObject(o.get());
        if (ground) dynamics.removeCollisionObject(ground.get());
    }

    void AddSwimmer(const Vector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&sphere);
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o->setActivationState(DISABLE_DEACTIVATION);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), {at.x, at.y, at.z}));
        dynamics.addCollisionObject(o.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        swimmers.push_back(std::move(o));
    }

    void AddGround(const Heightmap& map) {
        float lo = map.MinHeight(), hi = map.MaxHeight();
        groundShape = std::make_unique<btHeightfieldTerrainShape>(map.width, map.depth, map.heights.data(),
                                                                  lo, hi, 1, true);
        groundShape->setLocalScaling(btVector3(map.cellSize, 1, map.cellSize));
        groundShape->buildAccelerator();
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(groundShape.get());
        ground->setWorldTransform(
            btTransform(btQuaternion::getIdentity(),
                        {map.origin.x + 0.5f * map.cellSize * float(map.width - 1), 0.5f * (lo + hi),
                         map.origin.z + 0.5f * map.cellSize * float(map.depth - 1)}));
        dynamics.addCollisionObject(ground.get(), btBroadphaseProxy::DefaultFilter,
                                    btBroadphaseProxy::AllFilter);
    }

    // The swimmers' new placements, one step, then the pairs that really overlap, as a program
    // would walk them to react.
    int64_t Step(float dt, const std::vector<Vector3>& placements) {
        for (size_t i = 0; i < placements.size(); ++i) {
            const Vector3& p = placements[i];
            swimmers[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
        }
        dynamics.stepSimulation(dt, 0);
        int64_t pairs = 0;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
            for (int i = 0; i < pm->getNumContacts(); ++i)
                if (pm->getContactPoint(i).getDistance() < 0) {
                    ++pairs;
                    break;
                }
        }
        return pairs;
    }

    // The nearest solid volume along the segment.
    bool Ray(const Vector3& from, const Vector3& to, btVector3& point) {
        struct Solid final : btCollisionWorld::ClosestRayResultCallback {
            using ClosestRayResultCallback::ClosestRayResultCallback;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
        };
        btVector3 f{from.x, from.y, from.z}, t{to.x, to.y, to.z};
        Solid cb(f, t);
        dynamics.rayTest(f, t, cb);
        point = cb.m_hitPointWorld;
        return cb.hasHit();
    }
};

// `n` kinematic trigger spheres (radius 1.5, the creatures' kind) in the engine and the same in
// the raw world, optionally over the island ground.
struct Sea {
    World world;
    RawWorld raw;
    std::vector<Transform*> swimmers;
    std::vector<Vector3> placements;  // where the swimmers are, for the raw world's next step
    int64_t reports = 0;
    int64_t pairs = 0;
    std::mt19937 rng{1234};
    float spread;
    float floor, ceiling;

    Sea(int n, float reach, bool island, float lowest, float highest)
        : spread(reach), floor(lowest), ceiling(highest) {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterPhysicsTypes();
        Physics::Attach(world);
        if (island) {
            auto* field = world.CreateObject("Ground")->AddComponent<HeightfieldCollider>();
            raw.AddGround(field->heightmap());
        }
        std::uniform_real_distribution<float> across(-spread, spread);
        std::uniform_real_distribution<float> up(floor, ceiling);
        for (int i = 0; i < n; ++i) {
            GameObject* go = world.CreateObject("fish" + std::to_string(i));
            Vector3 at{across(rng), up(rng), across(rng)};
            go->transform()->SetPosition(at);
            auto* rb = go->AddComponent<Rigidbody>();
            rb->isKinematic = true;
            rb->useGravity = false;
            auto* s = go->AddComponent<SphereCollider>();
            s->radius = 1.5f;
            s->isTrigger = true;
            auto* counter = go->AddComponent<ReportCounter>();
            counter->reports = &reports;
            counter->pairs = &pairs;
            swimmers.push_back(go->transform());
            placements.push_back(at);
            raw.AddSwimmer(at);
        }
    }
    ~Sea() { World::SetCurrent(nullptr); }
    PhysicsSystem& physics() { return Physics::Attach(world); }

    // Every swimmer drifts a little, kept inside its box: the engine's transforms move, the raw
    // world's placements are noted for its step to set.
    void Move() {
        std::uniform_real_distribution<float> step(-0.3f, 0.3f);
        for (size_t i = 0; i < swimmers.size(); ++i) {
            Vector3 p = swimmers[i]->position() + Vector3{step(rng), step(rng), step(rng)};
            p = glm::clamp(p, Vector3{-spread, floor, -spread}, Vector3{spread, ceiling, spread});
            swimmers[i]->SetPosition(p);
            placements[i] = p;
        }
    }
};

const std::vector<int64_t> kCounts{0, 30, 100, 300, 500, 1000};

void ApplySweep(benchmark::internal::Benchmark* b) {
    for (int64_t n : kCounts)
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->UseManualTime();
}

// One physics step of the engine (sync, step, reports to every behaviour) against one raw step
// and a walk over its overlapping pairs.
void StepWithMovingTriggers(benchmark::State& state, bool island) {
    // Over the island the swimmers fill the sea from the floor up to the surface.
    Sea sea(static_cast<int>(state.range(0)), island ? 300.0f : 60.0f, island, island ? -60.0f : -18.0f,
            island ? 0.0f : 18.0f);
    PhysicsSystem& physics = sea.physics();
    for (int i = 0; i < 5; ++i) {
        sea.Move();
        physics.AfterFixedUpdate(Time::fixedDeltaTime);
        sea.raw.Step(Time::fixedDeltaTime, sea.placements);
    }
    sea.reports = sea.pairs = 0;
    int64_t rawPairs = 0;
    double engine = 0, raw = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        sea.Move();
        // Whichever runs second finds Bullet's code warm: the two take turns going first.
        double e = 0, r = 0;
        auto engineStep = [&] {
            auto t0 = Clock::now();
            physics.AfterFixedUpdate(Time::fixedDeltaTime);
            e = Seconds(t0, Clock::now());
        };
        auto rawStep = [&] {
            auto t0 = Clock::now();
            rawPairs += sea.raw.Step(Time::fixedDeltaTime, sea.placements);
            r = Seconds(t0, Clock::now());
        };
        if (++turn % 2) {
            engineStep();
            rawStep();
        } else {
            rawStep();
            engineStep();
        }
        engine += e;
        raw += r;
        state.SetIterationTime(e);
    }
    double steps = static_cast<double>(state.iterations());
    state.counters["reports/step"] = static_cast<double>(sea.reports) / steps;
    state.counters["pairs/step"] = static_cast<double>(sea.pairs) / steps;
    state.counters["raw pairs/step"] = static_cast<double>(rawPairs) / steps;
    state.counters["raw us"] = raw / steps * 1e6;
    state.counters["x raw"] = raw > 0 ? engine / raw : 0;
}

void BM_StepWithMovingTriggers(benchmark::State& state) {
    StepWithMovingTriggers(state, false);
}
BENCHMARK(BM_StepWithMovingTriggers)->Apply(ApplySweep);

void BM_StepWithMovingTriggersOverIsland(benchmark::State& state) {
    StepWithMovingTriggers(state, true);
}
BENCHMARK(BM_StepWithMovingTriggersOverIsland)->Apply(ApplySweep);

// Ray probes against the island with `n` swimmers about, in batches so that the clock costs
// little: the engine's probes, then the same probes in the raw world. The time shown is a
// batch's; "us/probe" is one probe's.
constexpr int kProbeBatch = 64;

template <class MakeProbe>
void RayProbes(benchmark::State& state, MakeProbe makeProbe) {
    Sea sea(static_cast<int>(state.range(0)), 300.0f, true, -60.0f, 0.0f);
    PhysicsSystem& physics = sea.physics();
    sea.Move();
    physics.AfterFixedUpdate(Time::fixedDeltaTime);
    sea.raw.Step(Time::fixedDeltaTime, sea.placements);
    std::mt19937 rng(99);
    Vector3 from[kProbeBatch], to[kProbeBatch];
    int64_t hits = 0, rawHits = 0;
    double engine = 0, raw = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int i = 0; i < kProbeBatch; ++i)
            makeProbe(rng, from[i], to[i]);
        double e = 0, r = 0;
        auto engineProbes = [&] {
            RaycastHit hit;
            auto t0 = Clock::now();
            for (int i = 0; i < kProbeBatch; ++i) {
                hits += Physics::Raycast(from[i], to[i] - from[i], hit, Distance(from[i], to[i]));
                benchmark::DoNotOptimize(hit);
            }
            e = Seconds(t0, Clock::now());
        };
        auto rawProbes = [&] {
            auto t0 = Clock::now();
            for (int i = 0; i < kProbeBatch; ++i) {
                btVector3 point;
                rawHits += sea.raw.Ray(from[i], to[i], point);
                benchmark::DoNotOptimize(point);
            }
            r = Seconds(t0, Clock::now());
        };
        if (++turn % 2) {
            engineProbes();
            rawProbes();
        } else {
            rawProbes();
            engineProbes();
        }
        engine += e;
        raw += r;
        state.SetIterationTime(e);
    }
    double probes = static_cast<double>(state.iterations()) * kProbeBatch;
    state.counters["hit rate"] = static_cast<double>(hits) / probes;
    state.counters["raw hit rate"] = static_cast<double>(rawHits) / probes;
    state.counters["us/probe"] = engine / probes * 1e6;
    state.counters["raw us/probe"] = raw / probes * 1e6;
    state.counters["x raw"] = raw > 0 ? engine / raw : 0;
}

// The spawner's first probe: straight down from 400 above, 800 long.
void BM_RayProbeIsland(benchmark::State& state) {
    std::uniform_real_distribution<float> where(-350.0f, 350.0f);
    RayProbes(state, [&](std::mt19937& rng, Vector3& from, Vector3& to) {
        from = {where(rng), 400.0f, where(rng)};
        to = from + Vector3{0, -800, 0};
    });
}
BENCHMARK(BM_RayProbeIsland)->Apply(ApplySweep);

// Slanted across the island from out at sea towards the volcano, crossing many cells.
void BM_RayProbeIslandSlanted(benchmark::State& state) {
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    RayProbes(state, [&](std::mt19937& rng, Vector3& from, Vector3& to) {
        float a = angle(rng);
        from = {390.0f * std::cos(a), 80.0f, 390.0f * std::sin(a)};
        to = Vector3{0, 30, 0} + (Vector3{0, 30, 0} - from);
    });
}
BENCHMARK(BM_RayProbeIslandSlanted)->Apply(ApplySweep);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
