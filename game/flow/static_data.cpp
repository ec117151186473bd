#include "game/flow/static_data.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/storage/settings_store.h"

namespace bf {

namespace {

constexpr const char* kGoldCurrent = "GoldCurrent";
constexpr const char* kGoldTotal = "GoldTotal";
constexpr const char* kPlayerLevel = "PlayerLevel";
constexpr const char* kHigestLevel = "HigestLevel";
constexpr const char* kTutorialCompleted = "TutorialCompleted";
constexpr const char* kChildCount = "ChildCount";
constexpr const char* kAllyCount = "AllyCount";
constexpr const char* kHealthLevel = "HealthLevel";
constexpr const char* kEnergyLevel = "EnergyLevel";
constexpr const char* kHungerLevel = "HungerLevel";
constexpr const char* kWaterLevel = "WaterLevel";

constexpr int32_t kUpgradePrices[] = {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};

// Stat levels run from 1 to the length of the price table; 0 is what a store without the key gives.
constexpr int32_t kMaxStatLevel = static_cast<int32_t>(std::size(kUpgradePrices));

// A sum that stops at the ends of the 32-bit range instead of wrapping; says which field it clipped.
int32_t SaturatingAdd(int32_t value, int32_t add, const char* field) {
    const int64_t sum = int64_t{value} + add;
    const int64_t clipped = std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX);
    if (clipped != sum) {
        Log::Warningf("saved progress: {} {} + {} passes the 32-bit limit; it stays at {}", field, value, add,
                      clipped);
    }
    return static_cast<int32_t>(clipped);
}

// A stored stat level outside what the game can reach (a damaged or edited store) is brought to the
// nearest level the game knows, so the maxima and prices built from it stay in range.
int32_t StatLevelFromStore(const SettingsStore& store, const char* key) {
    const int32_t stored = store.GetInt(key);
    const int32_t level = std::clamp(stored, 0, kMaxStatLevel);
    if (level != stored) {
        Log::Warningf("saved progress: stored {} {} is outside 0 to {}; using {}", key, stored, kMaxStatLevel,
                      level);
    }
    return level;
}

// The index of the first threshold above `level`: how many thresholds it has reached.
int32_t ThresholdsReached(const std::vector<int32_t>& thresholds, int32_t level) {
    auto it = std::find_if(thresholds.begin(), thresholds.end(), [level](int32_t t) { return t > level; });
    return static_cast<int32_t>(it - thresholds.begin());
}

int32_t NextThreshold(const std::vector<int32_t>& thresholds, int32_t capacity) {
    return capacity < static_cast<int32_t>(thresholds.size()) ? thresholds[capacity] : 0;
}

int32_t StatLevel(StatType type, const char* caller) {
    auto it = StaticData::StatLevels.find(type);
    if (it == StaticData::StatLevels.end())
        throw std::logic_error(std::string("StaticData::") + caller + "(" + StatTypeName(type) +
                               ") before StaticData::Init()");
    return it->second;
}

// What Save writes for a stat with no level yet: 0, as a store without the key would read.
int32_t LevelToStore(StatType type) {
    auto it = StaticData::StatLevels.find(type);
    return it == StaticData::StatLevels.end() ? 0 : it->second;
}

}  // namespace

std::map<StatType, int32_t> StaticData::StatLevels;
std::map<StatType, std::vector<int32_t>> StaticData::StatUpgradePrices;
int32_t StaticData::GoldTotal = 0;
int32_t StaticData::GoldCurrent = 1000;
int32_t StaticData::PlayerLevel = 1;
int32_t StaticData::MissionLevel = 1;
int32_t StaticData::HigestLevel = 1;
bool StaticData::TutorialCompleted = false;
std::map<std::string, std::shared_ptr<AudioClip>> StaticData::Audio;
StaticData::AllyInfo StaticData::ally_info;
bool StaticData::loaded = false;
Event<> StaticData::OnGoldAdded;

void StaticData::AllyInfo::Init(int32_t allies, int32_t children) {
    ally_count = allies;
    child_count = children;
}

void StaticData::AllyInfo::SetAllyCount(int32_t value) {
    ally_count = value;
    StaticData::Save();
}

void StaticData::AllyInfo::SetChildCount(int32_t value) {
    child_count = value;
    StaticData::Save();
}

int32_t StaticData::AllyInfo::AllyCapacity() const {
    return ThresholdsReached(levels_to_ally, StaticData::PlayerLevel);
}

int32_t StaticData::AllyInfo::ChildCapacity() const {
    return ThresholdsReached(levels_to_child, StaticData::PlayerLevel);
}

int32_t StaticData::AllyInfo::NextAllyLevel() const {
    return NextThreshold(levels_to_ally, AllyCapacity());
}

int32_t StaticData::AllyInfo::NextChildLevel() const {
    return NextThreshold(levels_to_child, ChildCapacity());
}

void StaticData::AllyInfo::Bind(TypeBuilder<AllyInfo>& t) {
    t.field("ally_count", &AllyInfo::ally_count)
        .field("child_count", &AllyInfo::child_count)
        .field("levels_to_ally", &AllyInfo::levels_to_ally)
        .field("levels_to_child", &AllyInfo::levels_to_child);
}

