// The level's mission chain as a player meets it: the scene's chain can be completed with what the
// spawner offers and pays player levels and upgrades at a steady pace, an eat mission counts each
// meal, a kill mission with a zone counts only inside it, a reach mission completes when the
// dolphin swims in, and the win screen and its upgrade panel show the reward.
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/missions/task_controller.h"
#include "game/player/player_controller.h"
#include "game/ui/upgrade_box.h"
#include "platform/core/time.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

// Tests either read the scene's chain as data or call Play to reload the level at one mission and
// then act as the player. The spawner can be narrowed to one pool group, so a test gets the
// creature it needs without waiting for chance.
class LevelMissions : public LevelScenario {
protected:
    // Fetched anew on each call because Play reloads the level. References to the controller, its
    // tasks or a mission must be taken after Play, not carried over it.
    TaskController& Missions() { return *Level().task_controller; }
    BotController& Spawner() {
        if (!Level().spawn_controller) throw std::runtime_error("the level has no spawner");
        return *Level().spawn_controller;
    }
    // The first mission of the chain (from 1) that `fits`.
    template <class F>
    int32_t FindMission(F fits) {
        // Starts at 1 and returns the index itself, which is also the mission number that Play
        // expects. With several matches the lowest number wins.
        const auto& tasks = Missions().tasks;
        for (size_t i = 1; i < tasks.size(); ++i)
            if (fits(tasks[i])) return static_cast<int32_t>(i);
        throw std::runtime_error("no such mission in the chain");
    }
    static bool Needs(const Task& t, const std::string& key) {
        return std::any_of(t.task_keys_values.begin(), t.task_keys_values.end(),
                           [&](const auto& p) { return p->task_key == key; });
    }
    // Plays mission `n` the way the menu starts it: a fresh load of the level.
    void Play(int32_t n) {
        // The number has to be set before the restart, since the mission is picked while the level
        // loads.
        StaticData::MissionLevel = n;
        Level().Restart();
        Frames(2);
        // The counter starts at zero for each mission, and the handler is added after the load
        // because the reloaded controller does not have it yet.
        completions = 0;
        Missions().OnComplete.Add([this] { ++completions; });
    }
    // The next object the spawner hands out, spawning only pool group `key`.
    Food& NextSpawned(const std::string& key) {
        // Replaces the spawner's list of groups and leaves it replaced until the level is loaded
        // again. CreatureGroupOf and Offers read that same list, so they have to be called before
        // this.
        Spawner().keys = {key};
        Food* spawned = nullptr;
        // Keeps the first object and ignores later ones. The handler refers to a local variable,
        // so it is removed below before the method returns or throws.
        const auto id = Spawner().OnSpawn.Add([&spawned](Food* f) {
            if (!spawned) spawned = f;
        });
        // Waits up to 40 times half a second, 20 seconds in all. The dolphin is healed in each
        // round so that it does not die while waiting.
        for (int i = 0; i < 40 && !spawned; ++i) {
            Heal();
            Run(0.5);
        }
        Spawner().OnSpawn.Remove(id);
        if (!spawned) throw std::runtime_error("nothing spawned from " + key);
        return *spawned;
    }
    // The first pool group the spawner draws from whose creatures carry mission key `key`.
    std::string CreatureGroupOf(const std::string& key) {
        for (const std::string& group : Spawner().keys) {
            GameObject& g = Find("Pool/" + group);
            // The first child stands for its whole group, so a group without children is passed
            // over before index 0 is read.
            if (g.transform()->children().empty()) continue;
            auto* npc = g.transform()->children()[0]->gameObject()->GetComponent<NPCBehaviour>();
            if (npc && std::find(npc->task_keys.begin(), npc->task_keys.end(), key) != npc->task_keys.end())
                return group;
        }
        throw std::runtime_error("no creature of the spawner carries " + key);
    }
    // The spawner hands out Food, which may be a plain meal such as a clam. The cast tells a
    // creature from that, and a group without creatures ends the test with its name.
    NPCBehaviour& NextCreature(const std::string& group) {
        auto* npc = dynamic_cast<NPCBehaviour*>(&NextSpawned(group));
        if (!npc) throw std::runtime_error(group + " spawned no creature");
        return *npc;
    }
    // The text as the player sees it, "Completed: 1/3" for instance, and empty when there is
    // nothing to count.
    std::string Progress() { return Missions().task_box->progress->text(); }
    static constexpr const char* kProgressPath = "HUD/MissionBox/Progress";
    // What the spawner's pool groups offer for one mission key.
    struct Offer {
        bool killable = false;
        // Eaten as it comes (a clam) or as a corpse.
        bool edible = false;
        // True when some group offers the key on something that is not a creature. An eat mission
        // can then be done without a kill, and so without the gold a kill brings.
        bool edibleUnkilled = false;
        // Starts at the largest value so that the first creature's reward replaces it. It keeps
        // that value for a key no creature carries, so killable should be looked at before it is
        // used.
        int32_t cheapestKill = INT32_MAX;
        std::vector<std::string> groups;
    };
    std::map<std::string, Offer> Offers() {
        std::map<std::string, Offer> offers;
        // The spawner's list may name a group more than once. The set reduces it to one visit
        // each, so no group is entered twice under the same key.
        for (const std::string& group : std::set<std::string>(Spawner().keys.begin(), Spawner().keys.end())) {
            GameObject& g = Find("Pool/" + group);
            if (g.transform()->children().empty()) continue;
            const auto* food = g.transform()->children()[0]->gameObject()->GetComponent<Food>();
            if (!food) continue;
            const auto* npc = dynamic_cast<const NPCBehaviour*>(food);
            // One object can carry several keys and is then entered under each of them.
            for (const std::string& key : food->task_keys) {
                Offer& o = offers[key];
                o.groups.push_back(group);
                if (npc) {
                    o.killable = true;
                    o.cheapestKill = std::min(o.cheapestKill, npc->reward);
                    // One group with an eatable corpse is enough: a later group without one does
                    // not take the flag back.
                    o.edible = o.edible || npc->eatable_corpse;
                } else {
                    o.edible = o.edibleUnkilled = true;
                }
            }
        }
        return offers;
    }
    int completions = 0;
};

