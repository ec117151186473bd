// The player's progress for the whole run of the process (gold, player level, unlocked missions,
// tutorial state, stat levels, companions) and the tables that turn it into game values. The first
// Init() of the process loads it from the settings store; Save() writes it back. Every scene reads
// and writes the fields directly, so they are plain statics.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/player/stat_type.h"
#include "platform/core/event.h"
#include "platform/core/registry.h"

namespace bf {

class AudioClip;

class StaticData {
public:
    // How many companions and babies the player has, and the player levels that unlock them.
    class AllyInfo {
    public:
        int32_t ally_count = 0;
        int32_t child_count = 0;
        std::vector<int32_t> levels_to_ally{5, 15, 25, 35};
        std::vector<int32_t> levels_to_child{10, 20, 30};

        // Sets both counts without saving.
        void Init(int32_t ally_count, int32_t child_count);

        int32_t AllyCount() const { return ally_count; }
        // Stores the count, then saves the whole progress.
        void SetAllyCount(int32_t value);
        int32_t ChildCount() const { return child_count; }
        void SetChildCount(int32_t value);

        // Thresholds already reached by the current PlayerLevel; a threshold equal to the level
        // counts as reached. The length of the table once every threshold is reached.
        int32_t AllyCapacity() const;
        int32_t ChildCapacity() const;
        bool AllyAllowed() const { return ally_count < AllyCapacity(); }
        bool ChildAllowed() const { return child_count < ChildCapacity(); }
        // The player level that unlocks the next one; 0 once there is no further level.
        int32_t NextAllyLevel() const;
        int32_t NextChildLevel() const;

        static void Bind(TypeBuilder<AllyInfo>& t);
    };

    // Upgrade level of each stat, 1 to 10. Empty until Init().
    static std::map<StatType, int32_t> StatLevels;
    // Price of raising a stat from level L is entry L - 1. Empty until Init().
    static std::map<StatType, std::vector<int32_t>> StatUpgradePrices;
    // Gold toward the next player level: lowered by each level-up, never by spending.
    static int32_t GoldTotal;
    // Spendable gold.
    static int32_t GoldCurrent;
    static int32_t PlayerLevel;
    // The mission the level scene runs; never stored.
    static int32_t MissionLevel;
    // Highest unlocked mission.
    static int32_t HigestLevel;
    static bool TutorialCompleted;
    // Every clip of the "sound" folder by its file name without extension. Empty until Init().
    static std::map<std::string, std::shared_ptr<AudioClip>> Audio;
    // A fresh one on every loading Init(); counts 0 before.
    static AllyInfo ally_info;
    static bool loaded;
    // Entry i is the gold needed to leave player level i + 1; level 30 has no entry and is the last.
    static constexpr std::array<int32_t, 29> GoldToLevel{
        100,  130,  156,  187,  225,  270,  323,  388,  466,  559,   671,   805,   966,   1159, 1391,
        1669, 2003, 2403, 2884, 3461, 4153, 4984, 7177, 8612, 10335, 12402, 14882, 17858, 21430};

    // Loads once per process; later calls keep what is in memory.
    static void Init();
    // From the store, or the first-start values when it holds no "GoldCurrent". A stored stat level
    // outside 0 to 10 is brought to the nearer end, with a warning naming the key.
    static void Load();
    // The first-start values, saved at once.
    static void LoadDefault();
    // All eleven progress keys in one batch, so a crash never leaves half a save.
    static void Save();
    // Earned gold: spendable and toward the next level; at most one level per call; saves. A sum past
    // the 32-bit range stays at its end (with a warning) instead of wrapping.
    static void AddGold(int32_t value);
    // Raised after AddGold saved. A mission's reward is added while its win screen is already up
    // (the level is paused then and nothing else redraws), so a panel showing the gold on that
    // screen listens here to show what the player now has.
    static Event<> OnGoldAdded;
    // 80 + 20 x the stat's level, kept within the 32-bit range whatever the level.
    static int32_t GetStatValue(StatType type);
    // The price of the stat's next level.
    static int32_t GetUpgradePrice(StatType type);

    // Tests: back to the values the class has before any Init() of the process (GoldCurrent
    // 1000, levels 1, nothing loaded, empty tables and clips, counts 0).
    static void ResetForTests();

private:
    static void InitAudio();
};

}  // namespace bf
