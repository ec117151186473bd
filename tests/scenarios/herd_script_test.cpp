// A script tames a companion, breeds with it and restarts the level; the roster brings the herd
// back from the store at its places behind the dolphin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/companions/ally.h"
#include "game/companions/ally_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "platform/core/time.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class HerdByScript : public LevelScenario {
protected:
    AllyController& Roster() { return *Level().ally_controller; }
};

TEST_F(HerdByScript, TamedAndBredCompanionComesBackWithItsBabyAfterARestart) {
    // A player of level 12 may have one companion and one baby.
    StaticData::PlayerLevel = 12;
    const Vector3 wild = Roster().allies.at(0)->transform()->position();
    const std::string at = "[" + std::to_string(wild.x) + ", " + std::to_string(wild.y) + ", " +
                           std::to_string(wild.z + 2) + "]";
    RunScript(R"({"t": 0.2, "do": "move", "path": "Player", "position": )" + at + R"(}
{"t": 0.5, "do": "press", "path": "HUD/Companion"}
{"t": 0.6, "do": "move", "path": "Player", "position": [0, -1, -300]}
{"t": 0.8, "do": "move", "path": "Companions/Dolphin1", "position": [0, -1, -298]}
{"t": 1.0, "do": "press", "path": "HUD/Companion"}
)",
              1.5);
    EXPECT_TRUE(Roster().allies.at(0)->ally);
    EXPECT_TRUE(Roster().allies.at(0)->child_flag);
    EXPECT_EQ(store->GetString("TamedAllies"), "0");
    EXPECT_EQ(store->GetInt("AllyCount", -1), 1);
    EXPECT_EQ(store->GetInt("ChildCount", -1), 1);

    RunScript(
        R"({"t": 1.6, "do": "call", "path": "LevelController", "component": "MainConroller", "method": "Restart"})",
        0.2);
    // The new level's herd, restored from the store.
    Ally& companion = *Roster().allies.at(0);
    EXPECT_TRUE(companion.ally);
    EXPECT_TRUE(companion.child_flag);
    EXPECT_FALSE(Roster().allies.at(1)->ally);
    const Transform& p = *Player().transform();
    const Vector3 place = p.position() - p.forward() * 25.0f - p.right() * 30.0f;
    EXPECT_LT(Distance(companion.transform()->position(), place), 0.5f);
    std::vector<Ally*> babies;
    for (Ally* a : world->FindObjectsOfType<Ally>())
        if (a->name() == "Child") babies.push_back(a);
    ASSERT_EQ(babies.size(), 1u);
    EXPECT_TRUE(babies[0]->ally);
    EXPECT_TRUE(babies[0]->child_flag);
}

}  // namespace
}  // namespace bf::test