TEST_F(LevelMissions, TheChainHoldsFifteenMissionsOrMoreOfEachKindWithRisingRewardsAndZonesInTheWater) {
    const auto& tasks = Missions().tasks;
    // Stops the test if the chain is too short, since entries 0 and 1 are read without further
    // checks at the end.
    ASSERT_GE(tasks.size(), 16u) << "entry 0 and at least fifteen missions";
    std::set<TaskAction> kinds;
    for (size_t i = 1; i < tasks.size(); ++i) {
        const Task& t = tasks[i];
        SCOPED_TRACE("mission " + std::to_string(i) + ": " + t.description);
        kinds.insert(t.action_req);
        EXPECT_FALSE(t.description.empty());
        EXPECT_GT(t.reward, 0);
        // Mission 1 has no earlier mission to compare with, as entry 0 only copies it. Equal
        // rewards in a row are accepted; a drop is not.
        if (i > 1) {
            EXPECT_GE(t.reward, tasks[i - 1].reward) << "rewards rise along the chain";
        }
        // A reach mission is measured by its place and the other kinds by a count, so each must
        // have the part its progress depends on.
        if (t.action_req == TaskAction::Reach) {
            EXPECT_TRUE(t.ZoneReq()) << "a reach mission leads somewhere";
        } else {
            EXPECT_GT(t.TotalReq(), 0);
        }
        if (t.ZoneReq()) {
            const Vector3 at = t.point->position();
            // The ground must lie more than one unit below the zone's centre, and the centre must
            // not be above the surface, so the dolphin can swim there.
            EXPECT_LT(GroundUnder(at), at.y - 1) << t.point->gameObject()->Path() << " lies in the water";
            EXPECT_LE(at.y, Player().water_level);
            EXPECT_FALSE(t.point->gameObject()->activeSelf()) << "a beacon shows only for its own mission";
        }
    }
    // The set keeps one entry per kind, so its size is the number of different kinds found in the
    // chain.
    EXPECT_EQ(kinds.size(), 3u) << "eat, kill and reach";
    // Mission numbers start at 1: entry 0 is a copy of mission 1.
    EXPECT_EQ(tasks[0].action_req, tasks[1].action_req);
    EXPECT_EQ(tasks[0].description, tasks[1].description);
    EXPECT_EQ(tasks[0].reward, tasks[1].reward);
    EXPECT_EQ(tasks[0].TotalReq(), tasks[1].TotalReq());
}

