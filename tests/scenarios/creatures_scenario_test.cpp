// The sea of the real level: the spawner filling it around the dolphin, and one creature's road from
// its first hit to the kill reward.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "game/ui/popups.h"
#include "platform/core/time.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class LevelSea : public LevelScenario {
protected:
    BotController& Spawner() { return *Level().spawn_controller; }
    std::vector<GameObject*> Out() {
        std::vector<GameObject*> out;
        for (const auto& node : Spawner().objects_spawned)
            out.push_back(node.obj.get());
        return out;
    }
    void RunHealed(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.5) {
            Heal();
            Run(std::min(0.5, seconds - t));
        }
    }
    // The first creature the spawner hands out from now on, spawning only `key`.
    NPCBehaviour& NextSpawned(const std::string& key) {
        Spawner().keys = {key};
        Food* spawned = nullptr;
        const auto id = Spawner().OnSpawn.Add([&spawned](Food* f) {
            if (!spawned) spawned = f;
        });
        for (int i = 0; i < 20 && !spawned; ++i)
            RunHealed(0.5);
        Spawner().OnSpawn.Remove(id);
        if (!spawned) throw std::runtime_error("nothing spawned");
        return *dynamic_cast<NPCBehaviour*>(spawned);
    }
    // Puts a creature just ahead of the dolphin's nose, facing it.
    void BringClose(NPCBehaviour& npc) {
        const Vector3 at = Player().position() + Player().transform()->forward() * 4.0f + Vector3{0, -0.5f, 0};
        npc.transform()->SetPosition(at);
    }
    std::vector<InGamePopup*> TextsShowing(const std::string& text) {
        std::vector<InGamePopup*> out;
        for (InGamePopup* p : world->FindObjectsOfType<InGamePopup>())
            if (p->text && p->text->text == text) out.push_back(p);
        return out;
    }
};

TEST_F(LevelSea, CreaturesAppearOnePerCycleUpToTheLimitInTheRingOverDeepWater) {
    BotController& s = Spawner();
    ASSERT_GT(s.max_objects, 20);
    ASSERT_LE(s.max_objects, 30);
    const Vector3 centre = Player().position();
    std::vector<double> at;
    s.OnSpawn.Add([&at](Food*) { at.push_back(Time::timeAsDouble); });
    RunHealed(s.respawn_cd * (s.max_objects + 5));

    // One cycle after the start, then one more each cycle (a cycle's wait ends on the first frame
    // that reaches it) up to the limit; later only as many as wandered off beyond the return
    // distance and went back to the pool.
    ASSERT_GE(static_cast<int>(at.size()), s.max_objects);
    EXPECT_NEAR(at[0], s.respawn_cd, 1.5 / 60);
    for (int i = 1; i < s.max_objects; ++i)
        EXPECT_NEAR(at[i] - at[i - 1], s.respawn_cd, 1.5 / 60) << "spawn " << i;
    for (size_t i = s.max_objects; i < at.size(); ++i) {
        const double cycles = (at[i] - at[0]) / s.respawn_cd;
        EXPECT_NEAR(cycles, std::round(cycles), 0.05) << "every spawn comes at the end of a cycle";
    }
    EXPECT_LE(at.size(), static_cast<size_t>(s.max_objects) + s.all_inited_npc.size());
    EXPECT_EQ(static_cast<int>(s.objects_spawned.size()), s.max_objects) << "the sea stays full";
    for (GameObject* obj : Out()) {
        // Creatures swim off after they came out; the points where the spawner put them are in
        // its probes' reach, and each is checked where it is now against the ground under it.
        const Vector3 where = obj->transform()->position();
        const float ground = GroundUnder(where);
        EXPECT_LT(ground, -10.0f) << obj->Path() << " lives over water deeper than 10";
        EXPECT_LE(where.y, 0.0f) << obj->Path();
        EXPECT_GT(where.y, ground - 0.01f) << obj->Path();
        EXPECT_LT(std::hypot(where.x - centre.x, where.z - centre.z), std::sqrt(s.destroy_radius_sqr)) << obj->Path();
    }
    EXPECT_EQ(Count("log", "msg", "Err"), 0u) << "the start lies over deep water all round";
}

// Where each object appears: checked at the moment of its spawn, before it swims.
TEST_F(LevelSea, EachSpawnLiesInTheRingUnderTheSurfaceWithMoreThanTenUnitsBelow) {
    BotController& s = Spawner();
    int seen = 0;
    s.OnSpawn.Add([&](Food* food) {
        ++seen;
        const Vector3 at = food->transform()->position();
        const Vector3 centre = Player().position();
        const float r = std::hypot(at.x - centre.x, at.z - centre.z);
        EXPECT_GT(r, s.min_spawn_radius) << food->gameObject()->Path();
        EXPECT_LE(r, s.max_spawn_radius + 1e-3f) << food->gameObject()->Path();
        const float ground = GroundUnder(at);
        EXPECT_LT(ground, -10.0f);
        EXPECT_LE(at.y, 0.0f);
        EXPECT_GE(at.y, ground - 0.01f);
    });
    RunHealed(s.respawn_cd * 12 + 0.1);
    EXPECT_EQ(seen, 12);
}

