// The dolphin's window in the real level: the icon on the HUD opens it over the paused level with
// the player's level and current stats, its upgrade panel buys as the win screen's does, and its
// map shows the sea from above through the map camera with the water's surface facing up.
#include <string>
#include <vector>

#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "game/ui/statistic_box.h"
#include "platform/core/automation.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class DolphinWindow : public LevelScenario {
protected:
    bool Press(const char* path) {
        std::string why;
        const bool ok = Automation::Press()(Find(path), why);
        EXPECT_TRUE(ok) << path << ": " << why;
        return ok;
    }
    std::string Line(const char* name) {
        return Find(std::string("HUD/DolphinWindow/Page/Panel/") + name).GetComponent<Text>()->text();
    }
    GameObject& Window() { return Find("HUD/DolphinWindow"); }
    GameObject& MapPage() { return Find("HUD/DolphinWindow/Map"); }
    GameObject& MapCamera() { return Find("MapCamera"); }
    Transform& Water() { return *Find("Water/Surface").transform(); }
};

TEST_F(DolphinWindow, TheIconOpensTheWindowWithTheLevelAndTheCurrentStatsOverThePausedLevel) {
    Run(0.5);
    StaticData::PlayerLevel = 3;
    PlayerStats& stats = *Player().Stats();
    stats[StatType::health] = 57;
    stats[StatType::hunger] = 12;
    ASSERT_FALSE(Window().activeSelf());
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    Frames(1);
    EXPECT_TRUE(Window().activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_EQ(Line("Level"), "Level: 3");
    EXPECT_EQ(Line("Health"), "Health: 57");
    EXPECT_EQ(Line("Energy"), "Energy: " + std::to_string(stats.GetCurrentValue(StatType::energy)));
    EXPECT_EQ(Line("Hunger"), "Hunger: 12");
    EXPECT_EQ(Line("Water"), "Water: " + std::to_string(stats.GetCurrentValue(StatType::water)));
    EXPECT_TRUE(Find("HUD/DolphinWindow/Page/Panel/HerdMessage").activeSelf());
    EXPECT_FALSE(MapCamera().activeSelf()) << "the map waits for its button";

    const Vector3 at = Player().position();
    Run(1.0);
    EXPECT_EQ(Player().position(), at) << "the level stands still behind the window";

    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Close"));
    EXPECT_FALSE(Window().activeSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
    // Opened again, the lines are those of the moment.
    stats[StatType::health] = 44;
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    EXPECT_EQ(Line("Health"), "Health: 44");
}

TEST_F(DolphinWindow, TheMapShowsTheSeaFromAboveWithTheSurfaceUpAndClosingPutsItBack) {
    Run(0.5);
    // Under water the underwater look mirrors the surface.
    Water().localScale.y = -1;
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Panel/MapButton"));
    EXPECT_TRUE(MapPage().activeInHierarchy());
    EXPECT_FALSE(Find("HUD/DolphinWindow/Page").activeSelf());
    EXPECT_TRUE(MapCamera().activeInHierarchy());
    EXPECT_GT(Water().localScale.y, 0.0f);
    auto* cam = MapCamera().GetComponent<Camera>();
    EXPECT_TRUE(cam->orthographic);
    EXPECT_LT(cam->transform()->forward().y, -0.99f) << "looking straight down";
    EXPECT_EQ(Camera::main()->gameObject()->name, "Camera") << "the player's camera stays the main one";
    // Every mission's place, the villages and the dolphin are on the map, inside the frame.
    const Rect view = cam->pixelRect();
    std::vector<Transform*> places = {Player().transform()};
    for (const char* group : {"MissionPoints", "Willages"})
        for (Transform* t : Find(group).transform()->children())
            places.push_back(t);
    for (Transform* t : places) {
        const Vector3 p = cam->WorldToScreenPoint(t->position());
        EXPECT_TRUE(view.Contains({p.x, p.y})) << t->gameObject()->Path() << " at " << p.x << ", " << p.y;
        EXPECT_GT(p.z, 0.0f) << t->gameObject()->Path();
    }
    // Only the map camera sees the dolphin's mark: it faces up, high above the player's camera.
    Transform* mark = Find("Player/MapMarker").transform();
    EXPECT_GT(mark->position().y, Camera::main()->transform()->position().y + 20);
    EXPECT_GT(mark->up().y, 0.99f);

    ASSERT_TRUE(Press("HUD/DolphinWindow/Map/Back"));
    EXPECT_FALSE(MapCamera().activeSelf());
    EXPECT_EQ(Water().localScale.y, -1.0f);
    EXPECT_TRUE(Find("HUD/DolphinWindow/Page").activeInHierarchy());
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Close"));
    EXPECT_EQ(Time::timeScale, 1.0f);
}

TEST_F(DolphinWindow, ClosingTheWindowFromTheMapTurnsTheMapOffAndTheIconOpensTheStatsAgain) {
    Run(0.5);
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Panel/MapButton"));
    ASSERT_TRUE(MapCamera().activeSelf());
    // The tutorial switches the window off at its end, whatever page is open.
    Window().SetActive(false);
    EXPECT_FALSE(MapCamera().activeSelf());
    EXPECT_EQ(Water().localScale.y, 1.0f);
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    EXPECT_TRUE(Find("HUD/DolphinWindow/Page").activeInHierarchy());
    EXPECT_FALSE(MapPage().activeSelf());
    EXPECT_FALSE(MapCamera().activeSelf());
}

TEST_F(DolphinWindow, EscapeLeadsBackFromTheMapAndThenClosesTheWindow) {
    Run(0.5);
    auto tap = [&](const char* key) {
        Input::SetKey(key, true);
        Frames(1);
        Input::SetKey(key, false);
        Frames(1);
    };
    tap("Tab");
    tap("M");
    ASSERT_TRUE(MapCamera().activeSelf());
    tap("Escape");
    EXPECT_FALSE(MapCamera().activeSelf());
    EXPECT_TRUE(Window().activeSelf());
    tap("Escape");
    EXPECT_FALSE(Window().activeSelf());
    EXPECT_FALSE(Find("HUD/PauseMenu").activeSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
}

// The upgrade panel of the window is the win screen's: the same prices and refusals, and a
// purchase shows at once in the window's lines.
TEST_F(DolphinWindow, ItsUpgradePanelBuysAt200AndTheLinesFollow) {
    Run(0.5);
    StaticData::GoldCurrent = 199;
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    EXPECT_EQ(Find("HUD/DolphinWindow/Page/Upgrades/Gold").GetComponent<Text>()->text(), "199");
    EXPECT_EQ(Find("HUD/DolphinWindow/Page/Upgrades/Health/Price").GetComponent<Text>()->text(), "200");
    Player().Stats()->SetCurrentValue(StatType::health, 30);
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Upgrades/Health/Buy"));
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 1);
    EXPECT_EQ(StaticData::GoldCurrent, 199);
    StaticData::GoldCurrent = 200;
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Upgrades/Health/Buy"));
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 2);
    EXPECT_EQ(StaticData::GoldCurrent, 0);
    EXPECT_EQ(store->GetInt("HealthLevel"), 2);
    EXPECT_EQ(Find("HUD/DolphinWindow/Page/Upgrades/Health/Price").GetComponent<Text>()->text(), "300");
    EXPECT_EQ(Line("Health"), "Health: 120") << "the upgrade fills the stat to its new maximum";
    // Gold earned later shows when the window opens again.
    ASSERT_TRUE(Press("HUD/DolphinWindow/Page/Close"));
    StaticData::GoldCurrent = 35;
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    EXPECT_EQ(Find("HUD/DolphinWindow/Page/Upgrades/Gold").GetComponent<Text>()->text(), "35");
}

TEST_F(DolphinWindow, TheHerdAreaWidensPerMemberAndDropsItsMessage) {
    Run(0.5);
    ASSERT_TRUE(Press("HUD/WhaleMenu"));
    auto& box = *Window().GetComponent<StatisticBox>();
    auto* area = Find("HUD/DolphinWindow/Page/Panel/HerdArea").GetComponent<RectTransform>();
    const float width = area->sizeDelta.x;
    box.AddToHerd();
    box.AddToHerd();
    EXPECT_FLOAT_EQ(area->sizeDelta.x, width + 2 * box.herd_width_base);
    EXPECT_FALSE(Find("HUD/DolphinWindow/Page/Panel/HerdMessage").activeSelf());
    box.AddToBreed();
    EXPECT_FALSE(Find("HUD/DolphinWindow/Page/Panel/BreedMessage").activeSelf());
    // Five companions still fit in the panel.
    box.AddToHerd();
    box.AddToHerd();
    box.AddToHerd();
    const Rect herd = area->GetWorldRect();
    const Rect panel = Find("HUD/DolphinWindow/Page/Panel").GetComponent<RectTransform>()->GetWorldRect();
    EXPECT_LE(herd.xMax(), panel.xMax());
}

}  // namespace
}  // namespace bf::test