TEST_F(LevelMissions, EveryMissionAsksForWhatTheSpawnerHandsOut) {
    const auto offers = Offers();
    const auto& tasks = Missions().tasks;
    for (size_t i = 1; i < tasks.size(); ++i) {
        const Task& t = tasks[i];
        SCOPED_TRACE("mission " + std::to_string(i) + ": " + t.description);
        for (const auto& pair : t.task_keys_values) {
            // Every key of a mission has to be on offer, not just one of them. The lookup stops
            // the test when it fails because the iterator is used right after.
            auto it = offers.find(pair->task_key);
            ASSERT_NE(it, offers.end()) << "nothing the spawner hands out carries " << pair->task_key;
            if (t.action_req == TaskAction::Kill) {
                EXPECT_TRUE(it->second.killable) << pair->task_key;
            }
            // Eating is satisfied by a meal that comes alive as well as by a corpse, while a kill
            // mission needs a creature.
            if (t.action_req == TaskAction::Eat) {
                EXPECT_TRUE(it->second.edible) << pair->task_key;
            }
        }
    }
}

TEST_F(LevelMissions, EachMissionZoneTakesTheDolphinInAndTheSpawnerFillsTheSeaAroundIt) {
    // Collected before the loop, while the spawner still has its full list: each round narrows it
    // further down. The map holds its own strings, so it stays valid when Play reloads the level.
    const auto offers = Offers();
    // Copied as a number because each Play replaces the controller whose task list is being
    // counted.
    const size_t count = Missions().tasks.size();
    for (size_t i = 1; i < count; ++i) {
        if (!Missions().tasks[i].ZoneReq()) continue;
        Play(static_cast<int32_t>(i));
        const Task& task = Missions().Current_task();
        SCOPED_TRACE("mission " + std::to_string(i) + ": " + task.description);
        Place(task.point->position(), 0);
        Heal();
        Run(1.2);
        EXPECT_TRUE(Missions().InZone());
        // Arriving completes a reach mission and brings up the win screen, which stops the level's
        // time, so the spawning check below applies to the other kinds.
        if (task.action_req == TaskAction::Reach) {
            EXPECT_EQ(completions, 1);
            continue;
        }
        EXPECT_FALSE(Find("Player/Arrow").activeSelf()) << "the arrow hides inside";
        // Only what the mission asks for comes out, and it does come out here.
        std::vector<std::string> groups;
        for (const auto& pair : task.task_keys_values)
            for (const std::string& g : offers.at(pair->task_key).groups)
                groups.push_back(g);
        // Other creatures would add to the count without helping the mission, so the spawner is
        // limited to the groups that carry its keys.
        Spawner().keys = groups;
        size_t spawned = 0;
        const auto id = Spawner().OnSpawn.Add([&spawned](Food*) { ++spawned; });
        // Counted before and after, because only messages from these eight rounds matter here and
        // earlier ones may already be in the log.
        const size_t errors = Count("log", "msg", "Err");
        // Eight waits of the spawner's own respawn time must bring at least six objects, so not
        // every wait has to succeed.
        for (int s = 0; s < 8; ++s) {
            Heal();
            Run(Spawner().respawn_cd);
        }
        Spawner().OnSpawn.Remove(id);
        EXPECT_GE(spawned, 6u);
        EXPECT_EQ(Count("log", "msg", "Err"), errors) << "deep water all round the zone";
    }
}

