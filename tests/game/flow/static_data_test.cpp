/*
 * Checks the game's static progress: its values before and after loading, what is written to the
 * settings store, how gold raises the level, and the stat, price and companion tables that follow
 * from the levels. The data lives in static members, so the fixture resets them around each test
 * and gives each one an empty store on disk and an asset folder of its own. Init fills memory
 * once. It loads the stored values if the gold key exists and otherwise writes the defaults, and a
 * later Init does nothing until the state is reset. Many tests therefore store GoldCurrent first,
 * and some reopen the store to see what reached the disk.
 */
#include "game/flow/static_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/storage/settings_store.h"
#include "tests/game/support/trace_capture.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

// The order matters twice: the save test expects the writes in this order, and the load test pairs
// its values with the keys by position. ChildCount comes before AllyCount.
const std::vector<std::string> kProgressKeys = {
    "GoldCurrent", "GoldTotal",   "PlayerLevel", "HigestLevel", "TutorialCompleted", "ChildCount",
    "AllyCount",   "HealthLevel", "EnergyLevel", "HungerLevel", "WaterLevel"};

// A tiny mono 16-bit PCM file.
void WriteWav(const fs::path& file, int frames) {
    // The bytes go out as they lie in memory, while a WAV file wants the low byte first, so this
    // suits little-endian machines.
    auto put32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    // One channel of 16 bits takes two bytes a frame, so 800 frames make 1600 bytes and last 0.1 s
    // at this rate.
    const uint32_t rate = 8000, bytes = static_cast<uint32_t>(frames) * 2;
    std::ofstream o(file, std::ios::binary);
    o.write("RIFF", 4);
    // The size field counts what follows it: 36 bytes of headers plus the samples.
    put32(o, 36 + bytes);
    // Two tags written in one go; the space belongs to the second, since a chunk name has four
    // characters.
    o.write("WAVEfmt ", 8);
    // The length of the format block: the six fields that follow add up to 16 bytes.
    put32(o, 16);
    // Format 1 is plain uncompressed PCM; the next 1 is the number of channels.
    put16(o, 1);
    put16(o, 1);
    put32(o, rate);
    // Bytes per second, then bytes per frame, then bits per sample. The three must agree with the
    // rate and the channel count.
    put32(o, rate * 2);
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, bytes);
    // A rising ramp of samples. It wraps past the 16-bit range in longer files, which does no harm
    // because just the name and the length are checked.
    for (int i = 0; i < frames; ++i)
        put16(o, static_cast<uint16_t>(i * 100));
}

class StaticDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named after the running test keeps the stores of different tests apart.
        dir_ = test::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        store_ = SettingsStore::Open(dir_ / "data");
        // A fatal failure in SetUp skips the test body, so no test runs on a store that failed to
        // open.
        ASSERT_NE(store_, nullptr);
        SettingsStore::SetCurrent(store_.get());
        // The asset roots are shared by the whole process, so they are remembered here and put
        // back in TearDown.
        savedRoots_ = Assets::Roots();
        fs::create_directories(dir_ / "assets" / "sound");
        // Init loads the sound folder. Pointing it at an empty one means that it finds just the
        // clips a test writes itself.
        Assets::SetRoots({dir_ / "assets"});
        Audio::Reset();
        // Static members keep their values from one test to the next, so they are returned to
        // their starting values before the body runs.
        StaticData::ResetForTests();
    }
    void TearDown() override {
        StaticData::ResetForTests();
        Audio::Reset();
        Assets::SetRoots(savedRoots_);
        // The store member is destroyed after this, so the current pointer has to be cleared
        // first.
        SettingsStore::SetCurrent(nullptr);
    }
    // Closes the store and opens its file again, so that what is read back is what reached the disk.
    SettingsStore& Reopened() {
        // First the pointer is cleared, then the store is closed, and only then is the file opened
        // again, so that nothing is left in the old object's memory. References from an earlier
        // call are invalid afterwards.
        SettingsStore::SetCurrent(nullptr);
        store_.reset();
        store_ = SettingsStore::Open(dir_ / "data");
        SettingsStore::SetCurrent(store_.get());
        return *store_;
    }
    // Sets the members directly, so unlike the count setters it saves nothing.
    static void SetLevels(int32_t player, int32_t allies = 0, int32_t children = 0) {
        StaticData::PlayerLevel = player;
        StaticData::ally_info.ally_count = allies;
        StaticData::ally_info.child_count = children;
    }

    fs::path dir_;
    std::unique_ptr<SettingsStore> store_;
    std::vector<fs::path> savedRoots_;
};

