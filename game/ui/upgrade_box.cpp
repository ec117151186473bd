/*
 * Draws the progress held in StaticData and spends gold on it. Init has to run first, because
 * Refresh finds the rows through the items map that Init fills. A purchase runs through
 * IncreaseStat, which changes StaticData, tells the player, saves and redraws through Show; gold
 * earned elsewhere arrives as the OnGoldAdded event.
 */
#include "game/ui/upgrade_box.h"

#include <string>

#include "game/flow/static_data.h"
#include "game/player/player_controller.h"

namespace bf {

// ---- UpgradeItem -------------------------------------------------------------------------------

void UpgradeItem::SetValue(float percentage, int32_t price) {
    // The exact comparison works because level 10 gives 10 / 10, which is exactly 1 in floating
    // point, while 9 / 10 is not.
    if (button) button->SetActive(percentage != 1.0f);
    if (slider) slider->SetValue(percentage);
    if (price_label) price_label->SetText(std::to_string(price));
}

void UpgradeItem::Bind(TypeBuilder<UpgradeItem>& t) {
    t.base<Behaviour>()
        .field("slider", &UpgradeItem::slider)
        .field("price_label", &UpgradeItem::price_label)
        .field("button", &UpgradeItem::button);
}

// ---- UpgradeBox --------------------------------------------------------------------------------

void UpgradeBox::Init() {
    items.clear();
    items[StatType::health] = health;
    items[StatType::energy] = energy;
    items[StatType::hunger] = hunger;
    items[StatType::water] = water;
    // Removing before adding keeps a repeated Init from subscribing twice.
    StaticData::OnGoldAdded.Remove(this, &UpgradeBox::OnGoldAdded);
    StaticData::OnGoldAdded.Add(this, &UpgradeBox::OnGoldAdded);
    Show();
}

void UpgradeBox::Show() {
    gameObject()->SetActive(true);
    Refresh();
}

void UpgradeBox::OnGoldAdded() {
    // A hidden panel can skip this, since Show refreshes it on opening.
    if (gameObject()->activeInHierarchy()) Refresh();
}

void UpgradeBox::Refresh() {
    if (gold) gold->SetText(std::to_string(StaticData::GoldCurrent));
    for (StatType s : kAllStatTypes) {
        auto it = items.find(s);
        if (it == items.end() || !it->second) continue;
        const float level = static_cast<float>(StaticData::StatLevels[s]);
        it->second->SetValue(level / static_cast<float>(kMaxStatLevel), StaticData::GetUpgradePrice(s));
    }
    if (crit) crit->sprite = StaticData::PlayerLevel >= kCritLevel ? crit_unlocked : crit_locked;
}

void UpgradeBox::IncreaseStat(int32_t s_type) {
    // Numbers outside the range up to water are dropped before the cast, so they never index
    // StatLevels.
    if (s_type < 0 || s_type > static_cast<int32_t>(StatType::water)) return;
    const StatType s = static_cast<StatType>(s_type);
    if (StaticData::StatLevels[s] >= kMaxStatLevel) return;
    // Read before the level rises, while it is still the price the row displayed.
    const int32_t price = StaticData::GetUpgradePrice(s);
    if (StaticData::GoldCurrent < price) return;
    StaticData::GoldCurrent -= price;
    StaticData::StatLevels[s] += 1;
    // Comes after the level is raised, so StatLevels already holds the new value when the player
    // is told. Without a player the purchase still counts.
    if (PlayerController* player = PlayerController::Instance()) player->StatIncreased(s);
    // Saved once both gold and level have changed, so the two stay in step.
    StaticData::Save();
    Show();
}

void UpgradeBox::Bind(TypeBuilder<UpgradeBox>& t) {
    t.base<Behaviour>()
        .field("health", &UpgradeBox::health)
        .field("energy", &UpgradeBox::energy)
        .field("hunger", &UpgradeBox::hunger)
        .field("water", &UpgradeBox::water)
        .field("gold", &UpgradeBox::gold)
        .field("crit", &UpgradeBox::crit)
        .field("crit_locked", &UpgradeBox::crit_locked)
        .field("crit_unlocked", &UpgradeBox::crit_unlocked)
        .method("Show", &UpgradeBox::Show)
        .method("IncreaseStat", &UpgradeBox::IncreaseStat);
}

}  // namespace bf