// The chain played through as a player would: each mission's kills (a creature to eat is killed
// first) at the cheapest creature that counts, then its reward, then every upgrade the gold buys,
// the cheapest first, through the level's upgrade panel.
TEST_F(LevelMissions, ThroughTheChainPlayerLevels5_10_15And20AndTheFirstUpgradesComeAtASteadyPace) {
    // Nothing is fought or eaten here: the gold is added by calculation and spent through the real
    // panel. The level is not reloaded, so the references to the tasks and the panel hold to the
    // end.
    const auto offers = Offers();
    const auto& tasks = Missions().tasks;
    UpgradeBox& panel = *Find("HUD/WinScreen/Upgrades").GetComponent<UpgradeBox>();
    // The pace is measured from a new player's state, so any progress already loaded would shift
    // every number below.
    ASSERT_EQ(StaticData::PlayerLevel, 1);
    ASSERT_EQ(StaticData::GoldCurrent, 0);
    // Entry 0 is the state before the first mission, so index n belongs to mission n and the gain
    // of mission 1 is level[1] - level[0].
    std::vector<int32_t> level{1};       // after mission n
    std::vector<int32_t> purchases{0};   // during the win screen of mission n
    for (size_t n = 1; n < tasks.size(); ++n) {
        const Task& t = tasks[n];
        for (const auto& pair : t.task_keys_values) {
            const Offer& o = offers.at(pair->task_key);
            // A kill mission earns the reward of each kill, and an eat mission does so if its food
            // must be killed first. Three creatures at 10 gold each would add 30, while three
            // clams add nothing.
            const bool kills = t.action_req == TaskAction::Kill || !o.edibleUnkilled;
            for (int32_t k = 0; kills && k < pair->value; ++k)
                StaticData::AddGold(o.cheapestKill);
        }
        StaticData::AddGold(t.reward);
        // Read after the gold of the kills and the mission has come in, before any of it is spent.
        level.push_back(StaticData::PlayerLevel);
        int32_t bought = 0;
        // Finds the lowest price anew after each purchase, since buying raises it. On equal prices
        // the earlier stat is kept. The loop ends when the cheapest stat is at its limit or costs
        // more than the gold at hand.
        while (true) {
            StatType cheapest = StatType::health;
            for (StatType s : kAllStatTypes)
                if (StaticData::GetUpgradePrice(s) < StaticData::GetUpgradePrice(cheapest)) cheapest = s;
            if (StaticData::StatLevels[cheapest] >= UpgradeBox::kMaxStatLevel ||
                StaticData::GoldCurrent < StaticData::GetUpgradePrice(cheapest))
                break;
            panel.IncreaseStat(static_cast<int32_t>(cheapest));
            ++bought;
        }
        purchases.push_back(bought);
    }
    // Gives the first mission after which the level is at least l, or -1 if there is none. A
    // mission may skip a level: with levels 1, 2, 4, 5 the call reached(3) gives 2.
    auto reached = [&](int32_t l) {
        for (size_t n = 1; n < level.size(); ++n)
            if (level[n] >= l) return static_cast<int>(n);
        return -1;
    };
    const int at5 = reached(5), at10 = reached(10), at15 = reached(15), at20 = reached(20);
    SCOPED_TRACE("levels 5, 10, 15, 20 after missions " + std::to_string(at5) + ", " + std::to_string(at10) + ", " +
                 std::to_string(at15) + ", " + std::to_string(at20));
    ASSERT_GT(at5, 0);
    // Reaching level 20 means that 10 and 15 were reached as well, so after this check none of the
    // gaps below is worked out from a -1.
    ASSERT_GT(at20, 0) << "level 20 within the chain";
    EXPECT_GE(at5, 3);
    EXPECT_LE(at5, 5);
    for (int gap : {at10 - at5, at15 - at10, at20 - at15}) {
        EXPECT_GE(gap, 3) << "five levels take a few missions";
        EXPECT_LE(gap, 6) << "and not many";
    }
    for (size_t n = 1; n < level.size(); ++n) {
        EXPECT_GE(level[n] - level[n - 1], 1) << "every mission brings a level, mission " << n;
        EXPECT_LE(level[n] - level[n - 1], 2) << "mission " << n;
    }
    // The first upgrade after a few missions, then one at least every other mission.
    int first = -1, last = -1, count = 0;
    // Looks at the chain up to the eighth upgrade and leaves the pace after that open. Upgrades
    // bought on one win screen all count, so two after mission 3 bring the sum up by two.
    for (size_t n = 1; n < purchases.size() && count < 8; ++n) {
        if (purchases[n] == 0) continue;
        if (first < 0) first = static_cast<int>(n);
        // Purchases after missions 2 and 4 are 2 apart and pass; after 2 and 5 they are 3 apart
        // and fail.
        if (last >= 0) {
            EXPECT_LE(static_cast<int>(n) - last, 2) << "upgrades after missions " << last << " and " << n;
        }
        last = static_cast<int>(n);
        count += purchases[n];
    }
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 3);
    EXPECT_GE(count, 8) << "eight upgrades within the chain";
}

