/*
 * Drives a creature from spawn to corpse. Init resets what a reused object carries over and starts
 * the range check; SetState then sets animator flags, speed and heading together, and FixedUpdate
 * moves the body accordingly. Calm states renew themselves through cr_StateTimer, while battle
 * ends by distance. TakeDamage either pulls the creature into battle or, at zero health, hands it
 * to cr_Die, which replaces every other coroutine. Init must run before the rest, as it fills
 * trans, player and rb.
 */
#include "game/creatures/npc_behaviour.h"

#include <algorithm>
#include <string>

#include "game/creatures/object_pool.h"
#include "game/flow/level_controller.h"
#include "game/ui/popups.h"
#include "game/ui/sound_player.h"
#include "platform/core/random.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {

namespace {
constexpr const char* kPopupKey = "Popup";
// Where a damage text goes from the head, in the head's own axes: above it and toward the
// viewer behind it.
constexpr Vector3 kDamageTextOffset{0, 4, -5};
// Seconds between two looks at the distance to the player.
constexpr float kRangeCheckPeriod = 0.6f;
// A creature that went above the surface is put back this far under it.
constexpr float kBelowSurface = 0.5f;
// A corpse rises until it is this far under the surface.
constexpr float kCorpseDepth = 1;
// Seconds of the corpse's roll from upright to upside down.
constexpr float kRollTime = 3;
// A corpse's object is destroyed this many seconds after death when its routine runs longer.
constexpr float kCorpseLifetime = 5;
}  // namespace

// ---- properties --------------------------------------------------------------------------------

float NPCBehaviour::DistanceToPlayer() const {
    // Measured from the head, while movement and the water tests use the root in trans.
    return Distance(head->position(), player->position());
}

// This flag, Agrro and AttackRange live in the animator alone, with no copy in a field, so game
// logic and animation read the same value.
bool NPCBehaviour::Idle() const {
    return anim->GetBool("Idle");
}
void NPCBehaviour::SetIdle(bool v) {
    anim->SetBool("Idle", v);
}
bool NPCBehaviour::Agrro() const {
    return anim->GetBool("Agrro");
}
void NPCBehaviour::SetAgrro(bool v) {
    anim->SetBool("Agrro", v);
}
bool NPCBehaviour::AttackRange() const {
    return anim->GetBool("AttackRange");
}
void NPCBehaviour::SetAttackRange(bool v) {
    anim->SetBool("AttackRange", v);
}
void NPCBehaviour::ActivateAttackTrigger() {
    anim->SetTrigger("AttackEnable");
}

// Ignores the kind stored in Food and follows enable_to_eat, so the answer changes by itself once
// cr_Die makes the corpse edible.
InterractableType NPCBehaviour::interractale_type() const {
    return enable_to_eat ? InterractableType::Food : InterractableType::Enemy;
}

bool NPCBehaviour::AboveWater() const {
    // The level's surface object; a scene without a level controller has only the player's height.
    const MainConroller* level = MainConroller::Instance.get();
    const Transform* surface = level ? level->water.get() : nullptr;
    return trans->position().y > (surface ? surface->position().y : water_level);
}

// ---- life --------------------------------------------------------------------------------------

void NPCBehaviour::Init() {
    trans = transform();
    // A former life may have ended with the body rolled upside down.
    trans->SetRotation(Quat::identity);
    hp = max_hp;
    player = PlayerController::instance;
    water_level = player->water_level;
    // Attack becomes the first callback, the one the attack state asks for as Method1.
    if (anim_ref) anim_ref->Init({AnimationEventRef::Callback::Of<&NPCBehaviour::Attack>(this, "Attack")});
    if (indicator) {
        indicator->Init();
        indicator->SetValue(1);
        indicator->Show();
    }
    // Comes before the starts below: range checks, timers and cooldowns left from a former life
    // would otherwise run beside the new ones.
    StopAllCoroutines();
    StartCoroutine("cr_CheckRange");
    // Needs the health restored above, because SetState does nothing for a dead creature.
    SetState(States::Idle);
    SetIdle(true);
    enable_to_eat = false;
    rb = GetComponent<Rigidbody>();
}