TEST_F(StaticDataTest, ValuesBeforeAnyInit) {
    // This is the value before loading; a first start replaces it with 0.
    EXPECT_EQ(StaticData::GoldCurrent, 1000);
    EXPECT_EQ(StaticData::GoldTotal, 0);
    EXPECT_EQ(StaticData::PlayerLevel, 1);
    EXPECT_EQ(StaticData::MissionLevel, 1);
    EXPECT_EQ(StaticData::HigestLevel, 1);
    EXPECT_FALSE(StaticData::TutorialCompleted);
    EXPECT_FALSE(StaticData::loaded);
    EXPECT_TRUE(StaticData::StatLevels.empty());
    EXPECT_TRUE(StaticData::StatUpgradePrices.empty());
    EXPECT_TRUE(StaticData::Audio.empty());
    EXPECT_EQ(StaticData::ally_info.ally_count, 0);
    EXPECT_EQ(StaticData::ally_info.child_count, 0);
    // The stat tables are filled by Init, so asking for a stat before it throws instead of
    // returning a made-up number.
    EXPECT_THROW(StaticData::GetStatValue(StatType::health), std::logic_error);
    EXPECT_THROW(StaticData::GetUpgradePrice(StatType::water), std::logic_error);

    // Entry n - 1 is the gold that level n needs, so 29 entries lead from level 1 to level 30,
    // which has none.
    ASSERT_EQ(StaticData::GoldToLevel.size(), 29u);
    EXPECT_EQ(StaticData::GoldToLevel.front(), 100);
    EXPECT_EQ(StaticData::GoldToLevel[1], 130);
    EXPECT_EQ(StaticData::GoldToLevel[21], 4984);
    EXPECT_EQ(StaticData::GoldToLevel[22], 7177);
    EXPECT_EQ(StaticData::GoldToLevel.back(), 21430);
    // Starts at 1 because each entry is compared with the one before it. Equal neighbours fail
    // too.
    for (size_t i = 1; i < StaticData::GoldToLevel.size(); ++i)
        EXPECT_GT(StaticData::GoldToLevel[i], StaticData::GoldToLevel[i - 1]) << "entry " << i;
}

