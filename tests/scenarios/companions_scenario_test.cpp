// The herd in the real level: the roster restoring the stored companions behind the dolphin at
// level start, and a companion's fight against a creature that bites the dolphin.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/companions/ally.h"
#include "game/companions/ally_controller.h"
#include "game/companions/companion_scripts.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/player/interractable_sercher.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "platform/animation/animator.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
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
    // Runs frame by frame, the dolphin kept alive, until `done` or `seconds` have passed; whether
    // `done` came.
    template <class F>
    bool RunUntil(double seconds, F done) {
        for (int f = 0, frames = static_cast<int>(seconds * 60); f < frames; ++f) {
            if (done()) return true;
            if (f % 30 == 0) Heal();
            Frames(1);
        }
        return done();
    }
    BotController& Spawner() { return *Level().spawn_controller; }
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

TEST_F(LevelHerd, ACompanionBitesTheCreatureBitingTheDolphinAndComesBackAfterItsAggroTime) {
    // Only barracudas come out of the sea while the fight is set up.
    Spawner().keys = {"Barracuda"};
    // A player of level 5 may tame one companion: swim up to a wild one and press the button.
    StaticData::PlayerLevel = 5;
    Ally& companion = Companion(0);
    Place(companion.transform()->position() + Vector3{0, 0, 2}, 180);
    Frames(3);
    std::string why;
    ASSERT_TRUE(UI::PressButton(Find("HUD/Companion"), &why)) << why;
    Frames(1);
    ASSERT_TRUE(companion.ally);
    // Out into open water, the companion following.
    Place({0, -1, -300}, 0);
    ASSERT_TRUE(RunUntil(15, [&] {
        return SqrMagnitude(companion.transform()->position() - Player().position()) <= companion.follow_range_sqr;
    })) << "the companion follows the dolphin";

    // A barracuda from the spawner, close enough to pick a fight with the dolphin on its own.
    Food* spawned = nullptr;
    Spawner().OnSpawn.Add([&spawned](Food* f) {
        if (!spawned) spawned = f;
    });
    ASSERT_TRUE(RunUntil(10, [&] { return spawned != nullptr; }));
    Spawner().keys = {"Clam"};
    auto* barracuda = dynamic_cast<NPCBehaviour*>(spawned);
    ASSERT_NE(barracuda, nullptr);
    barracuda->transform()->SetPosition(Player().position() + Player().transform()->forward() * 6.0f);
    std::vector<NPCBehaviour*> reports;
    double lastReport = 0;
    Player().OnAttackEnemy.Add([&](NPCBehaviour* n) {
        reports.push_back(n);
        lastReport = Time::timeAsDouble;
    });
    ASSERT_TRUE(RunUntil(10, [&] { return !reports.empty(); })) << "the barracuda bites the dolphin";
    EXPECT_EQ(reports[0], barracuda);
    EXPECT_EQ(companion.enemy.get(), barracuda) << "the companion takes the biter as its enemy";
    EXPECT_EQ(companion.target.get(), barracuda->transform());
    EXPECT_TRUE(companion.anim->GetBool("Agrro"));

    // The dolphin never bites: every point the barracuda loses is the companion's.
    std::vector<int32_t> losses;
    int32_t hp = barracuda->hp;
    ASSERT_TRUE(RunUntil(30, [&] {
        if (barracuda->hp != hp) losses.push_back(hp - barracuda->hp);
        hp = barracuda->hp;
        return barracuda->Dead();
    })) << "the companion kills it, hp " << barracuda->hp;
    EXPECT_EQ(Count("sound", "clip", "bite"), 0u) << "the dolphin never bit";
    // Bite by bite the companion's damage, the last one taking what was left.
    ASSERT_EQ(losses.size(), static_cast<size_t>((barracuda->max_hp + companion.damage - 1) / companion.damage));
    for (size_t i = 0; i + 1 < losses.size(); ++i)
        EXPECT_EQ(losses[i], companion.damage) << "bite " << i;
    EXPECT_EQ(losses.back(), barracuda->max_hp - companion.damage * static_cast<int32_t>(losses.size() - 1));
    EXPECT_TRUE(std::all_of(reports.begin(), reports.end(), [&](NPCBehaviour* n) { return n == barracuda; }));

    // The fight is over. The dolphin swims off; the companion keeps its enemy until agrro_time
    // after the last bite it was told of, then comes back.
    const double over = lastReport + companion.agrro_time;
    Place({0, -1, -340}, 0);
    ASSERT_TRUE(RunUntil(companion.agrro_time + 1, [&] { return Time::timeAsDouble >= over - 0.1; }));
    EXPECT_EQ(companion.enemy.get(), barracuda) << "still cooling down";
    ASSERT_TRUE(RunUntil(0.3, [&] { return Time::timeAsDouble >= over + 0.1; }));
    EXPECT_EQ(companion.enemy.get(), nullptr);
    EXPECT_EQ(companion.target.get(), Player().transform());
    EXPECT_FALSE(companion.anim->GetBool("Agrro"));
    EXPECT_GT(SqrMagnitude(companion.transform()->position() - Player().position()), companion.follow_range_sqr);
    EXPECT_TRUE(RunUntil(15, [&] {
        return SqrMagnitude(companion.transform()->position() - Player().position()) <= companion.follow_range_sqr;
    })) << "it swims back to the dolphin";
}

