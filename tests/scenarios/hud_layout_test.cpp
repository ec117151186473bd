// The level's HUD as laid out on screens of several shapes, and the numbers its bars show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf {
namespace {

struct ScreenShape {
    const char* name;
    int width, height;
};

class HudLayout : public test::LevelScenario, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void TearDown() override {
        Screen::SetSize(1280, 720);
        LevelScenario::TearDown();
    }

    // The on-screen extent of an element with everything drawn under it (a bar with its icon).
    Rect Extent(const std::string& path) {
        GameObject& go = Find(path);
        Rect r = go.GetComponent<RectTransform>()->GetWorldRect();
        for (Transform* child : go.transform()->children()) {
            auto* rt = child->gameObject()->GetComponent<RectTransform>();
            if (!rt || !child->gameObject()->activeSelf()) continue;
            Rect c = rt->GetWorldRect();
            const float x0 = std::min(r.xMin(), c.xMin()), y0 = std::min(r.yMin(), c.yMin());
            const float x1 = std::max(r.xMax(), c.xMax()), y1 = std::max(r.yMax(), c.yMax());
            r = {x0, y0, x1 - x0, y1 - y0};
        }
        return r;
    }
};

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Every control and readout of the HUD stays whole on the screen and clear of every other, so
// that none hides another or takes another's touches. The eat and companion buttons come and go,
// and the development panel's button shows in development runs; all are laid out as if shown.
TEST_P(HudLayout, ControlsAndReadoutsFitAndKeepClearOfEachOther) {
    const ScreenShape shape = GetParam();
    Screen::SetSize(shape.width, shape.height);
    const std::vector<std::string> parts = {
        "HUD/Joystick", "HUD/HeightSlider", "HUD/Jump",       "HUD/Attack",     "HUD/Dash",
        "HUD/Eat",      "HUD/Companion",    "HUD/Bars/Health", "HUD/Bars/Energy", "HUD/Bars/Hunger",
        "HUD/Bars/Water", "HUD/Message",    "HUD/MissionBox", "HUD/GoldIcon",   "HUD/Gold",
        "HUD/Pause",    "HUD/WhaleMenu", "DevPanel/Open"};
    const Vector2 screen = Screen::referenceSize();
    std::vector<Rect> rects;
    for (const std::string& p : parts) {
        Rect r = Extent(p);
        EXPECT_GE(r.xMin(), 0) << p << " is cut at the left: " << Describe(r);
        EXPECT_GE(r.yMin(), 0) << p << " is cut at the bottom: " << Describe(r);
        EXPECT_LE(r.xMax(), screen.x) << p << " is cut at the right: " << Describe(r);
        EXPECT_LE(r.yMax(), screen.y) << p << " is cut at the top: " << Describe(r);
        rects.push_back(r);
    }
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(Overlap(rects[i], rects[j]))
                << parts[i] << " " << Describe(rects[i]) << " runs into " << parts[j] << " " << Describe(rects[j]);
}

// The dolphin's window on every screen: its panel, the upgrade panel's rows and its close button
// whole on the screen and clear of each other; the map's back button inside the band above the
// map's view.
TEST_P(HudLayout, TheDolphinWindowFitsAndItsPartsKeepClearOfEachOther) {
    const ScreenShape shape = GetParam();
    Screen::SetSize(shape.width, shape.height);
    const Vector2 screen = Screen::referenceSize();
    auto inside = [&](const std::string& p, const Rect& r) {
        EXPECT_GE(r.xMin(), 0) << p << ": " << Describe(r);
        EXPECT_GE(r.yMin(), 0) << p << ": " << Describe(r);
        EXPECT_LE(r.xMax(), screen.x) << p << ": " << Describe(r);
        EXPECT_LE(r.yMax(), screen.y) << p << ": " << Describe(r);
    };
    const std::string page = "HUD/DolphinWindow/Page/";
    const Rect panel = Extent(page + "Panel"), close = Extent(page + "Close");
    inside("Panel", panel);
    inside("Close", close);
    for (const char* row : {"Title", "Gold", "Health", "Energy", "Hunger", "Water", "Crit", "CritLabel"}) {
        const Rect r = Extent(page + "Upgrades/" + row);
        inside(row, r);
        EXPECT_FALSE(Overlap(r, panel)) << row << " runs into the panel";
        EXPECT_FALSE(Overlap(r, close)) << row << " runs into the close button";
    }
    EXPECT_FALSE(Overlap(panel, close));
    const Rect back = Extent("HUD/DolphinWindow/Map/Back");
    EXPECT_GE(back.yMin(), screen.y * 0.9f) << "the map's view starts at 90 % of the height";
    EXPECT_LE(back.yMax(), screen.y);
}

INSTANTIATE_TEST_SUITE_P(Screens, HudLayout,
                         ::testing::Values(ScreenShape{"Reference1280x720", 1280, 720},
                                           ScreenShape{"Short1280x400", 1280, 400},
                                           ScreenShape{"Phone2400x1080", 2400, 1080},
                                           ScreenShape{"Full1920x1080", 1920, 1080},
                                           ScreenShape{"Square1024x768", 1024, 768},
                                           ScreenShape{"Small800x600", 800, 600}),
                         [](const ::testing::TestParamInfo<ScreenShape>& tc) { return tc.param.name; });

using HudNumbers = test::LevelScenario;

// Each bar shows its stat in points: full at the start, and the hunger label follows its falls.
TEST_F(HudNumbers, EachBarShowsItsValueAsANumber) {
    Frames(1);
    for (const char* bar : {"Health", "Energy", "Hunger", "Water"}) {
        const Text* label = Find(std::string("HUD/Bars/") + bar + "/Value").GetComponent<Text>();
        ASSERT_NE(label, nullptr) << bar;
        EXPECT_EQ(label->text(), "100") << bar;
    }
    // An upgrade raises the maximum and fills the stat: the number follows.
    StaticData::StatLevels[StatType::health] = 3;
    Player().StatIncreased(StatType::health);
    EXPECT_EQ(Find("HUD/Bars/Health/Value").GetComponent<Text>()->text(), "140");
    PlayerStats& stats = *Player().Stats();
    stats[StatType::hunger] = 37;
    EXPECT_EQ(Find("HUD/Bars/Hunger/Value").GetComponent<Text>()->text(), "37");
    stats[StatType::hunger] = 0;
    EXPECT_EQ(Find("HUD/Bars/Hunger/Value").GetComponent<Text>()->text(), "0");
}

}  // namespace
}  // namespace bf