TEST_F(StaticDataTest, FirstStartWritesTheDefaults) {
    StaticData::Init();

    EXPECT_TRUE(StaticData::loaded);
    // Not the 1000 the member started with: the first start sets the spendable gold to 0.
    EXPECT_EQ(StaticData::GoldCurrent, 0);
    EXPECT_EQ(StaticData::GoldTotal, 0);
    EXPECT_EQ(StaticData::PlayerLevel, 1);
    EXPECT_EQ(StaticData::HigestLevel, 1);
    EXPECT_EQ(StaticData::MissionLevel, 1);
    EXPECT_FALSE(StaticData::TutorialCompleted);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 0);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 0);
    EXPECT_EQ(StaticData::ally_info.levels_to_ally, (std::vector<int32_t>{5, 15, 25, 35}));
    EXPECT_EQ(StaticData::ally_info.levels_to_child, (std::vector<int32_t>{10, 20, 30}));
    ASSERT_EQ(StaticData::StatLevels.size(), 4u);
    for (StatType type : kAllStatTypes) {
        SCOPED_TRACE(StatTypeName(type));
        EXPECT_EQ(StaticData::StatLevels.at(type), 1);
        // A stat's maximum is 80 plus 20 for each level, so level 1 gives 100.
        EXPECT_EQ(StaticData::GetStatValue(type), 100);
        EXPECT_EQ(StaticData::GetUpgradePrice(type), 200);
        EXPECT_EQ(StaticData::StatUpgradePrices.at(type),
                  (std::vector<int32_t>{200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}));
    }

    // From here on the values come from the file and not from the store object that wrote them.
    SettingsStore& disk = Reopened();
    for (const std::string& key : kProgressKeys)
        EXPECT_TRUE(disk.HasKey(key)) << key;
    // The fallback of -1 tells a stored 0 from a key that is absent.
    EXPECT_EQ(disk.GetInt("GoldCurrent", -1), 0);
    EXPECT_EQ(disk.GetInt("GoldTotal", -1), 0);
    EXPECT_EQ(disk.GetInt("PlayerLevel", -1), 1);
    EXPECT_EQ(disk.GetInt("HigestLevel", -1), 1);
    EXPECT_EQ(disk.GetInt("TutorialCompleted", -1), 0);
    EXPECT_EQ(disk.GetInt("ChildCount", -1), 0);
    EXPECT_EQ(disk.GetInt("AllyCount", -1), 0);
    for (const char* key : {"HealthLevel", "EnergyLevel", "HungerLevel", "WaterLevel"})
        EXPECT_EQ(disk.GetInt(key, -1), 1) << key;
}