// The level's companion scripts: the wild dolphins' range around the dolphin, held off while the
// level settles, hides the take-as-companion button when the dolphin leaves one behind; babies
// keep half their parent's size, their model at its full scale.
TEST_F(LevelHerd, TheRangeAroundTheDolphinHidesTheCompanionButtonWhenAWildDolphinIsLeftBehind) {
    GameObject& rangeObj = Find("Player/AllyRange");
    auto* range = rangeObj.GetComponent<SphereCollider>();
    auto* hider = rangeObj.GetComponent<neutralToAlly>();
    ASSERT_NE(range, nullptr);
    ASSERT_NE(hider, nullptr);
    EXPECT_EQ(hider->btnGetAlly.get(), &Find("HUD/Companion"));
    Run(1);
    EXPECT_FALSE(range->enabled()) << "held off at the level's start";
    Run(1.5);
    EXPECT_TRUE(range->enabled());
    EXPECT_EQ(Companion(0).tag(), "neutral");
    EXPECT_EQ(world->FindObjectsOfType<AllayManager>().size(), 1u);

    StaticData::PlayerLevel = 5;
    Ally& wild = Companion(0);
    Place(wild.transform()->position() + Vector3{0, 0, 2}, 180);
    Frames(3);
    GameObject& button = *Player().btn_ally_image->gameObject();
    ASSERT_TRUE(button.activeSelf()) << "the button offers the wild dolphin";
    // With the dolphin's own finder deaf, only the range can take the button away.
    Player().gameObject()->GetComponent<InterractableSercher>()->SetEnabled(false);
    Place(wild.transform()->position() + Vector3{0, 0, 40}, 0);
    Frames(3);
    EXPECT_FALSE(button.activeSelf());
    EXPECT_FALSE(wild.ally) << "left wild";
}

TEST_F(LevelHerd, BabiesStayHalfSizeWithTheirModelAtFullScale) {
    RestartWith("0,1", 2);
    Run(1);
    std::vector<Ally*> babies;
    for (Ally* a : world->FindObjectsOfType<Ally>())
        if (a->gameObject()->name == "Child") babies.push_back(a);
    ASSERT_EQ(babies.size(), 2u);
    for (Ally* baby : babies) {
        EXPECT_EQ(baby->tag(), "ally");
        EXPECT_FLOAT_EQ(baby->transform()->localScale.x, 0.5f);
        const GameObject* model = baby->anim->gameObject();
        const auto* script = model->GetComponent<allyScript>();
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->iAmYourChild);
        EXPECT_EQ(model->transform()->localScale, Vec3::one);
        EXPECT_EQ(script->pl.get(), Player().gameObject());
    }
}

}  // namespace
}  // namespace bf::test
