/*
 * Steers a tamed dolphin by one target, two countdowns and a range flag that its methods share.
 * OnPlayerFight picks the enemy and refills the fight countdown; Update runs both countdowns,
 * falls back to the player once the fight is over, and turns toward the target. cr_CheckRange
 * measures the distance once a second, and FixedUpdate swims forward on its last answer. AddToHerd
 * has to come first, as it sets the flag they test and starts the check.
 */
#include "game/companions/ally.h"

#include "platform/core/time.h"

namespace bf {

namespace {
// Seconds between two looks at the distance to the target.
constexpr float kRangeCheckPeriod = 1;
// Spelled as in Bind: AddToHerd stops and starts the routine by this string.
constexpr const char* kRangeCheck = "cr_CheckRange";
}  // namespace

// Leaves `target` alone: with no fight running, the next Update points it at the player.
void Ally::AddToHerd() {
    // Set before OnTame is raised, because the roster's handler saves the entries whose flag is
    // set and would miss this one.
    ally = true;
    player = PlayerController::instance;
    if (PlayerController* p = player.get()) {
        // One subscription whatever the number of calls: a second would be the same handler.
        p->OnAttackEnemy.Remove(this, &Ally::OnPlayerFight);
        p->OnAttackEnemy.Add(this, &Ally::OnPlayerFight);
    }
    OnTame(this);
    if (AnimationEventRef* relay = anim_event.get())
        relay->Init({AnimationEventRef::Callback::Of<&Ally::AE_Attack>(this, "AE_Attack")});
    // Without the stop, a second call would leave two endless checks running.
    StopCoroutine(kRangeCheck);
    StartCoroutine(kRangeCheck);
}

void Ally::MakeBaby() {
    child_flag = true;
}

// An enemy already set is kept, so a report about another creature only prolongs the current
// fight. With agrro_time 5, reports at seconds 0 and 3 hold it until about second 8.
void Ally::OnPlayerFight(NPCBehaviour* creature) {
    if (!enemy) enemy = creature;
    // A report without a creature names nothing to turn to; the current fight goes on.
    if (!enemy) return;
    target = enemy->transform();
    SetAgrro(true);
    current_agrro_time = agrro_time;
}

void Ally::AE_Attack() {
    NPCBehaviour* foe = enemy.get();
    if (!foe) return;
    foe->TakeDamage(damage);
    current_attack_cd = attack_cd;
}

void Ally::SetAgrro(bool v) {
    if (Animator* a = anim.get()) a->SetBool("Agrro", v);
}

void Ally::Update() {
    if (!ally) return;
    const float dt = Time::deltaTime;
    if (current_agrro_time > 0) {
        current_agrro_time -= dt;
    } else {
        // Clearing the enemy also makes AttackingEnemy false, which returns the range check to
        // follow_range_sqr.
        enemy = nullptr;
        target = player ? player->transform() : nullptr;
        SetAgrro(false);
    }
    if (current_attack_cd > 0)
        current_attack_cd -= dt;
    else if (Animator* a = anim.get())
        a->SetTrigger("AttackEnable");
    const Transform* goal = target.get();
    if (!goal) return;
    Transform* self = transform();
    target_rotation = Quat::LookRotation(goal->position() - self->position());
    self->SetRotation(Quat::Slerp(self->rotation(), target_rotation, Time::fixedDeltaTime * rotation_speed));
}

void Ally::FixedUpdate() {
    if (!ally || !target || !out_of_range) return;
    transform()->Translate(Vector3{0, 0, move_speed * Time::fixedDeltaTime});
}

// Waits before each look, so a `continue` cannot spin, and without a target the last answer
// stands. Distances stay squared: 6 units away gives 36, out of a range of 25; exactly 25 counts
// as within.
Routine Ally::cr_CheckRange() {
    const WaitForSeconds wait(kRangeCheckPeriod);
    while (true) {
        co_await wait;
        const Transform* goal = target.get();
        if (!ally || !goal) continue;
        const float d = SqrMagnitude(goal->position() - transform()->position());
        out_of_range = d > (AttackingEnemy() ? attack_range_sqr : follow_range_sqr);
        if (Animator* a = anim.get()) a->SetBool("InterractRange", !out_of_range);
    }
}

void Ally::Bind(TypeBuilder<Ally>& t) {
    t.base<Behaviour>()
        .field("ally", &Ally::ally)
        .field("child_flag", &Ally::child_flag)
        .field("move_speed", &Ally::move_speed)
        .field("rotation_speed", &Ally::rotation_speed)
        .field("damage", &Ally::damage)
        .field("attack_range_sqr", &Ally::attack_range_sqr)
        .field("follow_range_sqr", &Ally::follow_range_sqr)
        .field("agrro_time", &Ally::agrro_time)
        .field("attack_cd", &Ally::attack_cd)
        .field("anim", &Ally::anim)
        .field("anim_event", &Ally::anim_event)
        .field("baby_template", &Ally::baby_template)
        .field("current_attack_cd", &Ally::current_attack_cd)
        .field("current_agrro_time", &Ally::current_agrro_time)
        .field("enemy", &Ally::enemy)
        .field("player", &Ally::player)
        .field("target", &Ally::target)
        .field("out_of_range", &Ally::out_of_range)
        .field("target_rotation", &Ally::target_rotation)
        .getter("AttackingEnemy", &Ally::AttackingEnemy)
        .method("AddToHerd", &Ally::AddToHerd)
        .method("MakeBaby", &Ally::MakeBaby)
        .method("AE_Attack", &Ally::AE_Attack)
        .routine("cr_CheckRange", &Ally::cr_CheckRange);
}

}  // namespace bf