void NPCBehaviour::SetState(States s) {
    if (Dead()) return;
    state = s;
    switch (s) {
        case States::Idle:
            SetIdle(true);
            SetAgrro(false);
            speed = 0;
            // The timer's end calls SetState again, so calm states follow one another until a
            // battle state stops the timer.
            StartCoroutine("cr_StateTimer");
            break;
        case States::Walk:
            SetIdle(false);
            SetAgrro(false);
            speed = walk_speed;
            SetRandomDirection();
            StartCoroutine("cr_StateTimer");
            break;
        case States::Agressive:
            SetAgrro(true);
            speed = dash_speed;
            target = player->transform();
            // A timer left running would drop the creature back into Walk or Idle in the middle of
            // the fight.
            StopCoroutine("cr_StateTimer");
            break;
        case States::Panic:
            SetAgrro(true);
            speed = dash_speed;
            // The flight is a dash along one random heading, carried out by SimpleMove; only a
            // collision turns it.
            SetRandomDirection();
            StopCoroutine("cr_StateTimer");
            break;
    }
}

void NPCBehaviour::ToBattleState() {
    // Further hits or looks therefore neither restart the state nor draw a new heading for a
    // fleeing creature.
    if (state == States::Agressive || state == States::Panic) return;
    SetState(coward ? States::Panic : States::Agressive);
}

void NPCBehaviour::ToSimpleState() {
    if (state == States::Agressive || state == States::Panic) SetState(States::Idle);
}

void NPCBehaviour::SetRandomDirection() {
    // Height is dropped and only the yaw kept, so the creature swims level. A draw of (0.6, 0.64,
    // 0.48) gives the direction (0.6, 0, 0.48), a yaw of about 51 degrees.
    const Vector3 p = Random::onUnitSphere();
    direction = {p.x, 0, p.z};
    target_rotation = Quat::Euler(0, Quat::ToEuler(Quat::LookRotation(direction)).y, 0);
}

Routine NPCBehaviour::cr_StateTimer() {
    co_await WaitForSeconds(Random::Range(min_state_time, max_state_time));
    // mobility is the chance of Walk: at 0.7, about seven timers in ten end in Walk. Walk may
    // follow Walk, which draws a new heading.
    SetState(Random::value() < mobility ? States::Walk : States::Idle);
}

Routine NPCBehaviour::cr_CheckRange() {
    const WaitForSeconds wait(kRangeCheckPeriod);
    while (true) {
        // The flag is set in both battle states, but only Agressive updates AttackRange. With
        // attack_range 3 and calm_down_distance 40, a distance of 2 sets it, 10 clears it and 41
        // ends the battle.
        if (Agrro()) {
            const float d = DistanceToPlayer();
            if (state == States::Agressive) SetAttackRange(d < attack_range);
            // Where a once-a-second distance check also runs, calm_down_distance must not be
            // shorter than its range, or the two keep switching the state back and forth.
            if (d > calm_down_distance) SetState(States::Idle);
        }
        co_await wait;
    }
}

// ---- moving ------------------------------------------------------------------------------------

void NPCBehaviour::FixedUpdate() {
    // From death on, cr_Die alone moves the body.
    if (Dead()) return;
    const Vector3 p = trans->position();
    // With water_level 0, a creature at 0.2 is set to -0.5, while one at exactly 0 stays.
    if (p.y > water_level) trans->SetPosition({p.x, water_level - kBelowSurface, p.z});
    anim->SetFloat("Rnd", Random::value());
    if (Rigidbody* body = rb.get()) body->useGravity = AboveWater();
    if (state == States::Agressive)
        BattleMove();
    else
        SimpleMove();
}

void NPCBehaviour::SimpleMove() {
    const float dt = Time::fixedDeltaTime;
    // The factor is the share of the remaining turn made in this step: rotation_speed 2 with a
    // step of 0.02 s closes 4 percent, so the turn slows down as it nears its goal.
    trans->SetRotation(Quat::Slerp(trans->rotation(), target_rotation, dt * rotation_speed));
    // Moves along the creature's own forward axis, so it swims a curve while still turning. In
    // Idle speed is 0 and only the turn goes on.
    trans->Translate(Vector3{0, 0, speed * dt});
}

