/*
 * Runs the level controller on a player rig with a settings store and a trace, and checks what its
 * operations do to gold, levels, time, the joystick and the loaded scene. A test builds the level,
 * sets the static progress values, calls one operation and reads the results from those values,
 * the store, the UI and the traced events. Building the level loads the progress, so values meant
 * for the store go in before it and values meant for memory after it. A scene load is checked one
 * frame after the call that asks for it.
 */
#include "game/flow/level_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/creatures/npc_behaviour.h"
#include "tests/game/player/player_rig.h"
#include "tests/game/support/marker_scenes.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

// The two scenes the level leaves to exist as files holding one marker object each, so that a
// load really replaces the level.
class LevelTest : public test::PlayerRig {
protected:
    // The marker scenes are made after the rig and removed before it is torn down.
    void SetUp() override {
        PlayerRig::SetUp();
        scenes_ = std::make_unique<test::MarkerScenes>(
            "level-controller", std::initializer_list<const char*>{MainConroller::kLevelScene, MainConroller::kMenuScene});
    }
    void TearDown() override {
        scenes_.reset();
        PlayerRig::TearDown();
    }
    // The names come back in trace order with repeats kept, so comparing with a one-name list also
    // fails when a scene is loaded twice.
    std::vector<std::string> ScenesLoaded() const {
        std::vector<std::string> out;
        for (auto& e : trace.Events("scene"))
            out.push_back(e["name"]);
        return out;
    }
    Color KnobColour() const { return level->joystick->GetComponent<Image>()->color; }
    Color BackColour() const { return level->joystickBack->GetComponent<Image>()->color; }
    std::string GoldText() const { return level->gold->text(); }

    // A creature that died, as the spawner's OnDeath reports it.
    NPCBehaviour* Creature(int32_t reward) {
        GameObject* obj = world.CreateObject("Creature");
        // Switched off before the behaviour is added, so a bare object with nothing but a reward
        // is enough.
        obj->SetActive(false);
        auto* npc = obj->AddComponent<NPCBehaviour>();
        npc->reward = reward;
        return npc;
    }

    std::unique_ptr<test::MarkerScenes> scenes_;
};

TEST_F(LevelTest, StartUpLoadsTheProgressStartsThePlayerAndShowsTheGoldWithoutTouchingTime) {
    store->SetInt("GoldCurrent", 345);
    // Time is stopped beforehand so that a start-up which set it running would be noticed at the
    // end.
    Time::timeScale = 0;
    BuildLevel();
    EXPECT_EQ(MainConroller::Instance.get(), level);
    EXPECT_TRUE(StaticData::loaded);
    EXPECT_EQ(StaticData::GoldCurrent, 345);
    EXPECT_EQ(PlayerController::Instance(), player);
    ASSERT_NE(player->Stats(), nullptr);
    EXPECT_EQ(MonoPull::Instance.get(), level->pull.get());
    EXPECT_EQ(GoldText(), "345");
    EXPECT_EQ(Time::timeScale, 0);
    // An error that was merely logged fails the test too, with its text as the message.
    for (auto& e : trace.Errors())
        ADD_FAILURE() << e;
}

// A tutorial object that carries no tutorial: the start-up reads the key and goes on either way.
TEST_F(LevelTest, StartUpGoesOnWithoutATutorialWhetherTheKeyIsPresentOrNot) {
    // The second pass builds another level in the same world, and the instance must then be the
    // newer one.
    for (bool completed : {false, true}) {
        if (completed) store->SetInt("TutorialCompleted", 1);
        BuildLevel();
        EXPECT_EQ(MainConroller::Instance.get(), level) << completed;
        for (auto& e : trace.Errors())
            ADD_FAILURE() << e;
    }
}

TEST_F(LevelTest, AKillPaysTheRewardLevelsUpPlaysTheEventAndFloatsAYellowTextAhead) {
    BuildLevel();
    StaticData::PlayerLevel = 1;
    // The reward makes the total 105, just past the 100 that level 1 needs, so this one kill
    // raises the level.
    StaticData::GoldTotal = 90;
    StaticData::GoldCurrent = 200;
    player->transform()->SetPosition({3, -10, 4});
    player->transform()->SetEulerAngles({0, 90, 0});  // facing +x
    level->RewardForKill(Creature(15));

    EXPECT_EQ(StaticData::GoldCurrent, 215);
    EXPECT_EQ(StaticData::PlayerLevel, 2);
    EXPECT_EQ(level->popup->label->text(), "Level UP!");
    EXPECT_EQ(GoldText(), "215");
    auto sounds = trace.Events("sound");
    // The kill and the level-up together play one sound, not two.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["clip"], "event");

    auto texts = world.FindObjectsOfType<InGamePopup>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text->text, "+15");
    // The green and blue parts are 235/255 and 4/255.
    EXPECT_EQ(texts[0]->text->color, (Color{1, 0.9215686f, 0.0156863f, 1}));
    EXPECT_EQ(texts[0]->special_ttl, texts[0]->TTL);
    const Vector3 at = texts[0]->transform()->position();
    // The player stands at x = 3 and faces +x, so the text floats 12 units ahead; the other two
    // coordinates stay the player's.
    EXPECT_NEAR(at.x, 15, 1e-4);
    EXPECT_NEAR(at.y, -10, 1e-4);
    EXPECT_NEAR(at.z, 4, 1e-4);
}

