// A dolphin that can join the player's herd. Wild, it does nothing of its own; tamed (or born as
// a baby) it follows the player, takes as its enemy the creature the player fights, swims up to
// it, bites in the rhythm of its attack animation and comes back when the fight has cooled down.
//
// Its animator's controller is expected to carry the bools "Agrro" and "InterractRange" and the
// trigger "AttackEnable"; its attack animation raises the relay's first event (`anim_event`'s
// "Method1") at the moment of the bite, which reaches AE_Attack.
#pragma once
#include <cstdint>

#include "game/creatures/animation_event_ref.h"
#include "game/creatures/interractable.h"
#include "game/creatures/npc_behaviour.h"
#include "game/player/player_controller.h"
#include "platform/animation/animator.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace bf {

class Ally : public Behaviour, public IInterractable {
public:
    // Raised by AddToHerd with this ally.
    Event<Ally*> OnTame;
    // Tamed: a member of the player's herd (companions and babies).
    bool ally = false;
    // Cannot breed: a companion that has had its baby, and every baby.
    bool child_flag = false;
    // World units per second while out of range of its target.
    float move_speed = 0;
    // Scales how fast it turns toward its target.
    float rotation_speed = 1;
    int32_t damage = 0;
    // Squared distances within which it stays put: to its enemy, and to the player it follows.
    float attack_range_sqr = 0;
    float follow_range_sqr = 0;
    // Seconds it keeps its enemy after the last report of a fight.
    float agrro_time = 0;
    // Seconds after each bite before the next attack is allowed.
    float attack_cd = 0;
    Ref<Animator> anim;
    Ref<AnimationEventRef> anim_event;
    // Copied to make its baby.
    Ref<GameObject> baby_template;

    // Set by the code.
    float current_attack_cd = 0;
    float current_agrro_time = 0;
    // The creature it fights; it is attacking while this is set.
    Ref<NPCBehaviour> enemy;
    Ref<PlayerController> player;
    // What it turns and swims to: its enemy or the player.
    Ref<Transform> target;
    // Farther from `target` than the current range, as the last range check found.
    bool out_of_range = false;
    Quaternion target_rotation{1, 0, 0, 0};

    bool AttackingEnemy() const { return static_cast<bool>(enemy); }

    // Joins the player's herd: tamed, listening to the player's fights, OnTame raised, the bite
    // registered with the relay and the range check started. Calling it again on a member
    // raises OnTame again but neither doubles the subscription nor the range check.
    void AddToHerd();
    // Marks it as unable to breed.
    void MakeBaby();
    // The bite: the enemy takes `damage` and the attack pause starts. Nothing without an enemy.
    void AE_Attack();

    InterractableType interractale_type() const override { return InterractableType::Ally; }
    Behaviour* GetMB() override { return this; }

    // Herd members only: the fight's cool-down, the attack pause and turning to the target.
    void Update() override;
    // Herd members only: forward toward the target while out of range.
    void FixedUpdate() override;
    Routine cr_CheckRange();

    static void Bind(TypeBuilder<Ally>& t);

private:
    // On the player's OnAttackEnemy.
    void OnPlayerFight(NPCBehaviour* creature);
    void SetAgrro(bool v);
};

}  // namespace bf
