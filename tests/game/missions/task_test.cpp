/*
 * Checks the mission data by itself, without a controller: how much is still needed, when a zone
 * applies and what a copy shares with its source. A pair's value is what remains to be done, so
 * counting it down lowers the total. The totals need no world; the zone and copy tests do, because
 * their points are transforms of created objects.
 */
#include "game/missions/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/register_game.h"
#include "platform/core/world.h"
#include "platform/facilities.h"

namespace bf {
namespace {

inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

// Makes a new shared object per call, so two pairs with the same key are still separate counters.
std::shared_ptr<TaskKeyValuePair> Pair(const std::string& key, int32_t value) {
    return std::make_shared<TaskKeyValuePair>(TaskKeyValuePair{key, value});
}

struct TotalCase {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> pairs;
    int32_t total;
};

class TaskTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(TaskTotal, IsTheSumOfWhatEveryPairStillNeeds) {
    Task task;
    for (auto& [key, value] : GetParam().pairs)
        task.task_keys_values.push_back(Pair(key, value));
    EXPECT_EQ(task.TotalReq(), GetParam().total);
}

// Equal keys are not merged or replaced: 2 + 5 gives 7. A pair that has reached 0 stays in the
// list and simply adds nothing.
INSTANTIATE_TEST_SUITE_P(Task, TaskTotal,
                         ::testing::Values(TotalCase{"NoPairs", {}, 0}, TotalCase{"OnePair", {{"fish", 3}}, 3},
                                           TotalCase{"TwoKinds", {{"fish", 4}, {"clam", 2}}, 6},
                                           TotalCase{"SameKeyTwiceCountsBoth", {{"fish", 2}, {"fish", 5}}, 7},
                                           TotalCase{"DonePairsAddNothing", {{"fish", 0}, {"crab", 1}}, 1}),
                         CaseName);

class TaskZone : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        ResetGameState();
        // Made current after the resets and before a test creates objects; TearDown clears the
        // pointer because the world is destroyed with the fixture.
        World::SetCurrent(&world);
    }
    void TearDown() override { World::SetCurrent(nullptr); }
    World world;
};

struct ZoneCase {
    const char* name;
    bool point;
    float radius;
    bool zone;
};

class TaskZoneTable : public TaskZone, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(TaskZoneTable, NeedsBothAPointAndARadiusAboveZero) {
    Task task;
    if (GetParam().point) task.point = world.CreateObject("Bay")->transform();
    task.radius = GetParam().radius;
    EXPECT_EQ(task.ZoneReq(), GetParam().zone);
}

// The negative radius shows that the rule is above zero, not merely different from zero.
INSTANTIATE_TEST_SUITE_P(Task, TaskZoneTable,
                         ::testing::Values(ZoneCase{"PointAndRadius", true, 12.5f, true},
                                           ZoneCase{"PointWithRadiusZero", true, 0, false},
                                           ZoneCase{"RadiusWithoutPoint", false, 12.5f, false},
                                           ZoneCase{"PointWithNegativeRadius", true, -3, false}),
                         CaseName);

TEST_F(TaskZone, ACopyKeepsTheMissionAndSharesItsPairsSoCountingItCountsTheListEntry) {
    Task entry;
    entry.action_req = TaskAction::Kill;
    entry.point = world.CreateObject("Reef")->transform();
    entry.radius = 33;
    entry.description = "Kill 4 crabs and 2 sharks";
    entry.reward = 275;
    entry.task_keys_values = {Pair("crab", 4), Pair("shark", 2)};

    Task copy = entry.Copy();
    EXPECT_EQ(copy.action_req, TaskAction::Kill);
    EXPECT_EQ(copy.point.get(), entry.point.get());
    EXPECT_EQ(copy.radius, 33);
    EXPECT_EQ(copy.description, "Kill 4 crabs and 2 sharks");
    EXPECT_EQ(copy.reward, 275);
    ASSERT_EQ(copy.task_keys_values.size(), 2u);
    EXPECT_EQ(copy.TotalReq(), 6);

    // Both arrays hold pointers to the same pair. Shark goes from 2 to 1 through the copy, and the
    // entry's total falls from 6 to 4 + 1 = 5.
    copy.task_keys_values[1]->value -= 1;
    EXPECT_EQ(entry.task_keys_values[1]->value, 1) << "the pairs are the list entry's own";
    EXPECT_EQ(entry.TotalReq(), 5);
    // The array itself is new: changing the copy's array leaves the entry's alone.
    copy.task_keys_values.pop_back();
    // Removing the copy's pointer only drops one reference; the entry still holds its own, so the
    // shark pair stays alive.
    EXPECT_EQ(entry.task_keys_values.size(), 2u);
}

}  // namespace
}  // namespace bf
