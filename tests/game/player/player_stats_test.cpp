/*
 * Checks the rules PlayerStats keeps for a current value and a maximum per stat. A write is
 * clamped to the range from 0 to the maximum, stored, and then raised once through OnValueChanged
 * with the stored value, even if nothing changed. Changing a maximum alone neither touches the
 * current value nor raises an event. The fixture records events in `raised`, so tests compare what
 * was stored with what was announced.
 */
#include "game/player/player_stats.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bf {
namespace {

using Raised = std::vector<std::pair<StatType, int32_t>>;

// Stats of (100, 120, 100, 100) whose every event is recorded.
class PlayerStatsTest : public ::testing::Test {
protected:
    // Subscribes after the stats are built, so each test starts with full stats and an empty
    // record.
    void SetUp() override {
        stats.OnValueChanged.Add([this](StatType t, int32_t v) { raised.emplace_back(t, v); });
    }
    // Energy has a different maximum from the rest, so a clamp that used another stat's maximum
    // would show: writing 130 must store 120, not 100.
    PlayerStats stats{100, 120, 100, 100};
    Raised raised;
};

TEST_F(PlayerStatsTest, CreationFillsEveryStatWithoutEvents) {
    PlayerStats fresh(100, 120, 90, 110);
    int events = 0;
    // The listener joins after construction, so its count covers the reads below: neither getter
    // raises an event, nor does reading through the indexer.
    fresh.OnValueChanged.Add([&](StatType, int32_t) { ++events; });
    const std::pair<StatType, int32_t> expected[] = {
        {StatType::health, 100}, {StatType::energy, 120}, {StatType::hunger, 90}, {StatType::water, 110}};
    for (auto [type, value] : expected) {
        SCOPED_TRACE(StatTypeName(type));
        EXPECT_EQ(fresh.GetMaxValue(type), value);
        EXPECT_EQ(fresh.GetCurrentValue(type), value);
        // The indexer gives a value that converts to a number when read, while assigning to it
        // goes through the same clamp and event as SetCurrentValue.
        EXPECT_EQ(static_cast<int32_t>(fresh[type]), value);
    }
    EXPECT_EQ(events, 0);

    // With a map each number becomes both the maximum and the current value.
    PlayerStats fromValues(
        {{StatType::health, 7}, {StatType::energy, 8}, {StatType::hunger, 9}, {StatType::water, 10}});
    EXPECT_EQ(fromValues.GetCurrentValue(StatType::hunger), 9);
    EXPECT_EQ(fromValues.GetMaxValue(StatType::hunger), 9);
    EXPECT_EQ(fromValues.GetMaxValue(StatType::water), 10);

    // A stat left out of the map does not count as zero: reading it or adding to it throws.
    PlayerStats partial({{StatType::health, 5}});
    EXPECT_THROW(partial.GetCurrentValue(StatType::water), std::out_of_range);
    EXPECT_THROW(partial.AddValue(StatType::energy, 1), std::out_of_range);
}

TEST_F(PlayerStatsTest, EveryWriteIsClampedAndRaised) {
    // One write and its result. `start` must lie within the stat's range, or the setup would clamp
    // it; `stored` is the expected value and also the one the event must carry.
    struct Case {
        const char* what;
        StatType type;
        int32_t start;
        std::function<void(PlayerStats&)> write;
        int32_t stored;
    };
    // The rows cover both ends of the range. 90 + INT_MAX does not fit in 32 bits, yet 100 is
    // expected; a sum that wrapped to a negative number would be clamped to 0 instead. The rows
    // that are already full or empty still expect an event.
    const Case cases[] = {
        {"indexer -5", StatType::health, 50, [](PlayerStats& s) { s[StatType::health] = -5; }, 0},
        {"indexer 130", StatType::energy, 50, [](PlayerStats& s) { s[StatType::energy] = 130; }, 120},
        {"indexer 120", StatType::energy, 50, [](PlayerStats& s) { s[StatType::energy] = 120; }, 120},
        {"SetCurrentValue 33", StatType::water, 50,
         [](PlayerStats& s) { s.SetCurrentValue(StatType::water, 33); }, 33},
        {"SetCurrentValue -1", StatType::water, 50,
         [](PlayerStats& s) { s.SetCurrentValue(StatType::water, -1); }, 0},
        {"AddValue 30 at 90", StatType::hunger, 90, [](PlayerStats& s) { s.AddValue(StatType::hunger, 30); },
         100},
        {"AddValue -25 at 90", StatType::hunger, 90,
         [](PlayerStats& s) { s.AddValue(StatType::hunger, -25); }, 65},
        {"AddValue -200 at 90", StatType::hunger, 90,
         [](PlayerStats& s) { s.AddValue(StatType::hunger, -200); }, 0},
        {"AddValue INT_MAX at 90", StatType::hunger, 90,
         [](PlayerStats& s) { s.AddValue(StatType::hunger, INT_MAX); }, 100},
        {"AddValue INT_MIN at 90", StatType::hunger, 90,
         [](PlayerStats& s) { s.AddValue(StatType::hunger, INT_MIN); }, 0},
        {"Incriment at 50", StatType::health, 50, [](PlayerStats& s) { s.Incriment(StatType::health); }, 51},
        {"Incriment when full", StatType::energy, 120, [](PlayerStats& s) { s.Incriment(StatType::energy); },
         120},
        {"Decriment at 50", StatType::health, 50, [](PlayerStats& s) { s.Decriment(StatType::health); }, 49},
        {"Decriment when empty", StatType::water, 0, [](PlayerStats& s) { s.Decriment(StatType::water); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stats.SetCurrentValue(c.type, c.start);
        std::map<StatType, int32_t> before;
        for (StatType other : kAllStatTypes)
            before[other] = stats.GetCurrentValue(other);
        // Setting the start value raised an event of its own; dropping it here leaves just the one
        // from the write under test.
        raised.clear();

        c.write(stats);

        EXPECT_EQ(stats.GetCurrentValue(c.type), c.stored);
        EXPECT_EQ(raised, (Raised{{c.type, c.stored}}));
        // Putting the expected value into the snapshot lets one loop check the written stat and
        // prove that the others did not move.
        before[c.type] = c.stored;
        for (StatType other : kAllStatTypes)
            EXPECT_EQ(stats.GetCurrentValue(other), before[other]) << StatTypeName(other);
    }
}

TEST_F(PlayerStatsTest, SubscribersSeeTheStoredValue) {
    // -1 can never be stored, so it shows whether the listener ran. Reading the stat inside the
    // listener gives 120 - 20 = 100; an event raised before storing would give 120.
    int32_t seen = -1;
    stats.OnValueChanged.Add([&](StatType t, int32_t) { seen = stats.GetCurrentValue(t); });
    stats.AddValue(StatType::energy, -20);
    EXPECT_EQ(seen, 100);

    PlayerStats quiet(10, 10, 10, 10);
    quiet.Decriment(StatType::health);  // no subscriber: nothing to raise, nothing breaks
    EXPECT_EQ(quiet.GetCurrentValue(StatType::health), 9);
}

TEST_F(PlayerStatsTest, LoweredMaximumAppliesFromTheNextWrite) {
    stats.SetMaxValue(StatType::health, 80);

    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(stats.GetMaxValue(StatType::health), 80);
    EXPECT_EQ(stats.GetCurrentValue(StatType::health), 100);

    // 100 - 1 = 99 is still above the new maximum, so this single step down lands on 80.
    stats.Decriment(StatType::health);
    EXPECT_EQ(stats.GetCurrentValue(StatType::health), 80);
    EXPECT_EQ(raised, (Raised{{StatType::health, 80}}));

    stats.SetMaxValue(StatType::health, 140);
    EXPECT_EQ(stats.GetCurrentValue(StatType::health), 80) << "a raised maximum does not refill";
    // 80 + 100 = 180, cut to the raised maximum of 140.
    stats.AddValue(StatType::health, 100);
    EXPECT_EQ(stats.GetCurrentValue(StatType::health), 140);
}

TEST_F(PlayerStatsTest, RemovedSubscriberHearsNothing) {
    int calls = 0;
    auto id = stats.OnValueChanged.Add([&](StatType, int32_t) { ++calls; });
    stats.Incriment(StatType::water);
    stats.OnValueChanged.Remove(id);
    stats.Decriment(StatType::water);
    EXPECT_EQ(calls, 1);
    // The fixture's own listener stays subscribed and hears both writes, including the Incriment
    // on full water, so removing one id leaves the others in place.
    EXPECT_EQ(raised.size(), 2u);
}

}  // namespace
}  // namespace bf
