// A creature of the sea: prey and predators alike. It idles and wanders on random timers, stays
// under the surface, turns away from what it bumps into, chases and bites the dolphin when
// aggressive, flees when it is a coward and gets hurt, and at death rolls over, floats up and
// leaves a corpse that can be eaten. Pooled creatures are made ready again by Init at each reuse.
//
// Its animator's controller is expected to carry the bools "Idle", "Agrro", "AttackRange", the
// trigger "AttackEnable", the float "Rnd" and the state "Death"; its attack state carries
// NPCAttackSMB, which reaches Attack through the relay `anim_ref`.
#pragma once
#include <cstdint>
#include <string>

#include "game/creatures/animation_event_ref.h"
#include "game/creatures/food.h"
#include "game/player/player_controller.h"
#include "game/ui/health_bars.h"
#include "platform/animation/animator.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/physics/physics.h"

namespace bf {

class NPCBehaviour : public Food {
public:
    enum class States : int32_t { Idle = 0, Walk = 1, Agressive = 2, Panic = 3 };

    // Raised at the start of death.
    Event<NPCBehaviour*> OnDeath;

    bool coward = false;
    bool eatable_corpse = true;
    int32_t reward = 0;
    // Chance, 0 to 1, of walking rather than idling each time the state timer runs out.
    float mobility = 0;
    float rotation_speed = 0;
    float walk_speed = 0;
    float min_state_time = 0;
    float max_state_time = 0;
    float dash_speed = 0;
    float attack_cd = 0;
    // Plain distances from `head` to the player.
    float attack_range = 0;
    float calm_down_distance = 0;
    // Seconds the death routine runs; above 5 the object is destroyed 5 s after death.
    float dead_timer = 0;
    int32_t damage = 0;
    int32_t max_hp = 0;
    Ref<Animator> anim;
    Ref<AnimationEventRef> anim_ref;
    Ref<HealthIndicator> indicator;
    // Distances to the player are measured from here, and damage texts appear here.
    Ref<Transform> head;
    // Sound names; empty for none. die_snd is carried but never played.
    std::string attack_snd;
    std::string hit_snd;
    std::string die_snd;

    // Set by Init and the state machine.
    Ref<PlayerController> player;
    Ref<Transform> trans;
    int32_t hp = 0;
    Ref<Transform> target;
    States state = States::Idle;
    float speed = 0;
    Quaternion target_rotation{1, 0, 0, 0};
    Vector3 direction{0, 0, 0};
    Ref<Rigidbody> rb;
    float water_level = 0;

    // Alive, full health, upright, idle, inedible, its routines restarted.
    virtual void Init();
    // Ignored once dead. Never heals: a negative blow changes nothing but its text.
    void TakeDamage(int32_t dmg);
    // One bite at the player; the animator decides when (neither distance nor life is checked).
    void Attack();
    // Agressive (Panic for a coward) unless already in either.
    void ToBattleState();
    // From Agressive or Panic back to Idle.
    void ToSimpleState();

    bool Dead() const { return hp <= 0; }
    float DistanceToPlayer() const;
    bool Walk() const { return !Idle(); }
    void SetWalk(bool v) { SetIdle(!v); }
    bool Idle() const;
    void SetIdle(bool v);
    bool Agrro() const;
    void SetAgrro(bool v);
    // Food while the corpse is edible, else Enemy.
    InterractableType interractale_type() const override;

    void FixedUpdate() override;
    // Turns about from anything but the player.
    void OnCollisionEnter(const Collision& collision) override;

    Routine cr_StateTimer();
    Routine cr_CheckRange();
    Routine cr_AttackCD();
    Routine cr_Die();

    static void Bind(TypeBuilder<NPCBehaviour>& t);

private:
    void SetState(States s);
    void SetRandomDirection();
    void SimpleMove();
    void BattleMove();
    // Higher than the level's water surface.
    bool AboveWater() const;
    bool AttackRange() const;
    void SetAttackRange(bool v);
    void ActivateAttackTrigger();
};

// The creature types and their state enumeration, with the relay.
void RegisterNPCTypes();

}  // namespace bf
