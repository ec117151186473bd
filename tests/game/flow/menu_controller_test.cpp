// The menu's mission buttons, the choice of a mission, the deletion of the stored data, and the
// development shortcuts of the level.
#include "game/flow/menu_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/flow/static_data.h"
#include "game/flow/test_ui.h"
#include "game/register_game.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/ui.h"
#include "tests/game/support/trace_capture.h"
#include "tests/game/support/marker_scenes.h"
#include "tests/game/support/game_world.h"

namespace bf {
namespace {

// The expected look strings below have one letter for each of these buttons.
constexpr int kButtons = 5;

// A menu of five mission buttons, locked as the scene makes them: not taking clicks, with the
// scene's own look. The level scene is a marker.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);
        // The store must be current before a menu is created, because creating the menu loads the
        // progress from it.
        SettingsStore::SetCurrent(store.get());
        scenes_ = std::make_unique<test::MarkerScenes>("menu-controller",
                                                       std::initializer_list<const char*>{MenuController::kLevelScene});
    }
    void TearDown() override {
        scenes_.reset();
        ResetProcessState();
        ResetGameState();
        // The pointer is cleared while the store member is still alive, so it never refers to a
        // destroyed store.
        SettingsStore::SetCurrent(nullptr);
        World::SetCurrent(nullptr);
    }

    // A returning player's stored progress.
    void StoreProgress(int32_t highest) {
        // This key decides how the progress is read: when it is present the stored values are
        // loaded, and when it is absent the defaults of a first start are used.
        store->SetInt("GoldCurrent", 420);
        store->SetInt("GoldTotal", 33);
        store->SetInt("PlayerLevel", 6);
        store->SetInt("HigestLevel", highest);
        store->SetInt("TutorialCompleted", 1);
        store->SetInt("AllyCount", 1);
        store->SetInt("ChildCount", 0);
        for (const char* k : {"HealthLevel", "EnergyLevel", "HungerLevel", "WaterLevel"})
            store->SetInt(k, 2);
        // The companions are kept under a key of their own, apart from the numeric progress, which
        // matters after the data has been cleared.
        store->SetString("TamedAllies", "3");
    }

    void BuildMenu() {
        GameObject* canvas = world.CreateObject("Menu");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        GameObject* obj = world.CreateObject("MenuController");
        obj->SetActive(false);  // fields first, as the scene file sets them before creation
        menu = obj->AddComponent<MenuController>();
        // Sprites are told apart by name alone, so no pictures need to be loaded.
        menu->lvl_opened.name = "open_disc";
        menu->lvl_completed.name = "done_disc";
        for (int i = 0; i < kButtons; ++i) {
            // Object names count from 1 as the missions do, while the list counts from 0: Mission3
            // is entry 2.
            GameObject* b = world.CreateObject("Mission" + std::to_string(i + 1), canvas->transform());
            b->AddComponent<RectTransform>();
            b->AddComponent<Image>()->sprite.name = "locked_disc";
            auto* button = b->AddComponent<Button>();
            // The locked state is set by hand here, so a button that is never touched keeps it and
            // reads as L.
            button->interactable = false;
            menu->lvl_buttons.push_back(button);
        }
        // Switching the object on is what creates the menu with its fields already filled, and
        // with that loads the progress.
        obj->SetActive(true);
    }

    // Each button's look: C completed, O open, L as the scene made it (locked), ? anything else.
    std::string Looks() const {
        std::string out;
        for (const auto& b : menu->lvl_buttons) {
            const std::string& look = b->GetComponent<Image>()->sprite.name;
            const bool clicks = b->interactable;
            // The picture and the clickable flag must agree. A completed picture on a button that
            // takes no clicks gives a question mark, and so fails the comparison.
            if (look == "done_disc" && clicks) out += 'C';
            else if (look == "open_disc" && clicks) out += 'O';
            else if (look == "locked_disc" && !clicks) out += 'L';
            else out += '?';
        }
        return out;
    }

