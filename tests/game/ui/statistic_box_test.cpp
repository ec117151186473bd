/*
 * Tests two panels, one with the player's statistics and one with the map. StatisticRig wires a
 * closed box to its texts and herd area; values are written on Show or in the first frame, and
 * additions to herd or breed hide the matching message. MapRig wires a closed map to a water
 * surface and a camera; activating the map makes the water's y scale positive and switches the
 * camera on, and deactivating it undoes both.
 */
#include "game/ui/statistic_box.h"

#include <gtest/gtest.h>

#include <string>

#include "game/ui/map_box.h"
#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

// GoogleTest appends this to the test's own name, so the names in a case table must be unique and
// free of spaces.
inline constexpr auto CaseName = [](const auto& tc) { return std::string(tc.param.name); };

// The window in a started level, closed, with its five lines, a herd area 40 wide and the two
// messages.
class StatisticRig : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        BuildLevel();
        GameObject* obj = world.CreateObject("DolphinWindow");
        // Inactive while the fields are wired, so that the box doesn't start with empty
        // references.
        obj->SetActive(false);
        box = obj->AddComponent<StatisticBox>();
        Ref<Text>* lines[] = {&box->level, &box->health, &box->energy, &box->hunger, &box->water};
        for (Ref<Text>* line : lines)
            *line = Make<Text>("Line", obj->transform());
        herd = Make<RectTransform>("Herd", obj->transform());
        herd->sizeDelta = {40, 90};
        box->herd_parent = herd;
        box->message_herd = Make<Text>("HerdMessage", obj->transform());
        box->message_breed = Make<Text>("BreedMessage", obj->transform());
    }
    std::string Line(const Ref<Text>& t) const { return t->text(); }
    StatisticBox* box = nullptr;
    RectTransform* herd = nullptr;
};

TEST(StatisticBoxDefaults, AddsAHundredPerHerdMember) {
    EXPECT_EQ(StatisticBox{}.herd_width_base, 100.0f);
}

// Four different values make a swapped pair of lines show up, and hunger at 0 against a maximum of
// 160 tells which of the two is written.
TEST_F(StatisticRig, ShowWritesTheLevelAndTheCurrentValuesNotTheMaxima) {
    StaticData::PlayerLevel = 3;
    StaticData::StatLevels[StatType::hunger] = 4;  // a maximum of 160, above what is shown
    SetStat(StatType::health, 57);
    SetStat(StatType::energy, 8);
    SetStat(StatType::hunger, 0);
    SetStat(StatType::water, 99);
    box->Show();
    EXPECT_TRUE(box->gameObject()->activeSelf());
    EXPECT_EQ(Line(box->level), "Level: 3");
    EXPECT_EQ(Line(box->health), "Health: 57");
    EXPECT_EQ(Line(box->energy), "Energy: 8");
    EXPECT_EQ(Line(box->hunger), "Hunger: 0");
    EXPECT_EQ(Line(box->water), "Water: 99");
}

TEST_F(StatisticRig, BeforeItsFirstFrameTheWindowShowsWhatIsCurrentThen) {
    SetStat(StatType::energy, 42);
    box->gameObject()->SetActive(true);  // opened without a call of Show
    Frames(1);
    EXPECT_EQ(Line(box->energy), "Energy: 42");
    EXPECT_EQ(Line(box->level), "Level: 1");
    // Later changes wait for the next Show.
    SetStat(StatType::energy, 30);
    // The box does not poll: 42 stays on the line after the stat has dropped to 30, until Show is
    // called.
    Frames(1);
    EXPECT_EQ(Line(box->energy), "Energy: 42");
    box->Show();
    EXPECT_EQ(Line(box->energy), "Energy: 30");
}

TEST_F(StatisticRig, WithoutAPlayerOnlyTheLevelIsWritten) {
    player->gameObject()->SetActive(false);
    world.DestroyImmediate(player->gameObject());
    StaticData::PlayerLevel = 7;
    box->Show();
    EXPECT_EQ(Line(box->level), "Level: 7");
    // The stat lines keep the empty text they were created with, while the level comes from
    // StaticData and needs no player.
    EXPECT_EQ(Line(box->health), "");
}

// The width grows from its present value: 40 + 100 + 100 gives 240, and with the base changed to
// 35 the third call gives 275, so the base is read at each call.
TEST_F(StatisticRig, EachHerdMemberWidensTheAreaByTheBaseAndHidesItsMessage) {
    box->AddToHerd();
    EXPECT_FALSE(box->message_herd->gameObject()->activeSelf());
    EXPECT_TRUE(box->message_breed->gameObject()->activeSelf()) << "the breed area keeps its message";
    box->AddToHerd();
    EXPECT_EQ(herd->sizeDelta.x, 240.0f) << "two members with the default base: 200 wider";
    EXPECT_EQ(herd->sizeDelta.y, 90.0f) << "the height stays";
    box->herd_width_base = 35;
    box->AddToHerd();
    EXPECT_EQ(herd->sizeDelta.x, 275.0f);
}

