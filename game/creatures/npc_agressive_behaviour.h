// What puts a creature into battle by the dolphin's distance, looking once a second: the
// creature variant NPCAgressiveBehaviour, or NPCAutoBattleRange beside an ordinary creature.
// Inside the squared range the creature goes into battle, outside it drops back to Idle.
// Also the two animator state callbacks of creatures: the bite on entering the attack state
// (NPCAttackSMB) and a playback speed that follows the float "Speed" (MotionSpeedSMB).
#pragma once

#include "game/creatures/npc_behaviour.h"
#include "game/player/player_controller.h"
#include "platform/animation/animator.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace bf {

class NPCAgressiveBehaviour : public NPCBehaviour {
public:
    // Squared: 100 is 10 units from the creature's root.
    float agrro_range_sqr = 0;

    // The creature's Init, then the range check; both restart at every Init.
    void Init() override;
    Routine cr_Check();

    static void Bind(TypeBuilder<NPCAgressiveBehaviour>& t);
};

class NPCAutoBattleRange : public Behaviour {
public:
    float agrro_range_sqr = 0;
    // The creature on the same object, taken when the check starts.
    Ref<NPCBehaviour> linked_npc;
    Ref<PlayerController> player;

    void Start() override;
    // The check runs while the component is enabled on an active object, whatever the creature does.
    void OnEnable() override;
    void OnDisable() override;
    Routine cr_Check();

    static void Bind(TypeBuilder<NPCAutoBattleRange>& t);
};

// On the attack state: entering it runs "Method1" on every component of the animator's object
// (the relay, whose first callback is the creature's bite); leaving it resets "DamageTaken".
class NPCAttackSMB : public StateMachineBehaviour {
public:
    void OnStateEnter(Animator& animator, const StateInfo& state) override;
    void OnStateExit(Animator& animator, const StateInfo& state) override;
};

// While its state plays, the animator's playback speed is its float "Speed"; 1 again after.
class MotionSpeedSMB : public StateMachineBehaviour {
public:
    void OnStateUpdate(Animator& animator, const StateInfo& state) override;
    void OnStateExit(Animator& animator, const StateInfo& state) override;
};

// The two battle starters and the two state callbacks.
void RegisterBattleTypes();

}  // namespace bf