TEST_F(LevelMissions, AReachMissionCompletesWhenTheDolphinSwimsIntoItsZone) {
    const int32_t n = FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; });
    Play(n);
    EXPECT_EQ(Progress(), "");
    EXPECT_FALSE(Missions().task_box->task->text().empty());
    const Task& task = Missions().Current_task();
    ASSERT_TRUE(task.point->gameObject()->activeSelf()) << "the destination's beacon is on";
    const int32_t gold = StaticData::GoldCurrent;
    Run(1);
    EXPECT_EQ(completions, 0);
    // Just outside the zone's edge, then in.
    const Vector3 centre = task.point->position();
    // Eight units beyond the radius along one axis: for a radius of 20 the dolphin is placed 28
    // from the centre. Staying incomplete here shows that the zone's edge counts, not just the
    // move towards it.
    Place(centre + Vector3{0, 0, -(task.radius + 8)}, 0);
    Run(0.5);
    EXPECT_EQ(completions, 0);
    Place(centre, 0);
    Run(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(StaticData::GoldCurrent, gold + task.reward);
    EXPECT_EQ(Count("ad", "op", "show"), 1u) << "an interstitial after the mission";
}

TEST_F(LevelMissions, TheWinScreenCountsTheRewardUpOnRealTimeWhileTheLevelIsPaused) {
    Play(FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; }));
    // Taken before the dolphin enters the zone, while the mission is surely still the current one.
    const int32_t reward = Missions().Current_task().reward;
    Place(Missions().Current_task().point->position(), 0);
    Run(0.2);
    ASSERT_EQ(completions, 1);
    EXPECT_TRUE(Find("HUD/WinScreen").activeSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    const Text& money = *Find("HUD/WinScreen/Panel/Money").GetComponent<Text>();
    const Vector3 at = Player().position();
    Run(0.8);  // the entry animation asks for the sum, and the count runs
    // The text may still be empty if the count has not begun, and std::stoi would throw on that.
    // The -1 turns this case into an ordinary failed check.
    const int32_t partway = money.text().empty() ? -1 : std::stoi(money.text());
    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, reward);
    Run(1.0);
    EXPECT_EQ(money.text(), std::to_string(reward));
    // An exact comparison, since with time at 0 the dolphin must not move at all, even though
    // frames go on running.
    EXPECT_EQ(Player().position(), at) << "the level stands still behind the screen";
    EXPECT_EQ(Time::timeScale, 0.0f);
}

