/*
 * Checks what happens when a dolphin comes near the player: a tame or breed button, a message
 * naming the level still needed, or nothing. The outcome depends on the player's level, the
 * companions and children already counted, and the dolphin's `ally` and `child_flag`. Tests set
 * these first, then move the dolphin from far to near, because the player decides on its arrival.
 * AddAlly then stands for the button press, and the results are read from the dolphin, the counts,
 * the store and the traced message line.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/companions/ally.h"
#include "game/flow/static_data.h"
#include "tests/game/player/interaction_rig.h"

namespace bf::test {
namespace {

class Taming : public InteractionRig {
protected:
    // The base set-up has to come first, since it provides the world and player used here. The 12
    // seconds are the quiet period that the waits in the tests are measured against.
    void SetUp() override {
        InteractionRig::SetUp();
        player->ally_info_popup_delay = 12;
        herd = world.CreateObject("Herd");
    }

    // A wild dolphin at a fixed place, with the template of its baby.
    Ally* MakeDolphin(const Vector3& at, const std::string& name = "Wild") {
        // Dolphins hang under the herd while the baby template stays outside it, so looking for
        // "Child" under the herd finds only a baby that was really made. The scales 1.5 and 0.8
        // differ so that a baby sized from its parent would be noticed.
        GameObject* obj = world.CreateObject(name, herd->transform());
        obj->transform()->SetPosition(at);
        obj->transform()->localScale = {1.5f, 1.5f, 1.5f};
        obj->AddComponent<SphereCollider>()->radius = 0.5f;
        Ally* dolphin = obj->AddComponent<Ally>();
        dolphin->move_speed = 4;
        GameObject* baby = world.CreateObject(name + "Baby");
        baby->transform()->localScale = {0.8f, 0.8f, 0.8f};
        baby->AddComponent<Ally>()->move_speed = 5;
        dolphin->baby_template = baby;
        return dolphin;
    }

    // Writes the shared static values directly. Call it before a dolphin comes near, as the counts
    // decide which level is asked for.
    void Level(int32_t player_level, int32_t allies = 0, int32_t children = 0) {
        StaticData::PlayerLevel = player_level;
        StaticData::ally_info.ally_count = allies;
        StaticData::ally_info.child_count = children;
    }
    // The step after the move lets the player notice that the dolphin has gone; without it a later
    // Come would not be a new arrival.
    void Leave(Ally* a) {
        a->transform()->SetPosition(kFar);
        Step();
    }
    // Pass another place for a second dolphin, so that the two do not sit on the same spot.
    void Come(Ally* a, const Vector3& at = kNear) {
        a->transform()->SetPosition(at);
        Step();
    }
    // Texts the message line showed, in order.
    std::vector<std::string> Messages() const {
        // Reads the trace rather than the label, so messages since replaced still count. Empty
        // texts are skipped, which keeps ClearMessageLine out of the list.
        const std::string line = level->popup->label->gameObject()->Path();
        std::vector<std::string> out;
        for (const Json& e : trace.Events("text"))
            if (e.value("path", "") == line && !e.value("text", "").empty())
                out.push_back(e.value("text", ""));
        return out;
    }
    // So that the same message shown again is a change of the line the trace records.
    void ClearMessageLine() { level->popup->label->SetText(""); }

    GameObject* herd = nullptr;
};

TEST_F(Taming, TooLowForACompanionSaysTheLevelOncePerQuietPeriod) {
    Level(4);
    Ally* wild = MakeDolphin(kFar);
    Come(wild);
    EXPECT_FALSE(AllyShown());
    EXPECT_EQ(Messages(), std::vector<std::string>{"You must be at lest level 5 to get a new ally"});
    EXPECT_FALSE(player->ally_info_popup_enable);
    // Within the quiet period of 12 s: nothing.
    ClearMessageLine();
    Leave(wild);
    Seconds(11);
    Come(wild);
    EXPECT_EQ(Messages().size(), 1u);
    // After it the message can show again.
    Leave(wild);
    // 11 + 1.2 = 12.2 s since the message, just past the 12. The silent visit at 11 s must not
    // have restarted the wait, or the flag would still be false here.
    Seconds(1.2);
    EXPECT_TRUE(player->ally_info_popup_enable);
    Come(wild);
    EXPECT_EQ(Messages(), std::vector<std::string>(2, "You must be at lest level 5 to get a new ally"));
    EXPECT_FALSE(player->ally_info_popup_enable);
    EXPECT_FALSE(AllyShown());
}

TEST_F(Taming, OneQuietPeriodServesBothMessages) {
    Level(9, 1, 0);
    Ally* wild = MakeDolphin(kFar, "Wild");
    Ally* tame = MakeDolphin(kFar, "Tame");
    tame->ally = true;
    Come(wild);
    // At level 9 this one would bring the breeding message, but the wild dolphin's message has
    // just begun the quiet period, so it stays silent until the wait of 12.2 s is over.
    Come(tame, {-2, -10, 0});
    EXPECT_EQ(Messages(), std::vector<std::string>{"You must be at lest level 15 to get a new ally"});
    Leave(wild);
    Leave(tame);
    Seconds(12.2);
    Come(tame);
    EXPECT_EQ(Messages().back(), "You must be at lest level 10 to breed");
}

TEST_F(Taming, AtLevelFiveTheButtonTamesAndTheCountIsSaved) {
    Level(5);
    Ally* wild = MakeDolphin(kFar);
    int tamed = 0;
    // Counts only events that carry this very dolphin, so one raised with another would leave the
    // count at 0.
    wild->OnTame.Add([&](Ally* a) { tamed += a == wild; });
    Come(wild);
    ASSERT_TRUE(AllyShown());
    EXPECT_EQ(AllyLook(), "tame_look");
    EXPECT_TRUE(Messages().empty());

    player->AddAlly();
    EXPECT_TRUE(wild->ally);
    EXPECT_EQ(tamed, 1);
    EXPECT_EQ(StaticData::ally_info.AllyCount(), 1);
    // The default of -1 tells a count that was never saved from a saved 0.
    EXPECT_EQ(store->GetInt("AllyCount", -1), 1);
    EXPECT_FALSE(AllyShown());

    // A second wild dolphin now needs level 15.
    Ally* second = MakeDolphin(kFar, "Second");
    Come(second, {-2, -10, 0});
    EXPECT_FALSE(AllyShown());
    EXPECT_EQ(Messages(), std::vector<std::string>{"You must be at lest level 15 to get a new ally"});
}

TEST_F(Taming, AtLevelTenTheButtonBreedsAHalfSizeChildFiveUnitsAlongWorldX) {
    Level(12, 1, 0);
    Ally* mate = MakeDolphin(kFar);
    mate->AddToHerd();
    Come(mate);
    ASSERT_TRUE(AllyShown());
    EXPECT_EQ(AllyLook(), "breed_look");

    player->AddAlly();
    GameObject* child = herd->transform()->Find("Child") ? herd->transform()->Find("Child")->gameObject() : nullptr;
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->activeSelf());
    const Vector3 at = child->transform()->position();
    // The offset is along the world's x axis, whatever way the player faces.
    const Vector3 expected = player->position() + Vector3{5, 0, 0};
    EXPECT_NEAR(Distance(at, expected), 0, 1e-4f);
    // Half the template's own scale, under the parent's frame.
    EXPECT_NEAR(child->transform()->localScale.x, 0.4f, 1e-5f);
    Ally* baby = child->GetComponent<Ally>();
    EXPECT_TRUE(baby->ally);
    // The same flag marks a baby and a parent that has bred, so neither of them can breed.
    EXPECT_TRUE(baby->child_flag);
    EXPECT_TRUE(mate->child_flag);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 1);
    EXPECT_EQ(store->GetInt("ChildCount", -1), 1);
    EXPECT_FALSE(AllyShown());

    // The parent cannot breed again: nothing at all when it comes near.
    Leave(mate);
    // With one child counted the next breeding needs level 20, which level 12 does not reach. That
    // no message appears shows that the parent's flag rules it out before the level matters.
    Come(mate);
    EXPECT_FALSE(AllyShown());
    EXPECT_TRUE(Messages().empty());
}

// MakeBaby only creates the baby; counting is left to AddAlly. It also works at level 3 and with a
// mate far away, so a caller must check level and distance itself.
TEST_F(Taming, MakeBabyLeavesTheCountToItsCaller) {
    Level(3);
    Ally* mate = MakeDolphin({30, -10, 30});
    mate->AddToHerd();
    Ally* baby = player->MakeBaby(mate);
    ASSERT_NE(baby, nullptr);
    EXPECT_EQ(baby->name(), "Child");
    EXPECT_EQ(baby->transform()->parent(), herd->transform());
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 0);
}

// The button still appears, because the missing template matters only once it is pressed. The
// press then hides the button but leaves the count and the parent's flag alone, so no breeding is
// used up.
TEST_F(Taming, ACompanionWithoutABabyTemplateMakesNoBabyAndCountsNone) {
    Level(12, 1, 0);
    Ally* mate = MakeDolphin(kFar);
    mate->baby_template = nullptr;
    mate->AddToHerd();
    Come(mate);
    ASSERT_TRUE(AllyShown());
    player->AddAlly();
    EXPECT_EQ(herd->transform()->Find("Child"), nullptr);
    EXPECT_FALSE(mate->child_flag);
    EXPECT_EQ(StaticData::ally_info.ChildCount(), 0);
    EXPECT_FALSE(AllyShown());
}

// One meeting and its outcome: `tamed` and `bred` become the dolphin's `ally` and `child_flag`.
// Both pointers may be null, which means that nothing is shown.
struct QuietCase {
    const char* name;
    int32_t level;
    bool tamed;
    bool bred;
    int32_t allies;
    int32_t children;
    const char* message;  // null: none
    const char* look;     // null: no button
};

class NearADolphin : public Taming, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(NearADolphin, ShowsTheButtonTheMessageOrNothing) {
    const QuietCase c = GetParam();
    Level(c.level, c.allies, c.children);
    Ally* dolphin = MakeDolphin(kFar);
    // The flags are set while the dolphin is still far away, so they are in place when the player
    // first meets it.
    dolphin->ally = c.tamed;
    dolphin->child_flag = c.bred;
    Come(dolphin);
    EXPECT_EQ(AllyShown(), c.look != nullptr);
    if (c.look) {
        EXPECT_EQ(AllyLook(), c.look);
    }
    if (c.message) {
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(Messages().empty());
    }
}

// The count already held picks the level needed. For breeding, no child asks for level 10 and one
// for level 20; with two, level 30 is enough, and with three there is neither button nor message.
// For taming, two companions are no obstacle at level 25, while four at level 35 bring nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearADolphin,
    ::testing::Values(
        QuietCase{"Level9Breeding", 9, true, false, 1, 0, "You must be at lest level 10 to breed", nullptr},
        QuietCase{"Level19SecondBaby", 19, true, false, 2, 1, "You must be at lest level 20 to breed", nullptr},
        QuietCase{"BabyOrBredCompanion", 30, true, true, 1, 0, nullptr, nullptr},
        QuietCase{"PastEveryBabyLevel", 30, true, false, 3, 3, nullptr, nullptr},
        QuietCase{"PastEveryBabyLevelWithRoom", 30, true, false, 3, 2, nullptr, "breed_look"},
        QuietCase{"PastEveryCompanionLevel", 35, false, false, 4, 0, nullptr, nullptr},
        QuietCase{"Level25ThirdCompanion", 25, false, false, 2, 0, nullptr, "tame_look"}),
    CaseName);

TEST_F(Taming, TheLastDolphinLeavingHidesTheButton) {
    Level(5);
    Ally* wild = MakeDolphin(kFar);
    Come(wild);
    // Without this check the last expectation would also pass if the button had never been shown.
    ASSERT_TRUE(AllyShown());
    Leave(wild);
    EXPECT_FALSE(AllyShown());
}

}  // namespace
}  // namespace bf::test
