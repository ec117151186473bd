#include "game/player/player_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "game/companions/ally.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/monetisation/ads_manager.h"
#include "game/ui/popups.h"
#include "game/ui/sound_player.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/ground.h"

namespace bf {

namespace {
// The dolphin never sinks below this height.
constexpr float kSeaFloorLimit = -100;
// A jump starts only this close below the surface.
constexpr float kJumpDepth = 2.5f;
// Seconds from a jump that ends out of the water to death.
constexpr float kStrandedDeathDelay = 2;
// Seconds per water point regained at the surface.
constexpr float kWaterRefillTime = 0.1f;
// Below this many water points the water bar warns, whatever the maximum.
constexpr int32_t kLowWater = 20;
// What the message line says when a jump press is refused.
constexpr const char* kTooDeepHint = "Too deep: swim up to jump";
constexpr const char* kInTheAirHint = "In the air: jump from the water";
// Room for the objects in range, made at Init so that coming into range allocates nothing.
constexpr size_t kRangeRoom = 32;
// The companion messages; {0} is the player level needed.
constexpr const char* kAllyLevelMessage = "You must be at lest level {0} to get a new ally";
constexpr const char* kChildLevelMessage = "You must be at lest level {0} to breed";
// A baby is born this far from the dolphin, along the world's axes, at this share of its size.
constexpr Vector3 kBabyOffset{5, 0, 0};
constexpr float kBabyScale = 0.5f;
// Critical bites come from this player level on, this often, for this factor.
constexpr int32_t kCriticalLevel = 21;
constexpr float kCriticalChance = 0.2f;
constexpr int32_t kCriticalFactor = 2;
// How far the dolphin's centre keeps above the ground: its belly and fins, and its nose on a slope.
constexpr float kGroundClearance = 0.8f;

// The ground under a point as the dolphin meets it: the lowest height its centre may take, and
// the level direction straight up the slope (zero on flat ground). Without ground under it (past
// the edge of the grid) nothing holds it up.
struct Floor {
    float height = std::numeric_limits<float>::lowest();
    Vector3 uphill{0.0f};
};

Floor FloorAt(const Vector3& p) {
    Floor f;
    GroundHit ground;
    if (!Physics::GroundAt(p, ground)) return f;
    f.height = ground.height + kGroundClearance;
    const Vector3 level{-ground.normal.x, 0.0f, -ground.normal.z};
    const float len = glm::length(level);
    if (len > 1e-6f) f.uphill = level / len;
    return f;
}

// Where a swimming step from `from` to `to` ends against solid ground under a surface at
// `ceiling`. In open water the step stands as it is. Over a rising floor the dolphin slides up
// along it; where the floor would rise out of the water (the shore) it slides along the shoreline
// instead, and where even that runs aground it keeps its place. With no water over the floor at
// all (put there, or come down on the beach from a jump) it is washed `escape` back downhill.
Vector3 SwimAgainstGround(const Vector3& from, Vector3 to, float ceiling, float escape) {
    const Floor at = FloorAt(to);
    if (to.y >= at.height) return to;
    if (at.height <= ceiling) {
        to.y = at.height;
        return to;
    }
    Vector3 step = to - from;
    step.y = 0;
    if (const float into = glm::dot(step, at.uphill); into > 0) {
        Vector3 along = from + step - at.uphill * into;
        const Floor there = FloorAt(along);
        if (there.height <= ceiling) return {along.x, std::max(to.y, there.height), along.z};
    }
    const Floor here = FloorAt(from);
    if (here.height <= ceiling) return {from.x, std::max(to.y, here.height), from.z};
    const Vector3 back = from - here.uphill * escape;
    return {back.x, ceiling, back.z};
}

}  // namespace

Ref<PlayerController> PlayerController::instance;

void PlayerController::Init() {
    instance = this;
    trans = transform();
    rb = GetComponent<Rigidbody>();
    linked_ojects.clear();
    linked_ojects.reserve(kRangeRoom);
    indicators = {{StatType::health, hp_indicator},
                  {StatType::energy, enrg_indicator},
                  {StatType::hunger, hunger_indicator},
                  {StatType::water, water_indicator}};
    stats = std::make_unique<PlayerStats>(
        StaticData::GetStatValue(StatType::health), StaticData::GetStatValue(StatType::energy),
        StaticData::GetStatValue(StatType::hunger), StaticData::GetStatValue(StatType::water));
    stats->OnValueChanged.Add(this, &PlayerController::UpdateIndicator);
    // The bars' fills start full in the scene; their numbers need the maxima of this run.
    for (auto& [type, bar] : indicators)
        if (bar) bar->ShowNumber(stats->GetCurrentValue(type));
    if (inter_serch) inter_serch->Init(this, &PlayerController::Interractable_Enter, &PlayerController::Interractable_Exit);
    StartCoroutine("cr_EnergyConsume");
    StartCoroutine("cr_HungerConsume");
    StartCoroutine("cr_WaterConsume");
    if (jump_button) jump_button->Init(jump_cd);
    if (attack_button) attack_button->Init(attack_cd);
    if (dash_button) dash_button->Init(dash_cd);
    if (MainConroller* level = MainConroller::Instance.get())
        if (BotController* spawner = level->spawn_controller.get())
            spawner->OnDeath.Add(this, &PlayerController::CorpseFound);
}

void PlayerController::Update() {
    if (!stats) return;
    joystic_value = {Input::GetAxis("Horizontal"), Input::GetAxis("Vertical")};
    Rotation();
}

void PlayerController::FixedUpdate() {
    if (!stats) return;
    Motion();
    if (jumping) {
        // Coming down on a slope, the ground holds the dolphin up, though never out of the water
        // by itself: the swim after the jump takes it off the ground.
        const Vector3 p = trans->position();
        const float floor = std::min(FloorAt(p).height, water_level);
        if (p.y < floor) trans->SetPosition({p.x, floor, p.z});
    }
}

void PlayerController::Rotation() {
    if (joystic_value.x != 0)
        trans->Rotate(Vector3{0, joystic_value.x * rotation_speed * Time::deltaTime, 0});
}

void PlayerController::Motion() {
    if (jumping) return;
    const float dt = Time::fixedDeltaTime;
    const float v = joystic_value.y;
    const float ratio = std::clamp(static_cast<float>(stats->GetCurrentValue(StatType::energy)) /
                                       static_cast<float>(stats->GetMaxValue(StatType::energy)),
                                   0.3f, 1.0f);
    const Vector3 pos = trans->position();
    motion_speed = 0;
    if (v > 0 && pos.y <= water_level) motion_speed = ratio * (v * base_speed * speed_multipler);
    if (v < 0) motion_speed = ratio * (v * back_speed);
    float climb = heigth_slider ? ratio * base_speed * heigth_slider->value() : 0.0f;
    if (climb > 0 && pos.y >= water_level) climb = 0;
    if (step_snd) step_snd->mute = motion_speed == 0;
    trans->SetPosition({pos.x, std::clamp(pos.y + climb * dt, kSeaFloorLimit, water_level), pos.z});
    trans->Translate(Vector3{0, 0, motion_speed * dt});
    trans->SetPosition(SwimAgainstGround(pos, trans->position(), water_level, base_speed * dt));
    if (anim) anim->SetFloat("Speed", std::clamp(motion_speed / base_speed, 0.3f, 2.0f));
}

void PlayerController::Jump() {
    const float height = position().y;
    if (height < water_level - kJumpDepth || height > water_level) {
        Hint(height > water_level ? kInTheAirHint : kTooDeepHint);
        return;
    }
    PlayClip(drink_snd);
    StartCoroutine("cr_Jump");
}

Routine PlayerController::cr_Jump() {
    (*stats)[StatType::energy] = (*stats)[StatType::energy] - jump_energy_price;
    jumping = true;
    float t = 0;
    const Vector3 start = trans->eulerAngles();
    const float length = jump_curves->Time();
    // The path is integrated over the jump's own time, not sampled once per frame, so that the
    // dolphin lands at the same place at any frame rate; the last frame stops at the jump's end.
    JumpPath path(*jump_curves, start);
    Vector3 reached{0, 0, 0};
    while (t < length) {
        co_await NextFrame();
        t += Time::deltaTime;
        const bool wasAbove = AboveWater();
        const Vector3 offset = path.Offset(t);
        trans->Translate(offset - reached, Space::World);
        reached = offset;
        trans->SetEulerAngles(start + jump_curves->GetRotation(t / length));
        if (wasAbove && !AboveWater()) PlaySplash();
    }
    trans->SetEulerAngles(start);
    // Out of the water the dolphin stays frozen (jumping stays set) until it dies.
    if (position().y > water_level)
        Invoke("Death", kStrandedDeathDelay);
    else
        jumping = false;
}

void PlayerController::Hint(const char* text) const {
    if (MainConroller* level = MainConroller::Instance.get(); level && level->popup) level->popup->Show(text);
}

void PlayerController::PlaySplash() const {
    PlayClip(splash_snd);
}

void PlayerController::PlayClip(const std::shared_ptr<AudioClip>& clip) {
    if (Sounder* sounder = Sounder::Instance.get(); sounder && clip) sounder->Play(clip->name(), 1);
}

void PlayerController::Dash() {
    (*stats)[StatType::energy] = (*stats)[StatType::energy] - dash_energy_price;
    StartCoroutine("cr_DashCD");
}

Routine PlayerController::cr_DashCD() {
    const float before = speed_multipler;
    speed_multipler = dash_multipler;
    co_await WaitForSeconds(dash_time);
    speed_multipler = before;
}

Routine PlayerController::cr_EnergyConsume() {
    float t = 0;
    while (true) {
        co_await NextFrame();
        t += Time::deltaTime;
        if (motion_speed == 0) {
            if (t > energy_refill_time) {
                stats->Incriment(StatType::energy);
                t = 0;
            }
        } else if (t > normal_energy_consume_time / (std::fabs(motion_speed) / base_speed)) {
            stats->Decriment(StatType::energy);
            t = 0;
        }
    }
}

Routine PlayerController::cr_HungerConsume() {
    // Made once: a later change of the field does not reach the running routine.
    const WaitForSeconds wait(hunger_consume_time);
    while (true) {
        co_await wait;
        if (stats->GetCurrentValue(StatType::hunger) != 0) {
            stats->Decriment(StatType::hunger);
            if (Indicator* bar = Bar(StatType::hunger)) bar->SetPanic(false);
        } else {
            stats->AddValue(StatType::health, -out_of_food_damage);
            if (Indicator* bar = Bar(StatType::hunger)) bar->SetPanic(true);
            FlashDamage();
        }
    }
}

Routine PlayerController::cr_WaterConsume() {
    const WaitForSeconds submerged(water_consume_time);
    const WaitForSeconds surfaced(kWaterRefillTime);
    while (true) {
        // Where the dolphin is when the wait begins decides the tick, even if it moves meanwhile.
        const bool surface = OnSurface();
        const bool low = stats->GetCurrentValue(StatType::water) < kLowWater;
        co_await (surface ? surfaced : submerged);
        if (Indicator* bar = Bar(StatType::water)) bar->SetPanic(low);
        if (low) FlashDamage();
        if (surface)
            stats->Incriment(StatType::water);
        else
            stats->Decriment(StatType::water);
        if (stats->GetCurrentValue(StatType::water) == 0) Death();
    }
}

void PlayerController::UpdateIndicator(StatType type, int32_t val) {
    if (Indicator* bar = Bar(type)) {
        bar->SetValue(static_cast<float>(val) / static_cast<float>(stats->GetMaxValue(type)));
        bar->ShowNumber(val);
    }
}

void PlayerController::StatIncreased(StatType s_type) {
    const int32_t max = StaticData::GetStatValue(s_type);
    stats->SetMaxValue(s_type, max);
    (*stats)[s_type] = max;
}

void PlayerController::TakeDamege(int32_t dmg, NPCBehaviour* sender) {
    (*stats)[StatType::health] = (*stats)[StatType::health] - dmg;
    if (stats->GetCurrentValue(StatType::health) <= 0) Death();
    FlashDamage();
    if (sender) OnAttackEnemy(sender);
}

void PlayerController::Death() {
    if (step_snd) step_snd->mute = true;
    if (MainConroller* level = MainConroller::Instance.get()) {
        if (level->lose_screen) level->lose_screen->SetActive(true);
        level->Pause();
    }
    if (KoAdsManager* ads = KoAdsManager::Instance.get()) ads->ShowInterstitial();
}

// ---- interactions ------------------------------------------------------------------------------

bool PlayerController::InRange(const IInterractable* x) const {
    return std::any_of(linked_ojects.begin(), linked_ojects.end(),
                       [x](const Ref<IInterractable>& entry) { return entry.get() == x; });
}

size_t PlayerController::CountInRange(InterractableType kind) const {
    return static_cast<size_t>(std::count_if(linked_ojects.begin(), linked_ojects.end(), [kind](const auto& entry) {
        const IInterractable* x = entry.get();
        return x && x->interractale_type() == kind;
    }));
}

void PlayerController::SetButtonShown(const Ref<Image>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}

void PlayerController::Interractable_Enter(IInterractable* interractable) {
    if (!InRange(interractable)) linked_ojects.emplace_back(interractable);
    switch (interractable->interractale_type()) {
        case InterractableType::Food:
            EatableFound(interractable);
            break;
        case InterractableType::Ally:
            if (auto* found = dynamic_cast<Ally*>(interractable)) AllyFound(found);
            break;
        case InterractableType::Enemy:
            break;
    }
}

void PlayerController::Interractable_Exit(IInterractable* interractable) {
    std::erase_if(linked_ojects, [interractable](const Ref<IInterractable>& entry) {
        return entry.get() == interractable || !entry;
    });
    // The kind it has now: a creature that came as an enemy and died leaves as food.
    const InterractableType kind = interractable->interractale_type();
    if (kind == InterractableType::Food && CountInRange(InterractableType::Food) == 0)
        SetButtonShown(btn_eat_image, false);
    if (kind == InterractableType::Ally && CountInRange(InterractableType::Ally) == 0)
        SetButtonShown(btn_ally_image, false);
}

void PlayerController::EatableFound(IInterractable* sender) {
    if (!InRange(sender)) return;
    const auto* food = dynamic_cast<const Food*>(sender);
    if (!food || !food->enable_to_eat) return;
    if (btn_eat_image) {
        const bool water = food->TypeOfFood() == FoodType::WaterSingle || food->TypeOfFood() == FoodType::WaterEndless;
        btn_eat_image->sprite = water ? drink_spr : eat_spr;
    }
    SetButtonShown(btn_eat_image, true);
}

void PlayerController::CorpseFound(NPCBehaviour* creature) {
    // The corpse is already edible; the button shows only if it is still in range.
    if (creature && creature->eatable_corpse) EatableFound(creature);
}

void PlayerController::Eat() {
    // The first food in range and how many there were before eating: the button's fate after
    // the meal follows that count, even when the meal took the food away.
    Food* item = nullptr;
    size_t foods = 0;
    for (const Ref<IInterractable>& entry : linked_ojects) {
        IInterractable* x = entry.get();
        if (!x || x->interractale_type() != InterractableType::Food) continue;
        if (foods++ == 0) item = dynamic_cast<Food*>(x);
    }
    if (foods == 0) return;
    if (item) {
        // Held by handle: eating may hand the object back to its pool, or end it.
        const Ref<Food> meal = item;
        for (const StatValuePair& pair : item->values)
            stats->AddValue(pair.type, pair.value);
        switch (item->TypeOfFood()) {
            case FoodType::WaterSingle:
            case FoodType::WaterEndless:
                PlayClip(drink_snd);
                break;
            case FoodType::FoodSingle:
                item->Eated();
                std::erase_if(linked_ojects, [&meal](const Ref<IInterractable>& entry) {
                    return !entry || entry.get() == meal.get();
                });
                PlayClip(eat_snd);
                break;
            case FoodType::FoodEndless:
                PlayClip(eat_snd);
                break;
        }
    }
    SetButtonShown(btn_eat_image, foods > 1);
}

void PlayerController::Attack() {
    IInterractable* latest = nullptr;
    for (const Ref<IInterractable>& entry : linked_ojects)
        if (IInterractable* x = entry.get(); x && x->interractale_type() == InterractableType::Enemy) latest = x;
    PlayClip(attack_snd);
    auto* target = dynamic_cast<NPCBehaviour*>(latest);
    if (!target) return;
    int32_t bite = damage;
    if (StaticData::PlayerLevel >= kCriticalLevel && Random::value() < kCriticalChance) bite *= kCriticalFactor;
    target->TakeDamage(bite);
    OnAttackEnemy(target);
}

// ---- taming and breeding ----------------------------------------------------------------------

void PlayerController::AllyFound(Ally* ally) {
    const StaticData::AllyInfo& info = StaticData::ally_info;
    if (ally->ally) {
        if (ally->child_flag) return;
        if (info.child_count >= info.ChildCapacity()) {
            AllyLevelMessage(kChildLevelMessage, info.NextChildLevel());
            return;
        }
        if (btn_ally_image) btn_ally_image->sprite = baby_spr;
    } else {
        if (info.ally_count >= info.AllyCapacity()) {
            AllyLevelMessage(kAllyLevelMessage, info.NextAllyLevel());
            return;
        }
        if (btn_ally_image) btn_ally_image->sprite = ally_spr;
    }
    SetButtonShown(btn_ally_image, true);
}

void PlayerController::AllyLevelMessage(const char* text, int32_t level) {
    // Past the last threshold no level unlocks another one: there is nothing to tell.
    if (level == 0 || !ally_info_popup_enable) return;
    Hint(fmt::format(fmt::runtime(text), level).c_str());
    StartCoroutine("cr_AllyPopupInfoTimer");
}

Routine PlayerController::cr_AllyPopupInfoTimer() {
    ally_info_popup_enable = false;
    co_await WaitForSeconds(ally_info_popup_delay);
    ally_info_popup_enable = true;
}

void PlayerController::AddAlly() {
    Ally* first = nullptr;
    for (const Ref<IInterractable>& entry : linked_ojects)
        if (IInterractable* x = entry.get(); x && x->interractale_type() == InterractableType::Ally) {
            first = dynamic_cast<Ally*>(x);
            break;
        }
    StaticData::AllyInfo& info = StaticData::ally_info;
    if (first && first->ally) {
        if (MakeBaby(first)) info.SetChildCount(info.ChildCount() + 1);
    } else if (first) {
        first->AddToHerd();
        info.SetAllyCount(info.AllyCount() + 1);
    }
    SetButtonShown(btn_ally_image, false);
}

Ally* PlayerController::MakeBaby(Ally* ally) {
    const GameObject* templ = ally->baby_template.get();
    if (!templ || !templ->GetComponent<Ally>()) return nullptr;
    ally->child_flag = true;
    GameObject* baby = Instantiate(*templ);
    Transform* at = baby->transform();
    at->SetPosition(position() + kBabyOffset);
    at->SetParent(ally->transform()->parent(), true);
    at->localScale *= kBabyScale;
    baby->name = "Child";
    Ally* child = baby->GetComponent<Ally>();
    child->AddToHerd();
    child->child_flag = true;
    return child;
}

Indicator* PlayerController::Bar(StatType type) const {
    auto it = indicators.find(type);
    return it == indicators.end() ? nullptr : it->second.get();
}

void PlayerController::FlashDamage() const {
    if (DamagePopup* flash = damage_popup.get()) flash->Show();
}

void PlayerController::Bind(TypeBuilder<PlayerController>& t) {
    t.base<Behaviour>()
        .instance(&PlayerController::instance)
        .field("base_speed", &PlayerController::base_speed)
        .field("back_speed", &PlayerController::back_speed)
        .field("rotation_speed", &PlayerController::rotation_speed)
        .field("water_level", &PlayerController::water_level)
        .field("normal_energy_consume_time", &PlayerController::normal_energy_consume_time)
        .field("energy_refill_time", &PlayerController::energy_refill_time)
        .field("hunger_consume_time", &PlayerController::hunger_consume_time)
        .field("water_consume_time", &PlayerController::water_consume_time)
        .field("out_of_food_damage", &PlayerController::out_of_food_damage)
        .field("damage", &PlayerController::damage)
        .field("jump_curves", &PlayerController::jump_curves)
        .field("inter_serch", &PlayerController::inter_serch)
        .field("camera", &PlayerController::camera)
        .field("anim", &PlayerController::anim)
        .field("damage_popup", &PlayerController::damage_popup)
        .field("btn_eat_image", &PlayerController::btn_eat_image)
        .field("btn_ally_image", &PlayerController::btn_ally_image)
        .field("hp_indicator", &PlayerController::hp_indicator)
        .field("enrg_indicator", &PlayerController::enrg_indicator)
        .field("hunger_indicator", &PlayerController::hunger_indicator)
        .field("water_indicator", &PlayerController::water_indicator)
        .field("jump_button", &PlayerController::jump_button)
        .field("attack_button", &PlayerController::attack_button)
        .field("dash_button", &PlayerController::dash_button)
        .field("drink_spr", &PlayerController::drink_spr)
        .field("eat_spr", &PlayerController::eat_spr)
        .field("ally_spr", &PlayerController::ally_spr)
        .field("baby_spr", &PlayerController::baby_spr)
        .field("heigth_slider", &PlayerController::heigth_slider)
        .field("ally_info_popup_delay", &PlayerController::ally_info_popup_delay)
        .field("jump_cd", &PlayerController::jump_cd)
        .field("attack_cd", &PlayerController::attack_cd)
        .field("dash_cd", &PlayerController::dash_cd)
        .field("dash_time", &PlayerController::dash_time)
        .field("dash_multipler", &PlayerController::dash_multipler)
        .field("jump_energy_price", &PlayerController::jump_energy_price)
        .field("dash_energy_price", &PlayerController::dash_energy_price)
        .field("step_snd", &PlayerController::step_snd)
        .field("attack_snd", &PlayerController::attack_snd)
        .field("eat_snd", &PlayerController::eat_snd)
        .field("drink_snd", &PlayerController::drink_snd)
        .field("splash_snd", &PlayerController::splash_snd)
        .field("joystic_value", &PlayerController::joystic_value)
        .field("motion_speed", &PlayerController::motion_speed)
        .field("jumping", &PlayerController::jumping)
        .field("speed_multipler", &PlayerController::speed_multipler)
        .field("ally_info_popup_enable", &PlayerController::ally_info_popup_enable)
        .getter("AboveWater", &PlayerController::AboveWater)
        .getter("OnSurface", &PlayerController::OnSurface)
        .method("Init", &PlayerController::Init)
        .method("Jump", &PlayerController::Jump)
        .method("Dash", &PlayerController::Dash)
        .method("Eat", &PlayerController::Eat)
        .method("Attack", &PlayerController::Attack)
        .method("AddAlly", &PlayerController::AddAlly)
        .method("StatIncreased", &PlayerController::StatIncreased)
        .method("Death", &PlayerController::Death)
        .routine("cr_Jump", &PlayerController::cr_Jump)
        .routine("cr_DashCD", &PlayerController::cr_DashCD)
        .routine("cr_EnergyConsume", &PlayerController::cr_EnergyConsume)
        .routine("cr_HungerConsume", &PlayerController::cr_HungerConsume)
        .routine("cr_WaterConsume", &PlayerController::cr_WaterConsume)
        .routine("cr_AllyPopupInfoTimer", &PlayerController::cr_AllyPopupInfoTimer);
}

}  // namespace bf
