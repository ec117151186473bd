// The herd in the real level: the roster restoring the stored companions behind the dolphin at
// level start, and a companion's fight against a creature that bites the dolphin.
#include <algorithm>
#include <string>
#include <vector>

#include "game/companions/ally.h"
#include "game/companions/ally_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

class LevelHerd : public LevelScenario {
protected:
    // Stores a herd and starts the level afresh, as the next run of the game would.
    void RestartWith(const std::string& tamed, int children = 0) {
        store->SetString("TamedAllies", tamed);
        store->SetInt("ChildCount", children);
        ResetGameState();
        ASSERT_TRUE(world->LoadSceneNow("volcano_island"));
    }
    AllyController& Roster() { return *Level().ally_controller; }
    Ally& Companion(size_t i) { return *Roster().allies.at(i); }
    void Heal() {
        PlayerStats& stats = *Player().Stats();
        for (StatType t : kAllStatTypes)
            stats[t] = stats.GetMaxValue(t);
    }
};

TEST_F(LevelHerd, TheLevelHasFiveWildDolphinsEachWithItsOwnBabyTemplate) {
    ASSERT_EQ(Roster().allies.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const Ally& a = Companion(i);
        EXPECT_FALSE(a.ally) << i;
        ASSERT_TRUE(a.baby_template) << i;
        EXPECT_NE(a.baby_template->GetComponent<Ally>(), nullptr) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(a.baby_template.get(), Companion(j).baby_template.get()) << i << " and " << j;
        EXPECT_LT(a.transform()->position().y, 0) << "under water";
    }
    EXPECT_FALSE(store->HasKey("TamedAllies"));
}

TEST_F(LevelHerd, StoredCompanionsComeBackTamedBehindThePlayer) {
    RestartWith("0,3");
    const Transform& p = *Player().transform();
    const Vector3 first = p.position() - p.forward() * 25.0f - p.right() * 30.0f;
    const Vector3 second = p.position() - p.forward() * 25.0f - p.right() * 15.0f;
    EXPECT_TRUE(Companion(0).ally);
    EXPECT_TRUE(Companion(3).ally);
    EXPECT_FALSE(Companion(1).ally);
    EXPECT_LT(Distance(Companion(0).transform()->position(), first), 1e-3f);
    EXPECT_LT(Distance(Companion(3).transform()->position(), second), 1e-3f);
    // Then they swim up to the player.
    Run(8);
    for (size_t i : {0u, 3u})
        EXPECT_LE(SqrMagnitude(Companion(i).transform()->position() - Player().position()),
                  Companion(i).follow_range_sqr + 1)
            << i;
    EXPECT_EQ(store->GetString("TamedAllies"), "0,3");
}

TEST_F(LevelHerd, SavedBabiesComeBackAsHalfSizeCopiesBehindTheCompanions) {
    RestartWith("0,1,2,3,4", 3);
    const Transform& p = *Player().transform();
    std::vector<Ally*> babies;
    for (Ally* a : world->FindObjectsOfType<Ally>())
        if (a->gameObject()->name == "Child") babies.push_back(a);
    ASSERT_EQ(babies.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        const Vector3 place = p.position() - p.forward() * 50.0f + p.right() * (10.0f * static_cast<float>(j));
        EXPECT_LT(Distance(babies[j]->transform()->position(), place), 1e-3f) << j;
        EXPECT_TRUE(babies[j]->ally && babies[j]->child_flag) << j;
        EXPECT_FLOAT_EQ(babies[j]->transform()->localScale.x, 0.5f) << j;
        EXPECT_TRUE(Companion(j).child_flag) << j;
    }
    EXPECT_FALSE(Companion(3).child_flag);
    // Babies follow the player too.
    Run(12);
    for (Ally* baby : babies)
        EXPECT_LE(SqrMagnitude(baby->transform()->position() - Player().position()), baby->follow_range_sqr + 1);
}

}  // namespace
}  // namespace bf::test