TEST_F(StaticDataTest, SaveWritesEveryKeyInOrder) {
    StaticData::Init();
    // The values differ from one another, except that the tutorial flag is stored as 1, so two
    // keys swapped in the save would show up.
    StaticData::GoldCurrent = 11;
    StaticData::GoldTotal = 12;
    StaticData::PlayerLevel = 13;
    StaticData::HigestLevel = 4;
    StaticData::TutorialCompleted = true;
    StaticData::ally_info.child_count = 2;
    StaticData::ally_info.ally_count = 3;
    StaticData::StatLevels[StatType::health] = 5;
    StaticData::StatLevels[StatType::energy] = 6;
    StaticData::StatLevels[StatType::hunger] = 7;
    StaticData::StatLevels[StatType::water] = 8;
    // The mission being played is not part of the saved progress; it is set here to show that it
    // is left out.
    StaticData::MissionLevel = 9;

    // The trace starts after Init, because the first start writes the same keys with their
    // defaults and would add them to the list.
    test::TraceCapture trace;
    StaticData::Save();

    std::vector<std::string> keys;
    std::vector<int> values;
    for (const Json& e : trace.Events("setting")) {
        keys.push_back(e.at("key").get<std::string>());
        values.push_back(e.at("value").get<int>());
    }
    EXPECT_EQ(keys, kProgressKeys);
    // The flag appears as 1, and the 2 children come before the 3 allies, as in the key list.
    EXPECT_EQ(values, (std::vector<int>{11, 12, 13, 4, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_FALSE(Reopened().HasKey("MissionLevel"));
}

TEST_F(StaticDataTest, LoadReadsTheStoredProgress) {
    // One value for each entry of the key list, in the same order: gold 250, total 40, level 7,
    // and so on to water level 5.
    const std::vector<int32_t> stored = {250, 40, 7, 3, 1, 1, 2, 2, 3, 4, 5};
    for (size_t i = 0; i < kProgressKeys.size(); ++i)
        ASSERT_TRUE(store_->SetInt(kProgressKeys[i], stored[i]));

    StaticData::Init();

    EXPECT_EQ(StaticData::GoldCurrent, 250);
    EXPECT_EQ(StaticData::GoldTotal, 40);
    EXPECT_EQ(StaticData::PlayerLevel, 7);
    EXPECT_EQ(StaticData::HigestLevel, 3);
    EXPECT_TRUE(StaticData::TutorialCompleted);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 1);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 2);
    EXPECT_EQ(StaticData::StatLevels.at(StatType::health), 2);
    EXPECT_EQ(StaticData::StatLevels.at(StatType::energy), 3);
    EXPECT_EQ(StaticData::StatLevels.at(StatType::hunger), 4);
    EXPECT_EQ(StaticData::StatLevels.at(StatType::water), 5);
    // Level 5 gives 80 + 5 * 20 = 180.
    EXPECT_EQ(StaticData::GetStatValue(StatType::water), 180);
    EXPECT_EQ(StaticData::MissionLevel, 1);
    EXPECT_EQ(store_->GetInt("GoldCurrent"), 250) << "loading must not write the defaults";
}

TEST_F(StaticDataTest, TutorialCompletedOnlyWhenStoredAsOne) {
    // Only the stored value 1 counts as completed. The 2 and the -1 would pass a test for "not
    // zero", so they pin the exact comparison.
    struct Case {
        bool present;
        int32_t stored;
        bool completed;
    };
    for (const Case& c : {Case{true, 1, true}, Case{true, 0, false}, Case{true, 2, false},
                          Case{true, -1, false}, Case{false, 0, false}}) {
        SCOPED_TRACE(c.present ? "stored " + std::to_string(c.stored) : std::string("absent"));
        // Clears the loaded flag so that Init reads the store again in each round.
        StaticData::ResetForTests();
        ASSERT_TRUE(store_->DeleteAll());
        // Without this key Init would take the store for a first start and write its defaults,
        // replacing the value under test.
        ASSERT_TRUE(store_->SetInt("GoldCurrent", 5));
        if (c.present) {
            ASSERT_TRUE(store_->SetInt("TutorialCompleted", c.stored));
        }
        StaticData::Init();
        EXPECT_EQ(StaticData::TutorialCompleted, c.completed);
    }
}

TEST_F(StaticDataTest, MissingKeysReadAsZeroOnceGoldCurrentExists) {
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 5));

    StaticData::Init();

    EXPECT_EQ(StaticData::GoldCurrent, 5);
    EXPECT_EQ(StaticData::GoldTotal, 0);
    // Zero and not the 1 of a first start: once progress exists, an absent key is read as 0 and no
    // default is put in its place.
    EXPECT_EQ(StaticData::PlayerLevel, 0);
    EXPECT_EQ(StaticData::HigestLevel, 0);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 0);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 0);
    for (StatType type : kAllStatTypes) {
        SCOPED_TRACE(StatTypeName(type));
        EXPECT_EQ(StaticData::StatLevels.at(type), 0);
        // Level 0 lies below the first real level, and the formula still holds: 80 + 0 * 20.
        EXPECT_EQ(StaticData::GetStatValue(type), 80);
        EXPECT_EQ(StaticData::GetUpgradePrice(type), 200) << "level 0 takes the first price";
    }
    EXPECT_FALSE(store_->HasKey("GoldTotal")) << "no defaults are written when progress exists";
}

TEST_F(StaticDataTest, SecondInitKeepsWhatIsInMemory) {
    StaticData::Init();
    StaticData::GoldCurrent = 55;
    StaticData::ally_info.ally_count = 1;
    // The store is changed behind the back of the loaded progress, so a second load would be seen
    // at once.
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 777));
    ASSERT_TRUE(store_->SetInt("PlayerLevel", 20));
    ASSERT_TRUE(store_->SetInt("AllyCount", 3));

    StaticData::Init();

    EXPECT_EQ(StaticData::GoldCurrent, 55);
    EXPECT_EQ(StaticData::PlayerLevel, 1);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 1);
    EXPECT_EQ(store_->GetInt("GoldCurrent"), 777) << "a repeated Init writes nothing";
}