void NPCBehaviour::BattleMove() {
    trans->LookAt(*target);
    // In attack range it stops closing in but keeps facing the target. The flag comes from
    // cr_CheckRange and can be about 0.6 s old.
    if (!AttackRange()) trans->Translate(Vector3{0, 0, dash_speed * Time::fixedDeltaTime});
}

void NPCBehaviour::OnCollisionEnter(const Collision& collision) {
    if (!collision.collider || !collision.gameObject || collision.gameObject->CompareTag("Player")) return;
    const Vector3 e = Quat::ToEuler(target_rotation);
    // Turns only the goal by half a circle, yaw 30 becoming -150; SimpleMove then brings the body
    // round. BattleMove does not read it, so bumps leave a charging creature's heading alone.
    target_rotation = Quat::Euler(e.x, e.y - 180, e.z);
}

// ---- fighting ----------------------------------------------------------------------------------

void NPCBehaviour::TakeDamage(int32_t dmg) {
    if (Dead()) return;
    // In 64 bits: no blow, however large either way, wraps around.
    const int64_t left = static_cast<int64_t>(hp) - dmg;
    // With the current hp as upper bound a negative blow cannot heal: from 10, dmg -5 leaves 10
    // and dmg 25 leaves 0.
    hp = static_cast<int32_t>(std::clamp<int64_t>(left, 0, hp));
    if (MonoPull* pool = MonoPull::Instance.get())
        if (GameObject* text = pool->Pop(kPopupKey)) {
            if (auto* floating = text->GetComponent<InGamePopup>())
                floating->Show(head->position(), Color::Red(), "-" + std::to_string(dmg), 0);
            text->transform()->Translate(kDamageTextOffset, head.get());
        }
    if (Dead()) {
        // Ends the range check, state timer and attack cooldown, so none of them acts on the
        // corpse. It has to precede the start of cr_Die, which it would stop as well.
        StopAllCoroutines();
        StartCoroutine("cr_Die");
        return;
    }
    if (!hit_snd.empty())
        if (Sounder* sounder = Sounder::Instance.get()) sounder->Play(hit_snd);
    // Divided as floats: 30 of 40 gives 0.75, where whole numbers would give 0.
    if (indicator) indicator->SetValue(static_cast<float>(hp) / static_cast<float>(max_hp));
    // A hit starts the battle at any distance; cr_CheckRange calls it off again if the player is
    // beyond calm_down_distance.
    ToBattleState();
}

// Keeps the attacks going: the attack state runs this through the relay, this starts the cooldown,
// and the cooldown's end sets the trigger for the next attack.
void NPCBehaviour::Attack() {
    StartCoroutine("cr_AttackCD");
    player->TakeDamege(damage, this);
    if (!attack_snd.empty())
        if (Sounder* sounder = Sounder::Instance.get()) sounder->Play(attack_snd);
}

Routine NPCBehaviour::cr_AttackCD() {
    co_await WaitForSeconds(attack_cd);
    ActivateAttackTrigger();
}

Routine NPCBehaviour::cr_Die() {
    if (indicator) indicator->SetValue(0);
    anim->Play("Death");
    if (indicator) indicator->Hide();
    // Set before OnDeath, so listeners already see an edible corpse as Food. Without
    // eatable_corpse it goes on reporting Enemy.
    if (eatable_corpse) enable_to_eat = true;
    OnDeath(this);
    Vector3 e = trans->eulerAngles();
    // Lasts only when dead_timer is 0 or less; otherwise the first pass of the loop, which runs
    // without a wait in between, replaces it with the start of the slow roll.
    trans->SetEulerAngles({e.x, e.y, 180});
    float roll = 0;
    float t = 0;
    while (t < dead_timer) {
        const float dt = Time::deltaTime;
        t += dt;
        // World axes, because the body's own up turns with the roll. It rises one unit per second
        // and, with water_level 0, stops at about -1.
        if (trans->position().y < water_level - kCorpseDepth) trans->Translate(Vec3::up * dt, Space::World);
        if (roll < kRollTime) {
            roll += dt;
            e = trans->eulerAngles();
            // After 1.5 s the roll stands at 90 degrees. The last step may carry it slightly past
            // 180.
            trans->SetEulerAngles({e.x, e.y, 180 * roll / kRollTime});
        }
        // Only a longer death routine destroys the corpse: one of up to 5 s may pass 5 s by part
        // of its last frame, and must still leave a corpse that can go back to its pool.
        if (dead_timer > kCorpseLifetime && t > kCorpseLifetime) {
            // The spawner's references then read as null, and its next cycle drops the object from
            // both lists.
            Destroy(gameObject());
            co_return;
        }
        co_await NextFrame();
    }
}

