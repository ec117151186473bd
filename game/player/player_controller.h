// The player's dolphin: its start at level start, swimming, turning, rising and diving, jumps
// along designed curves and dashes, its needs (energy, hunger, water), damage and death, and what
// it does with what is near it: eating and drinking, biting creatures, taming wild dolphins and
// breeding with its companions.
// The placement is set directly once per physics step; the physics body is not driven here.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/player/cooldown_button.h"
#include "game/player/height_slider.h"
#include "game/player/indicator.h"
#include "game/player/interractable_sercher.h"
#include "game/player/player_stats.h"
#include "game/player/stat_type.h"
#include "game/player/transform_curves.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace bf {

class Ally;
class NPCBehaviour;
class DamagePopup;

class PlayerController : public Behaviour {
public:
    // A creature the dolphin fights: one that bit it, or one it bites.
    Event<NPCBehaviour*> OnAttackEnemy;

    static Ref<PlayerController> instance;

    float base_speed = 0;
    float back_speed = 0;
    float rotation_speed = 0;
    float water_level = 0;
    float normal_energy_consume_time = 1;
    float energy_refill_time = 0.1f;
    float hunger_consume_time = 2;
    float water_consume_time = 5;
    int32_t out_of_food_damage = 5;
    int32_t damage = 5;
    Ref<TransformCurves> jump_curves;
    Ref<InterractableSercher> inter_serch;
    Ref<Camera> camera;
    Ref<Animator> anim;
    Ref<DamagePopup> damage_popup;
    Ref<Image> btn_eat_image;
    Ref<Image> btn_ally_image;
    Ref<Indicator> hp_indicator;
    Ref<Indicator> enrg_indicator;
    Ref<Indicator> hunger_indicator;
    Ref<Indicator> water_indicator;
    Ref<CD_Button> jump_button;
    Ref<CD_Button> attack_button;
    Ref<CD_Button> dash_button;
    Sprite drink_spr;
    Sprite eat_spr;
    Sprite ally_spr;
    Sprite baby_spr;
    Ref<HeigthSlider> heigth_slider;
    float ally_info_popup_delay = 15;
    float jump_cd = 0;
    float attack_cd = 0;
    float dash_cd = 0;
    float dash_time = 0;
    float dash_multipler = 1;
    int32_t jump_energy_price = 0;
    int32_t dash_energy_price = 20;
    Ref<AudioSource> step_snd;
    std::shared_ptr<AudioClip> attack_snd;
    std::shared_ptr<AudioClip> eat_snd;
    std::shared_ptr<AudioClip> drink_snd;
    // Played when the dolphin falls back into the water at the end of a jump.
    std::shared_ptr<AudioClip> splash_snd;
    Vector2 joystic_value{0, 0};
    float motion_speed = 0;
    Ref<Transform> trans;
    bool jumping = false;
    Ref<Rigidbody> rb;
    // What is in range of inter_serch, in order of arrival.
    std::vector<Ref<IInterractable>> linked_ojects;
    std::map<StatType, Ref<Indicator>> indicators;
    std::unique_ptr<PlayerStats> stats;
    float speed_multipler = 1;
    bool ally_info_popup_enable = true;

    static PlayerController* Instance() { return instance.get(); }
    Vector3 position() const { return transform()->position(); }
    // Null before Init.
    PlayerStats* Stats() const { return stats.get(); }
    bool AboveWater() const { return position().y > water_level; }
    bool OnSurface() const { return position().y >= water_level - 0.5f; }

    // Called once by the level controller's start-up.
    void Init();
    void Jump();
    void Dash();
    // After the upgrade panel raised the stat's level: the new maximum, filled.
    void StatIncreased(StatType s_type);
    // `sender` is the creature that bit, or null.
    void TakeDamege(int32_t dmg, NPCBehaviour* sender);
    // The eat button: eats or drinks from the food that came into range first. Nothing happens
    // with no food in range.
    void Eat();
    // The attack button: bites the creature that came into range last, doubled one time in five
    // from player level 21 on. The bite sound plays even with nothing to bite.
    void Attack();
    // The spawner's OnDeath: a creature that died in range may leave a corpse to offer for eating.
    void CorpseFound(NPCBehaviour* creature);
    // The companion button: tames the dolphin that came into range first, or breeds with it when
    // it is a companion already, and counts the new member in the saved progress.
    void AddAlly();
    // A half-size copy of the companion's baby template beside the dolphin, in the herd and
    // unable to breed; the companion cannot breed again. Counts nothing. Null when the companion
    // has no template with an Ally.
    Ally* MakeBaby(Ally* ally);

    // The joystick is read and the dolphin turned every frame; it swims every physics step.
    // Both wait for Init.
    void Update() override;
    void FixedUpdate() override;

    Routine cr_Jump();
    Routine cr_DashCD();
    Routine cr_EnergyConsume();
    Routine cr_HungerConsume();
    Routine cr_WaterConsume();
    // Companion messages keep quiet for ally_info_popup_delay seconds after each one.
    Routine cr_AllyPopupInfoTimer();

    static void Bind(TypeBuilder<PlayerController>& t);

private:
    void Rotation();
    void Motion();
    void UpdateIndicator(StatType type, int32_t val);
    void Death();
    // The bar of a stat, or null when the scene gave none.
    Indicator* Bar(StatType type) const;
    void FlashDamage() const;
    // Says on the level's message line why a press did nothing.
    void Hint(const char* text) const;
    void PlaySplash() const;
    // Plays a clip of the scene data by its name, when the scene gave one.
    static void PlayClip(const std::shared_ptr<AudioClip>& clip);
    void Interractable_Enter(IInterractable* interractable);
    void Interractable_Exit(IInterractable* interractable);
    // Offers the eat button for `sender` while it is in range and can be eaten.
    void EatableFound(IInterractable* sender);
    // Offers the companion button for a dolphin that came into range, or says which player level
    // it needs.
    void AllyFound(Ally* ally);
    // The message naming the level that unlocks the next companion or baby; none during a quiet
    // period, and none past the last level that unlocks one.
    void AllyLevelMessage(const char* text, int32_t level);
    bool InRange(const IInterractable* x) const;
    // How many objects in range have this kind now.
    size_t CountInRange(InterractableType kind) const;
    static void SetButtonShown(const Ref<Image>& button, bool shown);
};

}  // namespace bf