TEST_F(StaticDataTest, AddGoldLevelsUpPastEachThreshold) {
    // The first line is the state before the call and the gold added; the second is what must be
    // there afterwards, in memory and in the store.
    struct Case {
        int32_t level, total, current, add;
        int32_t wantLevel, wantTotal, wantCurrent;
    };
    // The added gold goes to the total and to the spendable gold. If the total is then greater
    // than the level's threshold, the level rises by one and the threshold is taken off the total.
    // At level 23, 7000 + 200 = 7200 passes 7177 and leaves 23. Adding nothing can raise a level
    // too: a total of 9900 at level 2 passes 130 and leaves 9770.
    const Case cases[] = {
        {1, 90, 0, 10, 1, 100, 10},  // equal to the threshold is not enough
        {1, 100, 10, 1, 2, 1, 11},
        {1, 0, 0, 10000, 2, 9900, 10000},  // one level per call at most
        {2, 9900, 10000, 0, 3, 9770, 10000},
        {23, 7000, 0, 200, 24, 23, 200},
        {29, 21430, 3, 1, 30, 1, 4},
        {30, 5, 0, 100000, 30, 100005, 100000},  // the last level has no threshold
        {0, 0, 0, 500, 0, 500, 500},             // a level a damaged store left outside the table
    };
    // Loaded once for the whole table; each case then overwrites the three values it depends on.
    StaticData::Init();
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " total " + std::to_string(c.total) + " add " +
                     std::to_string(c.add));
        StaticData::PlayerLevel = c.level;
        StaticData::GoldTotal = c.total;
        StaticData::GoldCurrent = c.current;

        StaticData::AddGold(c.add);

        EXPECT_EQ(StaticData::PlayerLevel, c.wantLevel);
        EXPECT_EQ(StaticData::GoldTotal, c.wantTotal);
        EXPECT_EQ(StaticData::GoldCurrent, c.wantCurrent);
        // The store is read after each call, so a result that stayed in memory would fail.
        EXPECT_EQ(store_->GetInt("PlayerLevel", -1), c.wantLevel);
        EXPECT_EQ(store_->GetInt("GoldTotal", -1), c.wantTotal);
        EXPECT_EQ(store_->GetInt("GoldCurrent", -1), c.wantCurrent);
    }
}

// Gold near the 32-bit limits (a long game, or a store edited by hand) stops at the limit instead of
// wrapping to the other end, and the stopped value is what is saved.
struct GoldLimitCase {
    // The name becomes part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    int32_t level, total, current, add;
    int32_t wantLevel, wantTotal, wantCurrent;
    // One warning for each of the two amounts that had to be stopped, so the count is 0, 1 or 2.
    int warnings;
};

class StaticDataGoldLimitTest : public StaticDataTest, public ::testing::WithParamInterface<GoldLimitCase> {};

TEST_P(StaticDataGoldLimitTest, AddGoldStopsAtThe32BitEndsAndSavesThat) {
    const GoldLimitCase& c = GetParam();
    StaticData::Init();
    StaticData::PlayerLevel = c.level;
    StaticData::GoldTotal = c.total;
    StaticData::GoldCurrent = c.current;
    // Started after the set-up, so that just the messages of the one call are counted.
    test::TraceCapture trace;

    StaticData::AddGold(c.add);

    EXPECT_EQ(StaticData::PlayerLevel, c.wantLevel);
    EXPECT_EQ(StaticData::GoldTotal, c.wantTotal);
    EXPECT_EQ(StaticData::GoldCurrent, c.wantCurrent);
    EXPECT_EQ(trace.WarningsMentioning("32-bit limit"), c.warnings);
    // Reopening the file shows that the stopped value was saved, not an intermediate one.
    SettingsStore& stored = Reopened();
    EXPECT_EQ(stored.GetInt("PlayerLevel", -1), c.wantLevel);
    EXPECT_EQ(stored.GetInt("GoldTotal", -1), c.wantTotal);
    EXPECT_EQ(stored.GetInt("GoldCurrent", -1), c.wantCurrent);
}