TEST_F(LevelTest, StartUpStartsTheSpawnerAfterThePoolThenThePlayerWhoListensToItToo) {
    // The spawner has to exist before the level is built, since the level's start-up is what
    // starts it.
    spawner = Make<BotController>("Spawner");
    spawner->respawn_cd = 3;
    spawner->keys = {"Popup"};
    BuildLevel();

    EXPECT_EQ(BotController::Instance.get(), spawner);
    EXPECT_EQ(spawner->pull.get(), level->pull.get()) << "the pool was ready when the spawner started";
    EXPECT_EQ(spawner->player.get(), player->transform());
    EXPECT_EQ(spawner->OnDeath.size(), 2u) << "the kill reward and the player's corpse offer";
    StaticData::PlayerLevel = 1;
    // With nothing earned yet, the reward of 7 stays far below the first threshold, so no level-up
    // mixes into the result.
    StaticData::GoldTotal = 0;
    const int32_t before = StaticData::GoldCurrent;

    NPCBehaviour* prey = Creature(7);
    // The death goes through the spawner's event, not straight to the reward method. A level
    // subscribed twice would pay 14 instead of 7.
    spawner->OnNPCDie(prey);

    EXPECT_EQ(StaticData::GoldCurrent, before + 7) << "the creature's own reward, once";
    EXPECT_EQ(trace.Events("sound").size(), 1u);
    EXPECT_EQ(GoldText(), std::to_string(before + 7));
    for (auto& e : trace.Errors())
        ADD_FAILURE() << e;
}

TEST_F(LevelTest, AKillWithoutLevelUpShowsNoMessage) {
    BuildLevel();
    StaticData::PlayerLevel = 1;
    // 10 + 15 = 25 stays under the 100 needed, so the kill pays without a level-up and the label
    // keeps its empty text.
    StaticData::GoldTotal = 10;
    level->RewardForKill(Creature(15));
    EXPECT_EQ(StaticData::PlayerLevel, 1);
    EXPECT_EQ(level->popup->label->text(), "");
    EXPECT_EQ(trace.Events("sound").size(), 1u);
}

struct MissionCase {
    int mission;
    bool asksForRating;
};

class MissionComplete : public LevelTest, public ::testing::WithParamInterface<MissionCase> {};

TEST_P(MissionComplete, PaysSavesRequestsAnAdvertAndAsksForRatingOnOneThreeAndFive) {
    BuildLevel();
    // Set after the level is built, so that the start-up cannot replace it.
    StaticData::MissionLevel = GetParam().mission;
    const int before = StaticData::GoldCurrent;
    level->TaskCompleted(40);
    EXPECT_EQ(StaticData::GoldCurrent, before + 40);
    // Memory and store are checked separately: a reward that was paid but not saved would pass the
    // line above and fail here.
    EXPECT_EQ(store->GetInt("GoldCurrent"), before + 40);
    EXPECT_EQ(InterstitialsShown(), 1u);
    EXPECT_EQ(RatePrompt::IsShowing(), GetParam().asksForRating);
}

// The missions that must not ask lie between and just after those that do, so a rule such as "up
// to five" would fail.
INSTANTIATE_TEST_SUITE_P(Level, MissionComplete,
                         ::testing::Values(MissionCase{1, true}, MissionCase{2, false}, MissionCase{3, true},
                                           MissionCase{4, false}, MissionCase{5, true},
                                           MissionCase{6, false}));

