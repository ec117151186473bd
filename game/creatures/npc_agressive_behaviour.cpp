/*
 * Looks once a second at how far the dolphin is and switches a creature between battle and calm.
 * Both variants share LookAtPlayer: one is the creature itself and starts its loop in Init, the
 * other sits beside a creature and ties its loop to being enabled. The animator callbacks lead
 * back into the creature, since the attack state asks the relay for Method1.
 */
#include "game/creatures/npc_agressive_behaviour.h"

namespace bf {

namespace {
// Seconds between two looks at the player's distance.
constexpr float kCheckPeriod = 1;

// One look: into battle inside the range, back to Idle outside it. Measured from the creature's
// root, not its head.
void LookAtPlayer(NPCBehaviour& npc, const Transform& root, const PlayerController& player, float range_sqr) {
    // Repeating either call each second does no harm, as both return early when the creature is
    // already in that kind of state. With range_sqr 100, a distance of exactly 10 counts as
    // outside.
    if (SqrMagnitude(player.position() - root.position()) < range_sqr)
        npc.ToBattleState();
    else
        npc.ToSimpleState();
}
}  // namespace

// ---- NPCAgressiveBehaviour ---------------------------------------------------------------------

void NPCAgressiveBehaviour::Init() {
    // Must come first: it stops all coroutines, so a check started before it would end at once.
    NPCBehaviour::Init();
    StartCoroutine("cr_Check");
}

Routine NPCAgressiveBehaviour::cr_Check() {
    const WaitForSeconds wait(kCheckPeriod);
    player = PlayerController::instance;
    while (true) {
        co_await wait;
        LookAtPlayer(*this, *transform(), *player, agrro_range_sqr);
    }
}

void NPCAgressiveBehaviour::Bind(TypeBuilder<NPCAgressiveBehaviour>& t) {
    t.base<NPCBehaviour>()
        .field("agrro_range_sqr", &NPCAgressiveBehaviour::agrro_range_sqr)
        .routine("cr_Check", &NPCAgressiveBehaviour::cr_Check);
}

// ---- NPCAutoBattleRange ------------------------------------------------------------------------

void NPCAutoBattleRange::Start() {
    player = PlayerController::instance;
}

void NPCAutoBattleRange::OnEnable() {
    StartCoroutine("cr_Check");
}

void NPCAutoBattleRange::OnDisable() {
    // Without this, enabling the component again could leave two loops running.
    StopCoroutine("cr_Check");
}

Routine NPCAutoBattleRange::cr_Check() {
    const WaitForSeconds wait(kCheckPeriod);
    // Start fills player and may run after this loop has begun, so player is tested at every look.
    linked_npc = GetComponent<NPCBehaviour>();
    while (true) {
        co_await wait;
        // Without a creature beside it or a player in the level there is nothing to look at.
        if (NPCBehaviour* npc = linked_npc.get())
            if (const PlayerController* dolphin = player.get())
                LookAtPlayer(*npc, *transform(), *dolphin, agrro_range_sqr);
    }
}

void NPCAutoBattleRange::Bind(TypeBuilder<NPCAutoBattleRange>& t) {
    t.base<Behaviour>()
        .field("agrro_range_sqr", &NPCAutoBattleRange::agrro_range_sqr)
        .field("linked_npc", &NPCAutoBattleRange::linked_npc)
        .field("player", &NPCAutoBattleRange::player)
        .routine("cr_Check", &NPCAutoBattleRange::cr_Check);
}

// ---- state callbacks ---------------------------------------------------------------------------

void NPCAttackSMB::OnStateEnter(Animator& animator, const StateInfo&) {
    animator.gameObject()->SendMessage("Method1");
}

void NPCAttackSMB::OnStateExit(Animator& animator, const StateInfo&) {
    // A trigger set during the attack would otherwise stay set and could fire a transition later.
    animator.ResetTrigger("DamageTaken");
}

void MotionSpeedSMB::OnStateUpdate(Animator& animator, const StateInfo&) {
    animator.speed = animator.GetFloat("Speed");
}

void MotionSpeedSMB::OnStateExit(Animator& animator, const StateInfo&) {
    // The speed belongs to the whole animator, so the next state would otherwise keep this one's
    // last value.
    animator.speed = 1;
}

void RegisterBattleTypes() {
    Registry::Register<NPCAgressiveBehaviour>("NPCAgressiveBehaviour");
    Registry::Register<NPCAutoBattleRange>("NPCAutoBattleRange");
    RegisterStateMachineBehaviour<NPCAttackSMB>("NPCAttackSMB");
    RegisterStateMachineBehaviour<MotionSpeedSMB>("MotionSpeedSMB");
}

}  // namespace bf