// ---- registration ------------------------------------------------------------------------------

void NPCBehaviour::Bind(TypeBuilder<NPCBehaviour>& t) {
    t.base<Food>()
        .field("coward", &NPCBehaviour::coward)
        .field("eatable_corpse", &NPCBehaviour::eatable_corpse)
        .field("reward", &NPCBehaviour::reward)
        .field("mobility", &NPCBehaviour::mobility)
        .field("rotation_speed", &NPCBehaviour::rotation_speed)
        .field("walk_speed", &NPCBehaviour::walk_speed)
        .field("min_state_time", &NPCBehaviour::min_state_time)
        .field("max_state_time", &NPCBehaviour::max_state_time)
        .field("dash_speed", &NPCBehaviour::dash_speed)
        .field("attack_cd", &NPCBehaviour::attack_cd)
        .field("attack_range", &NPCBehaviour::attack_range)
        .field("calm_down_distance", &NPCBehaviour::calm_down_distance)
        .field("dead_timer", &NPCBehaviour::dead_timer)
        .field("damage", &NPCBehaviour::damage)
        .field("max_hp", &NPCBehaviour::max_hp)
        .field("anim", &NPCBehaviour::anim)
        .field("anim_ref", &NPCBehaviour::anim_ref)
        .field("indicator", &NPCBehaviour::indicator)
        .field("head", &NPCBehaviour::head)
        .field("attack_snd", &NPCBehaviour::attack_snd)
        .field("hit_snd", &NPCBehaviour::hit_snd)
        .field("die_snd", &NPCBehaviour::die_snd)
        .field("player", &NPCBehaviour::player)
        .field("trans", &NPCBehaviour::trans)
        .field("hp", &NPCBehaviour::hp)
        .field("target", &NPCBehaviour::target)
        .field("state", &NPCBehaviour::state)
        .field("speed", &NPCBehaviour::speed)
        .field("target_rotation", &NPCBehaviour::target_rotation)
        .field("direction", &NPCBehaviour::direction)
        .field("rb", &NPCBehaviour::rb)
        .field("water_level", &NPCBehaviour::water_level)
        .getter("Dead", &NPCBehaviour::Dead)
        .method("Init", &NPCBehaviour::Init)
        .method("TakeDamage", &NPCBehaviour::TakeDamage)
        .method("Attack", &NPCBehaviour::Attack)
        .method("ToBattleState", &NPCBehaviour::ToBattleState)
        .method("ToSimpleState", &NPCBehaviour::ToSimpleState)
        .routine("cr_StateTimer", &NPCBehaviour::cr_StateTimer)
        .routine("cr_CheckRange", &NPCBehaviour::cr_CheckRange)
        .routine("cr_AttackCD", &NPCBehaviour::cr_AttackCD)
        .routine("cr_Die", &NPCBehaviour::cr_Die);
}

// Registers the relay along with the plain creature; the battle variants are registered separately
// by RegisterBattleTypes.
void RegisterNPCTypes() {
    RegisterEnum<NPCBehaviour::States>("NPCBehaviour.States", {{"Idle", NPCBehaviour::States::Idle},
                                                               {"Walk", NPCBehaviour::States::Walk},
                                                               {"Agressive", NPCBehaviour::States::Agressive},
                                                               {"Panic", NPCBehaviour::States::Panic}});
    Registry::Register<AnimationEventRef>("AnimationEventRef");
    Registry::Register<NPCBehaviour>("NPCBehaviour");
}

}  // namespace bf