// In the level-up case the total first stops at the limit and then pays the 100 of level 1, which
// gives INT32_MAX - 100. Reaching the limit exactly loses nothing and gives no warning. In the
// negative case the total simply becomes -10, while the spendable gold stops at the lower end,
// hence one warning.
INSTANTIATE_TEST_SUITE_P(
    Limits, StaticDataGoldLimitTest,
    ::testing::Values(
        GoldLimitCase{"SpendableAtTheLimitPlusAReward", 30, 0, INT32_MAX, 10, 30, 10, INT32_MAX, 1},
        GoldLimitCase{"TotalAtTheLimitPlusAReward", 30, INT32_MAX, 0, 10, 30, INT32_MAX, 10, 1},
        GoldLimitCase{"BothAtTheLimit", 30, INT32_MAX, INT32_MAX, 1, 30, INT32_MAX, INT32_MAX, 2},
        GoldLimitCase{"StoppedTotalStillLevelsUp", 1, INT32_MAX - 5, 0, 10, 2, INT32_MAX - 100, 10, 1},
        GoldLimitCase{"RewardOfTheWholeRange", 30, 1, 1, INT32_MAX, 30, INT32_MAX, INT32_MAX, 2},
        GoldLimitCase{"ExactlyUpToTheLimit", 30, 0, INT32_MAX - 10, 10, 30, 10, INT32_MAX, 0},
        GoldLimitCase{"NegativePastTheLowerLimit", 30, 0, INT32_MIN + 5, -10, 30, -10, INT32_MIN, 1}),
    [](const ::testing::TestParamInfo<GoldLimitCase>& tc) { return std::string(tc.param.name); });

// A stored stat level the game can never reach (a damaged or edited store) becomes the nearest level
// the game knows, with a warning naming the key, so the maximum built from it is a real one.
struct StoredStatLevelCase {
    const char* name;
    int32_t stored;
    int32_t level;
    // The maximum that the corrected level gives: 280 for level 10 and 80 for level 0.
    int32_t maximum;
    int warnings;
};

class StaticDataStoredStatLevelTest : public StaticDataTest,
                                      public ::testing::WithParamInterface<StoredStatLevelCase> {};

TEST_P(StaticDataStoredStatLevelTest, OutOfRangeLevelIsBroughtIntoTheTableWithAWarning) {
    const StoredStatLevelCase& c = GetParam();
    // Makes the store count as existing progress, so the damaged level is loaded instead of being
    // replaced by a default.
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 5));
    ASSERT_TRUE(store_->SetInt("HealthLevel", c.stored));
    // A valid level next to the damaged one, to show that correcting one stat leaves the others
    // alone.
    ASSERT_TRUE(store_->SetInt("WaterLevel", 4));
    test::TraceCapture trace;

    StaticData::Init();

    EXPECT_EQ(StaticData::StatLevels.at(StatType::health), c.level);
    EXPECT_EQ(StaticData::GetStatValue(StatType::health), c.maximum);
    EXPECT_EQ(StaticData::StatLevels.at(StatType::water), 4);
    EXPECT_EQ(trace.WarningsMentioning("HealthLevel"), c.warnings);
    // The total is checked as well, so the keys that are absent here must not cause warnings of
    // their own.
    EXPECT_EQ(trace.LogLines("warning").size(), static_cast<size_t>(c.warnings));
}