    std::vector<std::string> ScenesLoaded() const {
        std::vector<std::string> out;
        for (auto& e : trace.Events("scene"))
            out.push_back(e["name"].get<std::string>());
        return out;
    }

    World world;
    std::unique_ptr<SettingsStore> store = SettingsStore::OpenInMemory();
    test::TraceCapture trace;
    // The object belongs to the world; this is only a way to reach it.
    MenuController* menu = nullptr;
    std::unique_ptr<test::MarkerScenes> scenes_;
};

TEST_F(MenuTest, CreatingTheMenuLoadsTheSavedProgress) {
    StoreProgress(4);
    BuildMenu();
    EXPECT_TRUE(StaticData::loaded);
    EXPECT_EQ(StaticData::HigestLevel, 4);
    EXPECT_EQ(StaticData::GoldCurrent, 420);
    EXPECT_EQ(Looks(), "LLLLL") << "the buttons are prepared by OpenLevels, not at creation";
}

// One stored highest mission and the row of looks it must give. With 3 stored, buttons 1 and 2 are
// completed, 3 is open, and 4 and 5 stay locked: CCOLL.
struct OpenCase {
    const char* name;
    int32_t highest;
    const char* looks;
};

class MenuOpenLevels : public MenuTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MenuOpenLevels, FinishedMissionsLookCompletedAndTheHighestOpen) {
    StoreProgress(GetParam().highest);
    BuildMenu();
    menu->OpenLevels();
    EXPECT_EQ(Looks(), GetParam().looks);
    // With 40 stored and five buttons, clamping is allowed for the display but not in the progress
    // itself.
    EXPECT_EQ(StaticData::HigestLevel, GetParam().highest) << "preparing the buttons changes no progress";
}

INSTANTIATE_TEST_SUITE_P(
    Highest, MenuOpenLevels,
    ::testing::Values(OpenCase{"FirstMissionOnly", 1, "OLLLL"}, OpenCase{"ThirdMission", 3, "CCOLL"},
                      OpenCase{"LastButton", 5, "CCCCO"},
                      // After the last mission of the chain every mission is completed.
                      OpenCase{"OneBeyondTheButtons", 6, "CCCCC"}, OpenCase{"FarBeyondTheButtons", 40, "CCCCC"},
                      // A damaged store without a highest mission still leaves mission 1 to play.
                      OpenCase{"NoneStored", 0, "OLLLL"}),
    [](const ::testing::TestParamInfo<OpenCase>& p) { return p.param.name; });

TEST_F(MenuTest, OpenLevelsOnTheFirstStartOpensMissionOne) {
    // Nothing was stored, so creating the menu takes the first-start defaults, whose highest
    // mission is 1.
    BuildMenu();
    menu->OpenLevels();
    EXPECT_EQ(Looks(), "OLLLL");
}

TEST_F(MenuTest, ChoosingAMissionStartsTheLevelAtItWithoutSavingAnything) {
    StoreProgress(4);
    BuildMenu();
    menu->OpenLevels();
    // Counted after the menu is built and its levels are opened, so that writes made during the
    // set-up do not count against the choice.
    const size_t settingsBefore = trace.Events("setting").size();
    // The argument is the mission number itself, not an index into the buttons.
    menu->LoadLevel(2);
    EXPECT_EQ(StaticData::MissionLevel, 2);
    // The load is carried out by the next frame, so the scene is checked after it.
    world.Frame(1.0 / 60);
    EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{"volcano_island"});
    EXPECT_NE(world.Find("Marker_volcano_island"), nullptr);
    EXPECT_EQ(trace.Events("setting").size(), settingsBefore) << "the mission number is never stored";
    EXPECT_EQ(StaticData::HigestLevel, 4);
    EXPECT_EQ(store->GetInt("HigestLevel"), 4);
}