TEST_F(LevelMissions, TheUpgradePanelOnTheWinScreenShowsTheGoldWithTheMissionsReward) {
    Play(FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; }));
    const int32_t reward = Missions().Current_task().reward;
    StaticData::GoldCurrent = 150;
    // This is the level controller's own Play, which resumes the level, not the fixture's Play
    // with a mission number.
    Level().Play();  // the level's own gold line shows the 150
    Place(Missions().Current_task().point->position(), 0);
    Run(0.2);
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(Find("HUD/WinScreen/Upgrades").activeInHierarchy());
    // For a reward of 100 the panel would have to read 250. Gold read before the reward was paid
    // would show 150 instead.
    EXPECT_EQ(StaticData::GoldCurrent, 150 + reward);
    EXPECT_EQ(Find("HUD/WinScreen/Upgrades/Gold").GetComponent<Text>()->text(), std::to_string(150 + reward))
        << "the panel shows the gold the player can spend now";
    // The level's own line is refreshed when play resumes.
    EXPECT_EQ(Find("HUD/Gold").GetComponent<Text>()->text(), "150");
}

TEST_F(LevelMissions, AnUpgradeOnTheWinScreenIsRefusedAt199GoldAndBoughtAt200) {
    Play(FindMission([](const Task& t) { return t.action_req == TaskAction::Reach; }));
    Place(Missions().Current_task().point->position(), 0);
    Run(0.2);
    ASSERT_TRUE(Find("HUD/WinScreen/Upgrades").activeInHierarchy());
    GameObject& buy = Find("HUD/WinScreen/Upgrades/Health/Buy");
    std::string why;
    // Set directly, which overwrites the mission's reward, so the test stands exactly one gold
    // below the price of 200.
    StaticData::GoldCurrent = 199;
    // The tap itself succeeds even with too little gold. The refusal lies in the purchase, and
    // shows in the unchanged level and gold.
    ASSERT_TRUE(UI::PressButton(buy, &why)) << why;
    Frames(1);
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 1);
    EXPECT_EQ(StaticData::GoldCurrent, 199);
    StaticData::GoldCurrent = 200;
    ASSERT_TRUE(UI::PressButton(buy, &why)) << why;
    Frames(1);
    EXPECT_EQ(StaticData::StatLevels[StatType::health], 2);
    // 200 minus the price of 200 leaves 0. The rest of the checks follow the purchase to the
    // store, the dolphin's maximum health, the next price and the gold shown, all while the level
    // is paused.
    EXPECT_EQ(StaticData::GoldCurrent, 0);
    EXPECT_EQ(store->GetInt("HealthLevel"), 2);
    EXPECT_EQ(Player().Stats()->GetMaxValue(StatType::health), 120);
    EXPECT_EQ(Find("HUD/WinScreen/Upgrades/Health/Price").GetComponent<Text>()->text(), "300");
    EXPECT_EQ(Find("HUD/WinScreen/Upgrades/Gold").GetComponent<Text>()->text(), "0");
}

