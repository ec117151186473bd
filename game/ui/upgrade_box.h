// The stat-upgrade panel: one row per stat with its level as a bar out of 10, the price of the next
// level and a buy button, the player's gold and the critical-bite icon. Buying spends gold, raises
// the level, gives the dolphin the new maximum at once and saves.
#pragma once
#include <cstdint>
#include <map>

#include "game/player/stat_type.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class UpgradeItem : public Behaviour {
public:
    Ref<Slider> slider;
    Ref<Text> price_label;
    Ref<GameObject> button;

    // `percentage` the level over 10; the buy button hides at exactly 1 (the last level).
    void SetValue(float percentage, int32_t price);

    static void Bind(TypeBuilder<UpgradeItem>& t);
};

class UpgradeBox : public Behaviour {
public:
    Ref<UpgradeItem> health;
    Ref<UpgradeItem> energy;
    Ref<UpgradeItem> hunger;
    Ref<UpgradeItem> water;
    Ref<Text> gold;
    Ref<Image> crit;
    Sprite crit_locked;
    Sprite crit_unlocked;
    std::map<StatType, Ref<UpgradeItem>> items;

    static constexpr int32_t kMaxStatLevel = 10;
    // Critical bites come from this player level on.
    static constexpr int32_t kCritLevel = 21;

    void Awake() override { Init(); }
    // Builds the rows, listens for earned gold and shows the panel.
    void Init();
    void Show();
    // The rows, the gold and the icon as the progress has them now; the panel's switch stays.
    void Refresh();
    // Buys one level of stat number `s_type` when the gold suffices; a stat at the last level
    // stays as it is, since the price table ends there.
    void IncreaseStat(int32_t s_type);

    static void Bind(TypeBuilder<UpgradeBox>& t);

private:
    // Gold earned while the panel is up (a mission's reward on the win screen) shows at once.
    void OnGoldAdded();
};

}  // namespace bf