void StaticData::Init() {
    if (loaded) return;
    ally_info = AllyInfo();
    StatLevels.clear();
    StatUpgradePrices.clear();
    for (StatType type : kAllStatTypes) {
        StatLevels[type] = 1;
        StatUpgradePrices[type] = std::vector<int32_t>(std::begin(kUpgradePrices), std::end(kUpgradePrices));
    }
    InitAudio();
    Load();
    loaded = true;
}

void StaticData::InitAudio() {
    Audio = bf::Audio::LoadAll("sound");
}

void StaticData::Load() {
    const SettingsStore& store = *SettingsStore::Current();
    if (!store.HasKey(kGoldCurrent)) {
        LoadDefault();
        return;
    }
    GoldCurrent = store.GetInt(kGoldCurrent);
    GoldTotal = store.GetInt(kGoldTotal);
    PlayerLevel = store.GetInt(kPlayerLevel);
    HigestLevel = store.GetInt(kHigestLevel);
    TutorialCompleted = store.GetInt(kTutorialCompleted) == 1;
    ally_info.ally_count = store.GetInt(kAllyCount);
    ally_info.child_count = store.GetInt(kChildCount);
    StatLevels[StatType::health] = StatLevelFromStore(store, kHealthLevel);
    StatLevels[StatType::energy] = StatLevelFromStore(store, kEnergyLevel);
    StatLevels[StatType::hunger] = StatLevelFromStore(store, kHungerLevel);
    StatLevels[StatType::water] = StatLevelFromStore(store, kWaterLevel);
}

void StaticData::LoadDefault() {
    GoldCurrent = 0;
    GoldTotal = 0;
    PlayerLevel = 1;
    HigestLevel = 1;
    TutorialCompleted = false;
    for (StatType type : kAllStatTypes)
        StatLevels[type] = 1;
    Save();
}

void StaticData::Save() {
    // Kept from save to save: the save at every kill takes no heap memory once made once.
    static SettingsStore::Batch batch;
    batch.Clear();
    batch.SetInt(kGoldCurrent, GoldCurrent);
    batch.SetInt(kGoldTotal, GoldTotal);
    batch.SetInt(kPlayerLevel, PlayerLevel);
    batch.SetInt(kHigestLevel, HigestLevel);
    batch.SetInt(kTutorialCompleted, TutorialCompleted ? 1 : 0);
    batch.SetInt(kChildCount, ally_info.child_count);
    batch.SetInt(kAllyCount, ally_info.ally_count);
    batch.SetInt(kHealthLevel, LevelToStore(StatType::health));
    batch.SetInt(kEnergyLevel, LevelToStore(StatType::energy));
    batch.SetInt(kHungerLevel, LevelToStore(StatType::hunger));
    batch.SetInt(kWaterLevel, LevelToStore(StatType::water));
    SettingsStore::Current()->Commit(batch);
}

void StaticData::AddGold(int32_t value) {
    GoldTotal = SaturatingAdd(GoldTotal, value, kGoldTotal);
    GoldCurrent = SaturatingAdd(GoldCurrent, value, kGoldCurrent);
    // Only levels 1 to 29 have a threshold; at the last level (or a level a damaged store left
    // outside the table) the gold still counts and is saved, but no level is gained.
    int32_t index = PlayerLevel - 1;
    if (index >= 0 && index < static_cast<int32_t>(GoldToLevel.size())) {
        int32_t threshold = GoldToLevel[index];
        if (GoldTotal > threshold) {
            GoldTotal -= threshold;
            PlayerLevel += 1;
        }
    }
    Save();
    OnGoldAdded();
}

int32_t StaticData::GetStatValue(StatType type) {
    // Wide, and kept in range: a level set outside 0..10 in memory must not overflow the maximum.
    const int64_t value = 80 + 20 * int64_t{StatLevel(type, "GetStatValue")};
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t StaticData::GetUpgradePrice(StatType type) {
    int32_t level = StatLevel(type, "GetUpgradePrice");
    auto it = StatUpgradePrices.find(type);
    if (it == StatUpgradePrices.end() || it->second.empty())
        throw std::logic_error(std::string("StaticData has no upgrade prices for ") + StatTypeName(type));
    const std::vector<int32_t>& prices = it->second;
    // A level outside the table (0 from a store that lacks the key) takes the nearest price
    // instead of reading past the table.
    int32_t index = std::clamp(level - 1, 0, static_cast<int32_t>(prices.size()) - 1);
    return prices[index];
}

void StaticData::ResetForTests() {
    StatLevels.clear();
    StatUpgradePrices.clear();
    GoldTotal = 0;
    GoldCurrent = 1000;
    PlayerLevel = 1;
    MissionLevel = 1;
    HigestLevel = 1;
    TutorialCompleted = false;
    Audio.clear();
    ally_info = AllyInfo();
    loaded = false;
}

}  // namespace bf
