// A small level for the creatures' tests: the player's rig with its level controller (pool with
// floating texts, message line, sound player, water surface at height 0), physics, and creatures
// built in code with designer values that differ from the defaults. A creature's animator and
// relay sit on its child "Model", as on the level's creatures.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/animation_event_ref.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_agressive_behaviour.h"
#include "game/creatures/npc_behaviour.h"
#include "game/ui/health_bars.h"
#include "game/ui/popups.h"
#include "platform/physics/physics.h"
#include "tests/game/player/player_rig.h"

namespace bf::test {

// Names a case of a parameterised test by its `name`.
inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

class CreatureRig : public PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        Physics::Attach(world);
        EquipPlayer();
        BuildLevel();
        player->gameObject()->tag = "Player";
    }

    // What a derived rig gives the dolphin before the level starts it.
    virtual void EquipPlayer() {}

    // Swim (carries MotionSpeedSMB) → Attack (carries NPCAttackSMB) while in range and angry;
    // after the attack Recover waits for "AttackEnable" before swimming again.
    static std::shared_ptr<const AnimatorController> CreatureController() {
        Json j = {{"parameters",
                   {{{"name", "Idle"}, {"type", "bool"}},
                    {{"name", "Agrro"}, {"type", "bool"}},
                    {{"name", "AttackRange"}, {"type", "bool"}},
                    {{"name", "AttackEnable"}, {"type", "trigger"}},
                    {{"name", "DamageTaken"}, {"type", "trigger"}},
                    {{"name", "Rnd"}, {"type", "float"}},
                    {{"name", "Speed"}, {"type", "float"}, {"default", 1}}}},
                  {"defaultState", "Swim"},
                  {"states",
                   {{{"name", "Swim"},
                     {"length", 1.0},
                     {"loop", true},
                     {"behaviours", {"MotionSpeedSMB"}},
                     {"transitions",
                      {{{"to", "Attack"},
                        {"conditions",
                         {{{"parameter", "AttackRange"}, {"mode", "equals"}, {"value", true}},
                          {{"parameter", "Agrro"}, {"mode", "equals"}, {"value", true}}}}}}}},
                    {{"name", "Attack"},
                     {"length", 0.5},
                     {"behaviours", {"NPCAttackSMB"}},
                     {"transitions", {{{"to", "Recover"}, {"hasExitTime", true}, {"exitTime", 1.0}}}}},
                    {{"name", "Recover"},
                     {"length", 1.0},
                     {"loop", true},
                     {"transitions", {{{"to", "Swim"}, {"conditions", {{{"parameter", "AttackEnable"}}}}}}}},
                    {{"name", "Death"}, {"length", 1.0}}}}};
        std::string error;
        auto c = AnimatorController::FromJson(j, "rig_creature", "animators/rig_creature.json", &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    template <class T = NPCBehaviour>
    T* MakeCreature(const Vector3& at, const std::string& name = "Fish") {
        GameObject* root = world.CreateObject(name);
        root->transform()->SetPosition(at);
        T* npc = root->AddComponent<T>();
        npc->coward = false;
        npc->reward = 15;
        npc->mobility = 0.5f;
        npc->rotation_speed = 2;
        npc->walk_speed = 3;
        npc->min_state_time = 2;
        npc->max_state_time = 4;
        npc->dash_speed = 6;
        npc->attack_cd = 1.5f;
        npc->attack_range = 3;
        npc->calm_down_distance = 20;
        npc->dead_timer = 4;
        npc->damage = 7;
        npc->max_hp = 40;
        // The built game's clips: the sound player reads its folder.
        npc->attack_snd = "creature_bite";
        npc->hit_snd = "creature_hit";
        npc->die_snd = "creature_die";
        npc->task_keys = {"fish"};
        npc->values = {{StatType::health, 10}, {StatType::hunger, 25}};

        GameObject* model = world.CreateObject("Model", root->transform());
        Animator* animator = model->AddComponent<Animator>();
        animator->controller = CreatureController();
        npc->anim = animator;
        npc->anim_ref = model->AddComponent<AnimationEventRef>();

        GameObject* head = world.CreateObject("Head", root->transform());
        head->transform()->localPosition = {0, 0, 1};
        npc->head = head->transform();

        GameObject* bar = world.CreateObject("Bar", root->transform());
        auto* health = bar->AddComponent<HealthIndicator>();
        GameObject* fill = world.CreateObject("Fill", bar->transform());
        fill->transform()->localScale = {2, 1, 1};
        health->sr_fill = fill->AddComponent<SpriteRenderer>();
        health->sr_back = bar->AddComponent<SpriteRenderer>();
        npc->indicator = health;
        return npc;
    }

    // A creature ready in the sea, as the spawner hands them out.
    template <class T = NPCBehaviour>
    T* Spawn(const Vector3& at, const std::string& name = "Fish") {
        T* npc = MakeCreature<T>(at, name);
        npc->Init();
        return npc;
    }

    // The floating texts out of the pool now, in the order they were made.
    std::vector<InGamePopup*> FloatingTexts() const { return world.FindObjectsOfType<InGamePopup>(); }

    std::vector<std::string> SoundsPlayed() const {
        std::vector<std::string> clips;
        for (const Json& e : trace.Events("sound"))
            clips.push_back(e.at("clip").get<std::string>());
        return clips;
    }

    void MovePlayer(const Vector3& to) { player->transform()->SetPosition(to); }
    static Animator& Anim(NPCBehaviour* npc) { return *npc->anim; }
    // Degrees from upright: 0 swimming, 180 belly-up.
    static float Roll(const NPCBehaviour* npc) { return Angle(npc->transform()->up(), Vec3::up); }
};

}  // namespace bf::test