TEST_F(LevelTest, PauseHidesTheJoystickAndPlayShowsItOpaqueWhite) {
    BuildLevel();
    level->Pause();
    EXPECT_EQ(Time::timeScale, 0);
    // The alpha is zero as well, so the joystick is hidden by its colour while its objects stay in
    // place.
    EXPECT_EQ(KnobColour(), (Color{0, 0, 0, 0}));
    EXPECT_EQ(BackColour(), (Color{0, 0, 0, 0}));
    // Changed behind the display's back during the pause, to show that resuming writes the gold
    // text again.
    StaticData::GoldCurrent = 77;
    level->Play();
    EXPECT_EQ(Time::timeScale, 1);
    EXPECT_EQ(KnobColour(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(BackColour(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(GoldText(), "77");
}

struct NextCase {
    int mission, highest;
    int expectedMission, expectedHighest;
};

class NextLevelTable : public LevelTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextLevelTable, AdvancesTheMissionUnlocksOnlyFromTheHighestSavesAndReloads) {
    const NextCase c = GetParam();
    BuildLevel();
    // Pausing first gives the later check of the time scale something to prove.
    level->Pause();
    StaticData::MissionLevel = c.mission;
    StaticData::HigestLevel = c.highest;
    level->NextLevel();
    EXPECT_EQ(Time::timeScale, 1);
    EXPECT_EQ(StaticData::MissionLevel, c.expectedMission);
    EXPECT_EQ(StaticData::HigestLevel, c.expectedHighest);
    EXPECT_EQ(store->GetInt("HigestLevel"), c.expectedHighest);
    Frames(1);
    EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{"volcano_island"});
}

// From mission 4 with 4 the highest, both become 5. Replaying mission 2 with 4 the highest moves
// on to 3 and leaves the highest at 4.
INSTANTIATE_TEST_SUITE_P(Level, NextLevelTable,
                         ::testing::Values(NextCase{4, 4, 5, 5}, NextCase{2, 4, 3, 4}, NextCase{1, 1, 2, 2}));

TEST_F(LevelTest, LoadLastPlaysTheHighestMissionWithoutSavingOrResuming) {
    BuildLevel();
    level->Pause();
    StaticData::HigestLevel = 7;
    StaticData::MissionLevel = 2;
    const int storedGold = store->GetInt("GoldCurrent");
    // Memory now differs from the store by 500, so a save made on the way would show up in the
    // stored gold.
    StaticData::GoldCurrent = storedGold + 500;
    level->LoadLast();
    EXPECT_EQ(StaticData::MissionLevel, 7);
    EXPECT_EQ(Time::timeScale, 0);
    EXPECT_EQ(KnobColour(), (Color{0, 0, 0, 0}));
    EXPECT_EQ(store->GetInt("GoldCurrent"), storedGold);
    // The 7 was put in memory only, so finding it in the store would also mean that something had
    // saved.
    EXPECT_NE(store->GetInt("HigestLevel"), 7);
    // Paused game time does not hold back a scene load.
    Frames(1);
    EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{"volcano_island"});
}

TEST_F(LevelTest, RestartAndMenuResumeAndLoadAFreshScene) {
    struct Case {
        const char* operation;  // as the lose screen's buttons call it
        const char* scene;
    };
    const Case cases[] = {{"Restart", "volcano_island"}, {"Menu", "menu"}};
    for (const Case& c : cases) {
        // Each case must see its own load alone, without the one from the case before.
        trace.Clear();
        // The load took the previous dolphin with the previous level.
        if (&c != &cases[0]) BuildPlayer();
        BuildLevel();
        // This reference reads as null once its object is destroyed, which a raw pointer could not
        // tell us after the load.
        Ref<MainConroller> old = level;
        level->Pause();
        // The operation is called by name, so this also fails if the name is not registered.
        ASSERT_TRUE(CallMethod(level, c.operation, {}));
        EXPECT_EQ(Time::timeScale, 1) << c.scene;
        EXPECT_EQ(KnobColour(), (Color{1, 1, 1, 1})) << c.scene;
        Frames(1);
        EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{c.scene});
        EXPECT_EQ(old.get(), nullptr) << "the level was replaced";
        EXPECT_EQ(MainConroller::Instance.get(), nullptr);
        EXPECT_NE(world.Find(std::string("Marker_") + c.scene), nullptr);
    }
}

TEST_F(LevelTest, TheLevelOperationsAreReachableByNameForTheButtons) {
    BuildLevel();
    for (const char* m : {"Pause", "Play", "Restart", "Menu", "NextLevel", "LoadLast"})
        EXPECT_NE(Registry::Of<MainConroller>()->FindMethod(m), nullptr) << m;
    EXPECT_TRUE(CallMethod(level, "Pause", {}));
    EXPECT_EQ(Time::timeScale, 0);
}

}  // namespace
}  // namespace bf