TEST_F(MenuTest, ClearDataDeletesEveryKeyAndKeepsTheProgressInMemoryUntilTheNextSave) {
    StoreProgress(4);
    // This key is not part of the progress that a save writes, so its removal shows that the whole
    // store is emptied and not just the known keys.
    store->SetInt("RateDeclined", 1);
    BuildMenu();
    menu->ClearData();

    for (const char* key : {"GoldCurrent", "GoldTotal", "PlayerLevel", "HigestLevel", "TutorialCompleted",
                            "ChildCount", "AllyCount", "HealthLevel", "EnergyLevel", "HungerLevel", "WaterLevel",
                            "TamedAllies", "RateDeclined"})
        EXPECT_FALSE(store->HasKey(key)) << key;
    // Memory is untouched, and a second Init does not load the empty store.
    StaticData::Init();
    // These are the values stored at the start. Had the second Init read the empty store, the gold
    // would now be 0 and not 420.
    EXPECT_EQ(StaticData::GoldCurrent, 420);
    EXPECT_EQ(StaticData::PlayerLevel, 6);
    EXPECT_EQ(StaticData::HigestLevel, 4);
    EXPECT_TRUE(StaticData::TutorialCompleted);
    EXPECT_EQ(StaticData::ally_info.ally_count, 1) << "the count stays, though no companion is stored";
    EXPECT_EQ(StaticData::StatLevels[StatType::water], 2);
    // The level reads the tutorial's key from the store: it is gone, so the tutorial shows again.
    EXPECT_EQ(store->GetInt("TutorialCompleted", 0), 0);

    // The next save writes what memory holds; the companions stay gone.
    StaticData::Save();
    // A save writes the progress back as if nothing had been cleared, so clearing lasts only if no
    // save follows before the game ends.
    EXPECT_EQ(store->GetInt("GoldCurrent"), 420);
    EXPECT_EQ(store->GetInt("HigestLevel"), 4);
    EXPECT_EQ(store->GetInt("TutorialCompleted"), 1);
    // The save writes the numeric progress only. The companion count returns to the store, but the
    // companions themselves do not.
    EXPECT_FALSE(store->HasKey("TamedAllies"));
}

TEST_F(MenuTest, AfterClearDataAndNoSaveTheNextStartOfTheGameIsAFirstStart) {
    StoreProgress(4);
    BuildMenu();
    menu->ClearData();
    // This drops the loaded flag as well, so the Init below reads the store again instead of
    // keeping what is in memory.
    ResetGameState();  // the process ends; the store stays
    StaticData::Init();
    // With the gold key gone, Init takes the defaults: gold 0, level 1, highest mission 1.
    EXPECT_EQ(StaticData::GoldCurrent, 0);
    EXPECT_EQ(StaticData::PlayerLevel, 1);
    EXPECT_EQ(StaticData::HigestLevel, 1);
    EXPECT_FALSE(StaticData::TutorialCompleted);
}

// The level's development shortcuts, on a dolphin and three village markers.
class TestUITest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // No menu is built in these tests, so the progress is loaded directly. The store is empty,
        // which makes it a first start.
        StaticData::Init();
        player = world.CreateObject("Player");
        // Away from all three villages, so a jump that does nothing cannot look like a success.
        player->transform()->SetPosition({1, -5, 2});
        // The markers are found by path under this parent, so the name must keep exactly this
        // spelling.
        GameObject* villages = world.CreateObject("Willages");
        // The villages differ in all three coordinates, so landing at the wrong one, or copying
        // just part of a position, is noticed.
        for (auto [name, at] : {std::pair{"North", Vector3{10, 0.5f, 300}}, std::pair{"East", Vector3{280, 1, -20}},
                                std::pair{"South", Vector3{-15, 0.25f, -310}}})
            world.CreateObject(name, villages->transform())->transform()->SetPosition(at);
        shortcuts = world.CreateObject("DevPanel")->AddComponent<TestUI>();
    }
    GameObject* player = nullptr;
    TestUI* shortcuts = nullptr;
};