// The accepted range is 0 to 10. Both edges pass without a warning, 11 and -3 are the near misses,
// and the extremes show that the correction itself does not overflow.
INSTANTIATE_TEST_SUITE_P(Levels, StaticDataStoredStatLevelTest,
                         ::testing::Values(StoredStatLevelCase{"Huge", 200000000, 10, 280, 1},
                                           StoredStatLevelCase{"Largest", INT32_MAX, 10, 280, 1},
                                           StoredStatLevelCase{"OnePastTheLast", 11, 10, 280, 1},
                                           StoredStatLevelCase{"Last", 10, 10, 280, 0},
                                           StoredStatLevelCase{"MissingKeyValue", 0, 0, 80, 0},
                                           StoredStatLevelCase{"Negative", -3, 0, 80, 1},
                                           StoredStatLevelCase{"Smallest", INT32_MIN, 0, 80, 1}),
                         [](const ::testing::TestParamInfo<StoredStatLevelCase>& tc) {
                             return std::string(tc.param.name);
                         });

TEST_F(StaticDataTest, StatMaximumOfAnyLevelInMemoryStaysInRange) {
    StaticData::Init();
    // Set in memory, so the correction made while loading does not apply. 80 + 20 * level no
    // longer fits in 32 bits and has to stop at the limit instead of wrapping.
    StaticData::StatLevels[StatType::energy] = INT32_MAX;
    EXPECT_EQ(StaticData::GetStatValue(StatType::energy), INT32_MAX);
    StaticData::StatLevels[StatType::energy] = INT32_MIN;
    EXPECT_EQ(StaticData::GetStatValue(StatType::energy), INT32_MIN);
}

TEST_F(StaticDataTest, StatMaximumAndNextPriceFollowTheLevel) {
    struct Case {
        int32_t level, maximum, price;
    };
    // The price is taken from entry level - 1 of the ten prices, so level 3 costs 400. Level 10
    // takes the last entry, 1100, and level 11 stays on it, while its maximum still grows to 300.
    const Case cases[] = {{1, 100, 200}, {3, 140, 400}, {9, 260, 1000}, {10, 280, 1100}, {11, 300, 1100}};
    StaticData::Init();
    for (const Case& c : cases) {
        SCOPED_TRACE("stat level " + std::to_string(c.level));
        StaticData::StatLevels[StatType::hunger] = c.level;
        EXPECT_EQ(StaticData::GetStatValue(StatType::hunger), c.maximum);
        EXPECT_EQ(StaticData::GetUpgradePrice(StatType::hunger), c.price);
        EXPECT_EQ(StaticData::GetStatValue(StatType::health), 100) << "other stats keep their level";
    }
}

TEST_F(StaticDataTest, CapacitiesCountTheThresholdsReached) {
    struct Case {
        int32_t level, allyCapacity, nextAlly, childCapacity, nextChild;
    };
    // A capacity is the number of thresholds at or below the player's level, and the next level is
    // the first one above it, or 0 when none is left. At level 20 the allies have passed 5 and 15,
    // so 2 with 25 next; the children have passed 10 and 20, so 2 with 30 next. The cases sit on
    // both sides of each threshold.
    const Case cases[] = {
        {1, 0, 5, 0, 10},   {4, 0, 5, 0, 10},   {5, 1, 15, 0, 10},  {9, 1, 15, 0, 10},
        {10, 1, 15, 1, 20}, {14, 1, 15, 1, 20}, {15, 2, 25, 1, 20}, {19, 2, 25, 1, 20},
        {20, 2, 25, 2, 30}, {24, 2, 25, 2, 30}, {25, 3, 35, 2, 30}, {29, 3, 35, 2, 30},
        {30, 3, 35, 3, 0},  {34, 3, 35, 3, 0},  {35, 4, 0, 3, 0},   {100, 4, 0, 3, 0},
    };
    StaticData::Init();
    // Taken once, before the loop: the capacities are worked out from the current player level on
    // each call, so nothing has to be refreshed when it changes.
    const StaticData::AllyInfo& info = StaticData::ally_info;
    for (const Case& c : cases) {
        SCOPED_TRACE("player level " + std::to_string(c.level));
        StaticData::PlayerLevel = c.level;
        EXPECT_EQ(info.AllyCapacity(), c.allyCapacity);
        EXPECT_EQ(info.NextAllyLevel(), c.nextAlly);
        EXPECT_EQ(info.ChildCapacity(), c.childCapacity);
        EXPECT_EQ(info.NextChildLevel(), c.nextChild);
    }
}