TEST_F(LevelSea, LeftBehindTheyGoBackToThePoolAndNewOnesComeAroundTheDolphin) {
    BotController& s = Spawner();
    RunHealed(s.respawn_cd * 8 + 0.1);
    const std::vector<GameObject*> before = Out();
    ASSERT_EQ(before.size(), 8u);
    // To the other side of the island, far beyond the return distance.
    Place({0, 0, 230}, 0);
    RunHealed(s.respawn_cd);

    ASSERT_EQ(Out().size(), 1u) << "all eight given back in one cycle, one new one placed";
    for (GameObject* obj : before)
        if (obj != Out()[0]) {
            EXPECT_FALSE(obj->activeSelf()) << obj->Path();
        }
    const Vector3 at = Out()[0]->transform()->position();
    EXPECT_LE(std::hypot(at.x, at.z - 230), s.max_spawn_radius + 1e-3f);
    EXPECT_EQ(s.all_inited_npc.size(), 8u + (std::find(before.begin(), before.end(), Out()[0]) == before.end()));
}

TEST_F(LevelSea, AHitTurnsACreatureOnTheDolphinItBitesThenDiesPaysItsRewardOnce) {
    NPCBehaviour& npc = NextSpawned("Barracuda");
    ASSERT_FALSE(npc.coward);
    std::vector<NPCBehaviour*> attackers, deaths;
    Player().OnAttackEnemy.Add([&](NPCBehaviour* n) { attackers.push_back(n); });
    Spawner().OnDeath.Add([&](NPCBehaviour* n) { deaths.push_back(n); });
    BringClose(npc);
    Heal();
    const int full = Player().Stats()->GetCurrentValue(StatType::health);

    npc.TakeDamage(3);
    EXPECT_EQ(npc.state, NPCBehaviour::States::Agressive);
    EXPECT_EQ(TextsShowing("-3").size(), 1u) << "the red damage text";
    EXPECT_NEAR(npc.indicator->value(), 1 - 3.0f / npc.max_hp, 1e-5);

    // It closes in and bites when its attack state comes.
    for (int i = 0; i < 300 && attackers.empty(); ++i)
        Frames(1);
    ASSERT_EQ(attackers.size(), 1u) << "bitten within five seconds";
    EXPECT_EQ(attackers[0], &npc);
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::health), full - npc.damage);

    // The kill: reward, level up, sound and yellow text, all once.
    StaticData::PlayerLevel = 1;
    StaticData::GoldTotal = StaticData::GoldToLevel[0] - npc.reward + 1;
    const int32_t gold = StaticData::GoldCurrent;
    const size_t events = Count("sound", "clip", "event");
    npc.TakeDamage(npc.max_hp);

    EXPECT_TRUE(npc.Dead());
    EXPECT_TRUE(npc.enable_to_eat);
    EXPECT_EQ(npc.interractale_type(), InterractableType::Food) << "the corpse is food";
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0], &npc);
    EXPECT_EQ(StaticData::GoldCurrent, gold + npc.reward);
    EXPECT_EQ(StaticData::PlayerLevel, 2);
    EXPECT_EQ(Level().popup->label->text(), "Level UP!");
    EXPECT_EQ(Count("sound", "clip", "event"), events + 1);
    auto reward = TextsShowing("+" + std::to_string(npc.reward));
    ASSERT_EQ(reward.size(), 1u);
    EXPECT_EQ(reward[0]->text->color, (Color{1, 0.9215686f, 0.0156863f, 1}));
    Run(3);
    EXPECT_EQ(deaths.size(), 1u) << "one death, one OnDeath";
    EXPECT_EQ(StaticData::GoldCurrent, gold + npc.reward);
    EXPECT_TRUE(npc.gameObject()->activeSelf()) << "the corpse floats on among the spawned";
    EXPECT_NE(std::find(Out().begin(), Out().end(), npc.gameObject()), Out().end());
}

TEST_F(LevelSea, AHitCowardPanicsInsteadOfBiting) {
    NPCBehaviour& npc = NextSpawned("SmallFish");
    ASSERT_TRUE(npc.coward);
    BringClose(npc);
    npc.TakeDamage(2);
    EXPECT_EQ(npc.state, NPCBehaviour::States::Panic);
    EXPECT_EQ(npc.speed, npc.dash_speed);
    std::vector<NPCBehaviour*> attackers;
    Player().OnAttackEnemy.Add([&](NPCBehaviour* n) { attackers.push_back(n); });
    Run(3);
    EXPECT_TRUE(attackers.empty());
}

TEST_F(LevelSea, ACreatureReusedFromThePoolIsSubscribedToOnce) {
    NPCBehaviour& npc = NextSpawned("Turtle");
    std::vector<NPCBehaviour*> deaths;
    Spawner().OnDeath.Add([&](NPCBehaviour* n) { deaths.push_back(n); });
    const int32_t gold = StaticData::GoldCurrent;
    npc.TakeDamage(npc.max_hp);
    ASSERT_EQ(deaths.size(), 1u);

    // Left behind, it goes back to the pool; the next turtle is the same object, alive again.
    npc.transform()->SetPosition(Player().position() + Vector3{0, -20, -150});
    NPCBehaviour& again = NextSpawned("Turtle");
    ASSERT_EQ(&again, &npc) << "the pool hands out its earliest copy";
    EXPECT_FALSE(again.Dead());
    EXPECT_FALSE(again.enable_to_eat);
    again.TakeDamage(again.max_hp);

    EXPECT_EQ(deaths.size(), 2u) << "one OnDeath per death, however often it came back";
    EXPECT_EQ(StaticData::GoldCurrent, gold + 2 * npc.reward);
    size_t nodes = 0;
    for (const auto& node : Spawner().all_inited_npc)
        nodes += node.obj == npc.gameObject();
    EXPECT_EQ(nodes, 1u);
}

}  // namespace
}  // namespace bf::test