TEST_F(StatisticRig, ABabyHidesOnlyTheBreedMessage) {
    box->AddToBreed();
    EXPECT_FALSE(box->message_breed->gameObject()->activeSelf());
    EXPECT_TRUE(box->message_herd->gameObject()->activeSelf());
    EXPECT_EQ(herd->sizeDelta.x, 40.0f);
}

// The map panel, closed, over a water surface 30 wide and 50 deep (x and z, which it keeps),
// with its camera's object.
class MapRig : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        water = world.CreateObject("Water")->transform();
        camera = world.CreateObject("MapCamera");
        camera->AddComponent<Camera>();
        camera->SetActive(false);
        GameObject* obj = world.CreateObject("Map");
        obj->SetActive(false);
        map = obj->AddComponent<MapBox>();
        map->water = water;
        map->map_camera = camera;
    }
    // Sets all three axes, so that x 30 and z 50 are known values to look for afterwards.
    void SetWaterY(float y) { water->localScale = {30, y, 50}; }
    Transform* water = nullptr;
    GameObject* camera = nullptr;
    MapBox* map = nullptr;
};

TEST(MapBoxDefaults, StartsWithAnUprightSign) {
    EXPECT_EQ(MapBox{}.water_sign, 1.0f);
}

struct WaterCase {
    const char* name;
    float before;  // the water's y scale as the underwater look left it
    // The absolute value of before: -0.5 becomes 0.5, not 1.
    float open;
};

class MapWater : public MapRig, public ::testing::WithParamInterface<WaterCase> {};

TEST_P(MapWater, OpeningTurnsTheSurfaceUpAndTheCameraOnClosingPutsBothBack) {
    const WaterCase c = GetParam();
    SetWaterY(c.before);
    map->gameObject()->SetActive(true);
    EXPECT_EQ(water->localScale.y, c.open);
    EXPECT_EQ(water->localScale.x, 30.0f);
    EXPECT_EQ(water->localScale.z, 50.0f);
    // water_sign holds the whole earlier y scale and not just its sign; with -1 stored here,
    // HalfMirrored could not get its -0.5 back.
    EXPECT_EQ(map->water_sign, c.before);
    EXPECT_TRUE(camera->activeSelf());
    Frames(3);
    EXPECT_EQ(water->localScale.y, c.open) << "stays so while open";
    map->gameObject()->SetActive(false);
    EXPECT_EQ(water->localScale.y, c.before);
    EXPECT_EQ(water->localScale.x, 30.0f);
    EXPECT_FALSE(camera->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(MapBox, MapWater,
                         ::testing::Values(WaterCase{"UnderWater", -1, 1}, WaterCase{"AboveWater", 1, 1},
                                           WaterCase{"HalfMirrored", -0.5f, 0.5f}),
                         CaseName);

// Closing writes back y alone. If it restored the whole scale from the time of opening, the 12 set
// in between would be lost and x would return to 30.
TEST_F(MapRig, ClosingKeepsTheWidthsTheWaterHasByThen) {
    SetWaterY(-1);
    map->gameObject()->SetActive(true);
    water->localScale.x = 12;
    map->gameObject()->SetActive(false);
    EXPECT_EQ(water->localScale, Vector3(12, -1, 50));
}

TEST_F(MapRig, ClosingTheWindowAroundTheMapClosesTheMap) {
    GameObject* window = world.CreateObject("DolphinWindow");
    map->transform()->SetParent(window->transform());
    SetWaterY(-1);
    map->gameObject()->SetActive(true);
    ASSERT_TRUE(camera->activeSelf());
    // The map goes inactive through its parent while its own active flag stays set. That is why
    // opening the window again repeats the opening step and turns y from -1 to 1.
    window->SetActive(false);
    EXPECT_FALSE(camera->activeSelf());
    EXPECT_EQ(water->localScale.y, -1.0f);
    window->SetActive(true);
    EXPECT_TRUE(camera->activeSelf()) << "the map is still the open page of the window";
    EXPECT_EQ(water->localScale.y, 1.0f);
}

// The rig's camera object still exists but is no longer wired, so it must stay off. Without water
// there is no scale to record, and water_sign keeps its default.
TEST_F(MapRig, WithoutWaterOrCameraTheMapStillOpensAndCloses) {
    map->water = nullptr;
    map->map_camera = nullptr;
    map->gameObject()->SetActive(true);
    map->gameObject()->SetActive(false);
    EXPECT_FALSE(camera->activeSelf());
    EXPECT_EQ(map->water_sign, 1.0f);
}

}  // namespace
}  // namespace bf