TEST_F(LevelMissions, AnEatMissionCountsEachCreatureTheDolphinEatsAndCompletesOnceAtTheThird) {
    // Without a zone a meal counts anywhere, and a single key with a total of 3 gives the plain
    // texts 0/3 to 3/3.
    const int32_t n = FindMission([](const Task& t) {
        return t.action_req == TaskAction::Eat && !t.ZoneReq() && t.task_keys_values.size() == 1 && t.TotalReq() == 3;
    });
    // The history of this text already has entries from the level's first load. Its length is kept
    // so that the comparison at the end starts with this mission.
    const size_t shownBefore = Texts(kProgressPath).size();
    Play(n);
    const std::string key = Missions().Current_task().task_keys_values[0]->task_key;
    // Asked for before the first NextCreature, which narrows the list of groups this search goes
    // through.
    const std::string group = CreatureGroupOf(key);
    const int32_t reward = Missions().Current_task().reward;
    EXPECT_EQ(Progress(), "Completed: 0/3");
    int32_t killRewards = 0;
    const int32_t gold = StaticData::GoldCurrent;
    for (int meal = 1; meal <= 3; ++meal) {
        SCOPED_TRACE("meal " + std::to_string(meal));
        NPCBehaviour& creature = NextCreature(group);
        BiteToDeath(creature);
        // Each kill pays gold of its own, apart from the mission's reward. The sum is kept so that
        // the final check can tell one mission payment from two.
        killRewards += creature.reward;
        // Checked between the bite and the meal, so a kill that counted as progress would show up
        // here.
        EXPECT_EQ(Progress(), "Completed: " + std::to_string(meal - 1) + "/3") << "a kill is no meal";
        BringClose(creature);
        Frames(2);
        ASSERT_TRUE(Find("HUD/Eat").activeSelf()) << "the corpse is offered";
        Press("HUD/Eat");
        Frames(1);
        EXPECT_FALSE(creature.gameObject()->activeSelf()) << "the eaten corpse went back to the pool";
        EXPECT_EQ(Progress(), "Completed: " + std::to_string(meal) + "/3");
        // The third meal completes the mission and the first two must not.
        EXPECT_EQ(completions, meal == 3 ? 1 : 0);
    }
    const std::vector<std::string> shown = Texts(kProgressPath);
    // Compares every text shown since the mission began, so a skipped, repeated or flickering
    // count is caught even if the final text is right.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end()),
              (std::vector<std::string>{"Completed: 0/3", "Completed: 1/3", "Completed: 2/3", "Completed: 3/3"}));
    EXPECT_TRUE(Find("HUD/WinScreen").activeSelf());
    EXPECT_EQ(StaticData::GoldCurrent, gold + killRewards + reward) << "the mission paid once";
    // Two more seconds would reveal a completion that fires again after the win screen has opened.
    Run(2);
    EXPECT_EQ(completions, 1);
}

TEST_F(LevelMissions, AKillMissionWithAZoneCountsKillsInsideItAndNotOutside) {
    // One key and a total of 2, so the same kind of creature serves for the kill outside the zone
    // and the two inside.
    const int32_t n = FindMission([](const Task& t) {
        return t.action_req == TaskAction::Kill && t.ZoneReq() && t.task_keys_values.size() == 1 && t.TotalReq() == 2;
    });
    Play(n);
    const Task& task = Missions().Current_task();
    const std::string group = CreatureGroupOf(task.task_keys_values[0]->task_key);
    const Vector3 centre = task.point->position();
    // The creature is killed near the dolphin, so the margin of 20 beyond the radius keeps that
    // kill clear of the zone.
    ASSERT_GT(Distance(Player().position(), centre), task.radius + 20) << "the dolphin starts outside the zone";

    NPCBehaviour& outside = NextCreature(group);
    BiteToDeath(outside);
    // Gives a count that arrives late the time to appear before the text is checked.
    Run(1.5);
    EXPECT_FALSE(Missions().InZone());
    EXPECT_EQ(Progress(), "Completed: 0/2") << "a kill outside the zone does not count";

    Place(centre, 0);
    Run(0.5);
    ASSERT_TRUE(Missions().InZone());
    for (int kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + " inside");
        // Asked for after the dolphin has moved into the zone, so the creature comes out there.
        // The progress is read straight after the bite, with no extra frames.
        NPCBehaviour& inside = NextCreature(group);
        BiteToDeath(inside);
        EXPECT_EQ(Progress(), "Completed: " + std::to_string(kill) + "/2");
        EXPECT_EQ(completions, kill == 2 ? 1 : 0);
    }
    EXPECT_TRUE(Find("HUD/WinScreen").activeSelf());
}

TEST_F(LevelMissions, AfterTheLastMissionTheLevelRoamsFreely) {
    // The size is one past the last index: with 16 entries the last mission is 15 and this plays
    // number 16. The size is read before Play reloads the level.
    Play(static_cast<int32_t>(Missions().tasks.size()));
    EXPECT_FALSE(Missions().HasTask());
    EXPECT_EQ(Missions().task_box->task->text(), "");
    EXPECT_EQ(Progress(), "");
    EXPECT_FALSE(Find("Player/Arrow").activeSelf());
    // Some seconds of play show that having no mission does not count as completing one, and so
    // brings no advert.
    Run(3);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Count("ad", "op", "show"), 0u);
}

}  // namespace
}  // namespace bf::test
