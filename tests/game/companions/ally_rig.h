// Companions beside the creatures' small level: dolphins built in code with designer values that
// differ from the defaults. The animator and the relay sit on the child "Model"; the attack
// state's animation raises the relay's first event at its bite, 0.4 of the way through.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/companions/ally.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {

class AllyRig : public CreatureRig {
protected:
    static constexpr float kMoveSpeed = 5;
    static constexpr float kRotationSpeed = 3;
    static constexpr int32_t kDamage = 9;
    // 7 units to the enemy, 12 to the player: wider than a second's swim, so that a check
    // finds it inside on its way through.
    static constexpr float kAttackRangeSqr = 49;
    static constexpr float kFollowRangeSqr = 144;
    static constexpr float kAgrroTime = 3;
    static constexpr float kAttackCd = 1.2f;

    // Swim → Bite while angry, in range and allowed; the bite plays 0.5 s, then Recover waits
    // for "AttackEnable" again (one set during the bite's wind-up is used up there, so the
    // next bite waits for the attack pause).
    static std::shared_ptr<const AnimatorController> CompanionController() {
        Json j = {{"parameters",
                   {{{"name", "Agrro"}, {"type", "bool"}},
                    {{"name", "AttackEnable"}, {"type", "trigger"}},
                    {{"name", "InterractRange"}, {"type", "bool"}}}},
                  {"defaultState", "Swim"},
                  {"states",
                   {{{"name", "Swim"},
                     {"length", 1.0},
                     {"loop", true},
                     {"transitions",
                      {{{"to", "Bite"},
                        {"conditions",
                         {{{"parameter", "AttackEnable"}},
                          {{"parameter", "Agrro"}, {"mode", "equals"}, {"value", true}},
                          {{"parameter", "InterractRange"}, {"mode", "equals"}, {"value", true}}}}}}}},
                    {{"name", "Bite"},
                     {"length", 0.5},
                     {"events", {{{"time", 0.4}, {"message", "Method1"}}}},
                     {"transitions", {{{"to", "Recover"}, {"hasExitTime", true}, {"exitTime", 1.0}}}}},
                    {{"name", "Recover"},
                     {"length", 1.0},
                     {"loop", true},
                     {"transitions", {{{"to", "Swim"}, {"conditions", {{{"parameter", "AttackEnable"}}}}}}}}}}};
        std::string error;
        auto c = AnimatorController::FromJson(j, "rig_ally", "animators/rig_ally.json", &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    Ally* MakeAlly(const Vector3& at, const std::string& name = "WildDolphin") {
        GameObject* root = world.CreateObject(name);
        root->transform()->SetPosition(at);
        Ally* a = root->AddComponent<Ally>();
        a->move_speed = kMoveSpeed;
        a->rotation_speed = kRotationSpeed;
        a->damage = kDamage;
        a->attack_range_sqr = kAttackRangeSqr;
        a->follow_range_sqr = kFollowRangeSqr;
        a->agrro_time = kAgrroTime;
        a->attack_cd = kAttackCd;
        GameObject* model = world.CreateObject("Model", root->transform());
        Animator* animator = model->AddComponent<Animator>();
        animator->controller = CompanionController();
        a->anim = animator;
        a->anim_event = model->AddComponent<AnimationEventRef>();
        return a;
    }

    // A creature that stays where it is until it is hurt.
    NPCBehaviour* StillCreature(const Vector3& at, const std::string& name = "Fish") {
        NPCBehaviour* npc = MakeCreature(at, name);
        npc->mobility = 0;
        npc->Init();
        return npc;
    }

    static bool AttackEnabled(const Ally* a) { return a->anim->parameters().at("AttackEnable").get<bool>(); }

    static float SqrDistance(const Behaviour* a, const Behaviour* b) {
        return SqrMagnitude(a->transform()->position() - b->transform()->position());
    }
};

}  // namespace bf::test