TEST_F(StaticDataTest, AllowedWhileTheCountIsBelowTheCapacity) {
    struct Case {
        int32_t level, allies, children;
        bool allyAllowed, childAllowed;
    };
    // At level 19 there is room for 2 allies and 1 child, so with one of each another ally is
    // allowed but not another child. A count equal to the capacity already refuses.
    const Case cases[] = {
        {4, 0, 0, false, false}, {5, 0, 0, true, false},   {5, 1, 0, false, false}, {19, 1, 1, true, false},
        {20, 1, 1, true, true},  {20, 2, 2, false, false}, {40, 3, 3, true, false}, {40, 4, 2, false, true},
    };
    StaticData::Init();
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " allies " + std::to_string(c.allies) +
                     " children " + std::to_string(c.children));
        SetLevels(c.level, c.allies, c.children);
        EXPECT_EQ(StaticData::ally_info.AllyAllowed(), c.allyAllowed);
        EXPECT_EQ(StaticData::ally_info.ChildAllowed(), c.childAllowed);
    }
}

TEST_F(StaticDataTest, CountSettersSaveButInitDoesNot) {
    StaticData::Init();
    // An unsaved change used as a marker: it reaches the store only when something saves the whole
    // progress.
    StaticData::GoldCurrent = 42;

    // The allies come first in the arguments, the children second. The different numbers would
    // reveal a swap.
    StaticData::ally_info.Init(3, 4);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 3);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 4);
    // The store still holds the 0 of the first start, since setting both counts this way does not
    // save.
    EXPECT_EQ(store_->GetInt("AllyCount", -1), 0);
    EXPECT_EQ(store_->GetInt("GoldCurrent", -1), 0);

    StaticData::ally_info.SetAllyCount(1);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 1);
    EXPECT_EQ(store_->GetInt("AllyCount", -1), 1);
    // The children set earlier without saving are written now, carried along by the setter for the
    // allies.
    EXPECT_EQ(store_->GetInt("ChildCount", -1), 4);
    EXPECT_EQ(store_->GetInt("GoldCurrent", -1), 42) << "the setter saves the whole progress";

    StaticData::ally_info.SetChildCount(2);
    EXPECT_EQ(Reopened().GetInt("ChildCount", -1), 2);
}

TEST_F(StaticDataTest, AudioHoldsEveryClipOfTheSoundFolderByName) {
    // The files must be in place before Init, which is when the folder is read.
    WriteWav(dir_ / "assets" / "sound" / "event.wav", 800);
    WriteWav(dir_ / "assets" / "sound" / "bite.wav", 400);

    StaticData::Init();

    ASSERT_EQ(StaticData::Audio.size(), 2u);
    ASSERT_TRUE(StaticData::Audio.contains("event"));
    ASSERT_TRUE(StaticData::Audio.contains("bite"));
    ASSERT_NE(StaticData::Audio.at("event"), nullptr);
    // The clip is known by its file name without the extension, and the map uses that same name as
    // its key.
    EXPECT_EQ(StaticData::Audio.at("event")->name(), "event");
    // 800 frames at 8000 a second last 0.1 s, and 400 last half of that.
    EXPECT_FLOAT_EQ(StaticData::Audio.at("event")->length(), 0.1f);
    EXPECT_FLOAT_EQ(StaticData::Audio.at("bite")->length(), 0.05f);

    StaticData::ResetForTests();
    // The clips go away with the rest of the static state, so they cannot leak into the next test.
    EXPECT_TRUE(StaticData::Audio.empty());
}

}  // namespace
}  // namespace bf