TEST_F(TestUITest, GetMaxLevelRaisesThePlayerLevelWithoutSaving) {
    StaticData::PlayerLevel = 4;
    // The set-up already wrote the first-start defaults, so the count is compared before and after
    // instead of being expected to be zero.
    const size_t settingsBefore = trace.Events("setting").size();
    shortcuts->GetMaxLevel();
    EXPECT_EQ(StaticData::PlayerLevel, 5);
    EXPECT_EQ(trace.Events("setting").size(), settingsBefore);
    // A save made from outside shows that the raised level is ordinary progress, not something
    // kept apart.
    StaticData::Save();
    EXPECT_EQ(store->GetInt("PlayerLevel"), 5) << "the next save stores it";
}

TEST_F(TestUITest, GetGoldEarnsTenThousandLevelsUpOnceAndSaves) {
    StaticData::PlayerLevel = 1;
    StaticData::GoldTotal = 0;
    StaticData::GoldCurrent = 25;
    // The earned total becomes 10000, and level 1 costs 100 of it, which leaves 9900. That would
    // also cover the 130 for level 2, but one call raises the level once at most. The spendable
    // gold keeps the full amount: 25 + 10000.
    shortcuts->GetGold();
    EXPECT_EQ(StaticData::GoldCurrent, 10025);
    EXPECT_EQ(StaticData::PlayerLevel, 2);
    EXPECT_EQ(StaticData::GoldTotal, 9900);
    EXPECT_EQ(store->GetInt("GoldCurrent"), 10025);
    EXPECT_EQ(store->GetInt("PlayerLevel"), 2);
}

struct JumpCase {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*jump)(TestUI&);
    const char* village;
};

class TestUIJumps : public TestUITest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(TestUIJumps, PutTheDolphinAtTheVillage) {
    GetParam().jump(*shortcuts);
    // The target is read from the marker, so the check holds wherever the set-up placed the
    // village.
    const Vector3 at = world.Find(std::string("Willages/") + GetParam().village)->transform()->position();
    EXPECT_EQ(player->transform()->position(), at);
}

INSTANTIATE_TEST_SUITE_P(Villages, TestUIJumps,
                         ::testing::Values(JumpCase{"North", [](TestUI& ui) { ui.GoToNorth(); }, "North"},
                                           JumpCase{"East", [](TestUI& ui) { ui.GoToEast(); }, "East"},
                                           JumpCase{"South", [](TestUI& ui) { ui.GoToSouth(); }, "South"}),
                         [](const ::testing::TestParamInfo<JumpCase>& p) { return p.param.name; });

TEST_F(TestUITest, AJumpToAVillageThatIsNotThereLeavesTheDolphinWhereItIs) {
    // The other two villages stay, so it is just the one marker that cannot be found.
    world.DestroyImmediate(world.Find("Willages/East"));
    shortcuts->GoToEast();
    EXPECT_EQ(player->transform()->position(), (Vector3{1, -5, 2}));
    // A missing village is passed over quietly, without an error in the log.
    EXPECT_TRUE(trace.Errors().empty());
}

TEST_F(TestUITest, WinChangesNothing) {
    StaticData::GoldCurrent = 77;
    StaticData::MissionLevel = 3;
    StaticData::HigestLevel = 3;
    // Both kinds of event are summed: a saved setting or a loaded scene would raise the number
    // either way.
    const size_t events = trace.Events("setting").size() + trace.Events("scene").size();
    shortcuts->Win();
    // A scene load would become visible only after a frame, so one is run before the comparison.
    world.Frame(1.0 / 60);
    EXPECT_EQ(StaticData::GoldCurrent, 77);
    EXPECT_EQ(StaticData::MissionLevel, 3);
    EXPECT_EQ(StaticData::HigestLevel, 3);
    EXPECT_EQ(player->transform()->position(), (Vector3{1, -5, 2}));
    EXPECT_EQ(trace.Events("setting").size() + trace.Events("scene").size(), events);
}

}  // namespace
}  // namespace bf
