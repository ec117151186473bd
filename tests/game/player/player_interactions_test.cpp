/*
 * Places food and creatures around a sensing dolphin and checks what eating, biting and dying do
 * to the stats, the eat button, the sounds and the list of things in range. After something is
 * placed or moved a physics step has to run, because its reports bring the object into
 * linked_ojects or out of it. Eat works on the first food in that list, Attack on the last
 * creature. Creatures go through Handout before use, which fills their hit points and has the
 * spawner relay their death.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/static_data.h"
#include "platform/core/random.h"
#include "tests/game/player/interaction_rig.h"

namespace bf::test {
namespace {

using PlayerInteractions = InteractionRig;

TEST_F(PlayerInteractions, AFishInRangeShowsTheEatingLookAndEatingItUsesItUp) {
    Food* fish = MakeFood(kNear, FoodType::FoodSingle, "Fish");
    fish->values = {{StatType::health, 12}, {StatType::hunger, 30}};
    int eaten = 0;
    fish->OnEat.Add([&](Food* f) { eaten += f == fish; });
    // Both start low enough to show the whole gain: 50 + 12 = 62 and 40 + 30 = 70.
    SetStat(StatType::health, 50);
    SetStat(StatType::hunger, 40);
    Step();
    ASSERT_EQ(player->linked_ojects.size(), 1u);
    EXPECT_TRUE(EatShown());
    EXPECT_EQ(EatLook(), "eat_look");

    player->Eat();
    EXPECT_EQ(Stat(StatType::health), 62);
    EXPECT_EQ(Stat(StatType::hunger), 70);
    EXPECT_EQ(eaten, 1);
    EXPECT_EQ(MessageLine(), "Health +12 \n Food +30");
    // No physics step has run since the meal: Eat itself takes single-use food out of the list,
    // and with nothing edible left the button goes.
    EXPECT_TRUE(player->linked_ojects.empty());
    EXPECT_FALSE(EatShown());
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"eat"});
}

TEST_F(PlayerInteractions, ASpringBeforeAFishIsDrunkFromTwiceAndTheButtonStays) {
    Food* spring = MakeFood(kNear, FoodType::WaterEndless, "Spring");
    spring->values = {{StatType::water, 15}};
    Step();
    EXPECT_EQ(EatLook(), "drink_look");
    Food* fish = MakeFood({-2, -10, 0}, FoodType::FoodSingle, "Fish");
    fish->values = {{StatType::hunger, 30}};
    int eaten = 0;
    fish->OnEat.Add([&](Food*) { ++eaten; });
    Step();
    ASSERT_EQ(player->linked_ojects.size(), 2u);
    // The later food sets the look; the spring is still the first in line.
    EXPECT_EQ(EatLook(), "eat_look");
    // The two stats tell which food was used: water goes 20, 35, 50 while hunger stays at 10 and
    // the fish is never eaten.
    SetStat(StatType::water, 20);
    SetStat(StatType::hunger, 10);

    player->Eat();
    EXPECT_EQ(Stat(StatType::water), 35);
    EXPECT_TRUE(EatShown());
    player->Eat();
    EXPECT_EQ(Stat(StatType::water), 50);
    EXPECT_TRUE(EatShown());
    EXPECT_EQ(Stat(StatType::hunger), 10);
    EXPECT_EQ(eaten, 0);
    EXPECT_EQ(player->linked_ojects.size(), 2u);
    EXPECT_EQ(SoundsPlayed(), (std::vector<std::string>{"drink", "drink"}));
}

TEST_F(PlayerInteractions, EatingFromTheOnlyEndlessFoodHidesTheButtonButLeavesTheFood) {
    Food* reef = MakeFood(kNear, FoodType::FoodEndless, "Reef");
    reef->values = {{StatType::hunger, 5}};
    int eaten = 0;
    reef->OnEat.Add([&](Food*) { ++eaten; });
    SetStat(StatType::hunger, 10);
    Step();
    player->Eat();
    EXPECT_EQ(Stat(StatType::hunger), 15);
    EXPECT_FALSE(EatShown());
    EXPECT_EQ(eaten, 0);
    // The reef is still within range, so it stays listed, and using it raises no OnEat, unlike
    // single-use food.
    EXPECT_EQ(player->linked_ojects.size(), 1u);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"eat"});
}

TEST_F(PlayerInteractions, EatWithNoFoodInRangeDoesNothing) {
    // The shark is listed but is no food, so Eat passes over it and leaves its hit points alone.
    NPCBehaviour* shark = SpawnCreature(kNear, "Shark");
    Step();
    ASSERT_EQ(player->linked_ojects.size(), 1u);
    SetStat(StatType::hunger, 10);
    player->Eat();
    EXPECT_EQ(Stat(StatType::hunger), 10);
    EXPECT_FALSE(EatShown());
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_EQ(shark->hp, shark->max_hp);
}

TEST_F(PlayerInteractions, FoodThatCannotBeEatenAndVolumesWithoutAnInterractableShowNothing) {
    Food* stale = MakeFood(kNear, FoodType::FoodSingle, "Stale");
    stale->enable_to_eat = false;
    GameObject* rock = world.CreateObject("Rock");
    // One unit below the dolphin, well inside its range of 3, yet the rock does not enter the
    // list: the one entry counted below is the stale food.
    rock->transform()->SetPosition({0, -11, 0});
    rock->AddComponent<SphereCollider>()->radius = 1;
    Step();
    EXPECT_EQ(player->linked_ojects.size(), 1u);
    EXPECT_FALSE(EatShown());
}

// The list is in order of arrival and the bite takes the creature nearest its end: 40 - 6 = 34 for
// the later one, while the first keeps 40.
TEST_F(PlayerInteractions, AttackBitesTheCreatureThatCameIntoRangeLater) {
    NPCBehaviour* first = SpawnCreature(kNear, "First");
    Step();
    NPCBehaviour* later = SpawnCreature({-2, -10, 0}, "Later");
    Step();
    std::vector<NPCBehaviour*> fought;
    player->OnAttackEnemy.Add([&](NPCBehaviour* npc) { fought.push_back(npc); });

    player->Attack();
    EXPECT_EQ(first->hp, 40);
    EXPECT_EQ(later->hp, 34);
    EXPECT_EQ(fought, std::vector<NPCBehaviour*>{later});
    EXPECT_EQ(later->state, NPCBehaviour::States::Agressive);
    EXPECT_EQ(SoundsPlayed().front(), "bite");

    // Once the later one has gone, the first is the one left to bite.
    later->transform()->SetPosition(kFar);
    // The step reports the exit; without it the later creature would still be listed and be bitten
    // again.
    Step();
    player->Attack();
    EXPECT_EQ(first->hp, 34);
}

TEST_F(PlayerInteractions, AttackWithNoEnemyInRangeOnlyPlaysTheBite) {
    Food* fish = MakeFood(kNear, FoodType::FoodSingle, "Fish");
    NPCBehaviour* far = SpawnCreature(kFar, "Far");
    Step();
    int fights = 0;
    player->OnAttackEnemy.Add([&](NPCBehaviour*) { ++fights; });
    player->Attack();
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"bite"});
    EXPECT_EQ(fights, 0);
    EXPECT_EQ(far->hp, 40);
    EXPECT_TRUE(FloatingTexts().empty());
    EXPECT_TRUE(fish->gameObject()->activeSelf());
}

struct CriticalCase {
    const char* name;
    int32_t level;
    int minDoubled;  // of kBites
    int maxDoubled;
};
constexpr int kBites = 2000;

class CriticalBites : public InteractionRig, public ::testing::WithParamInterface<CriticalCase> {};

TEST_P(CriticalBites, DoubleBitesComeOnlyFromLevel21AboutOneInFive) {
    const CriticalCase c = GetParam();
    NPCBehaviour* whale = MakeCreature(kNear, "Whale");
    // Set before Handout, where Init fills hp from it. At most 2000 bites of 12 take 24,000, so
    // the whale survives them all.
    whale->max_hp = 1'000'000;
    whale->gameObject()->AddComponent<SphereCollider>()->radius = 0.5f;
    Handout(whale);
    Step();
    StaticData::PlayerLevel = c.level;
    int doubled = 0;
    // Fixed seeds make the count repeatable; each starts a run of 1000 bites.
    for (uint64_t seed : {7u, 8u}) {
        Random::InitState(seed);
        for (int i = 0; i < kBites / 2; ++i) {
            const int32_t before = whale->hp;
            player->Attack();
            const int32_t bite = before - whale->hp;
            ASSERT_TRUE(bite == 6 || bite == 12) << bite;
            doubled += bite == 12;
        }
    }
    // The limits of 340 and 460 lie 60 from the expected 400, more than three spreads; at level 20
    // both are 0, so a single double bite fails.
    EXPECT_GE(doubled, c.minDoubled);
    EXPECT_LE(doubled, c.maxDoubled);
}

// One in five of 2000 is 400, with a spread of about 18 either way.
INSTANTIATE_TEST_SUITE_P(Levels, CriticalBites,
                         ::testing::Values(CriticalCase{"Level20NeverDoubles", 20, 0, 0},
                                           CriticalCase{"Level21DoublesOneInFive", 21, 340, 460},
                                           CriticalCase{"Level30DoublesOneInFive", 30, 340, 460}),
                         CaseName);

struct CorpseCase {
    const char* name;
    FoodType food;
    bool edible;
    bool inRange;
    const char* look;  // null: no button
};

class CorpseOffer : public InteractionRig, public ::testing::WithParamInterface<CorpseCase> {};

TEST_P(CorpseOffer, ACreatureDyingInRangeWithAnEdibleCorpseShowsTheButton) {
    const CorpseCase c = GetParam();
    NPCBehaviour* prey = MakeCreature(c.inRange ? kNear : kFar, "Prey");
    prey->type_of_food = c.food;
    prey->eatable_corpse = c.edible;
    // One bite of 6 kills. The creature is put together by hand rather than with SpawnCreature
    // because this has to be set before Init fills hp.
    prey->max_hp = 6;
    prey->gameObject()->AddComponent<SphereCollider>()->radius = 0.5f;
    Handout(prey);
    Step();
    if (c.inRange) {
        player->Attack();
    } else {
        // Out of range no bite can reach it, so the damage is dealt directly.
        prey->TakeDamage(6);
    }
    ASSERT_TRUE(prey->Dead());
    EXPECT_EQ(EatShown(), c.look != nullptr);
    if (c.look) {
        EXPECT_EQ(EatLook(), c.look);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, CorpseOffer,
    ::testing::Values(CorpseCase{"FoodCorpseInRange", FoodType::FoodSingle, true, true, "eat_look"},
                      CorpseCase{"WaterCorpseInRange", FoodType::WaterSingle, true, true, "drink_look"},
                      CorpseCase{"InedibleCorpseInRange", FoodType::FoodSingle, false, true, nullptr},
                      CorpseCase{"EdibleCorpseOutOfRange", FoodType::FoodSingle, true, false, nullptr}),
    CaseName);

TEST_F(PlayerInteractions, ACreatureThatDiedLeavesRangeAsFood) {
    NPCBehaviour* prey = SpawnCreature(kNear, "Prey");
    prey->type_of_food = FoodType::FoodSingle;
    Food* spring = MakeFood({-2, -10, 0}, FoodType::WaterEndless, "Spring");
    Step();
    // The death turns an entry that came in as a creature into food while it stays in the list, so
    // its exit below has to be handled as that of a food.
    prey->TakeDamage(prey->max_hp);
    ASSERT_EQ(prey->interractale_type(), InterractableType::Food);
    ASSERT_TRUE(EatShown());

    // Another food still in range keeps the button.
    prey->transform()->SetPosition(kFar);
    Step();
    EXPECT_EQ(player->linked_ojects.size(), 1u);
    EXPECT_TRUE(EatShown());
    // The last food leaving hides it.
    spring->transform()->SetPosition(kFar);
    Step();
    EXPECT_TRUE(player->linked_ojects.empty());
    EXPECT_FALSE(EatShown());
}

TEST_F(PlayerInteractions, ALivingCreatureLeavingRangeLeavesTheButtonToTheFood) {
    Food* fish = MakeFood(kNear, FoodType::FoodSingle, "Fish");
    NPCBehaviour* shark = SpawnCreature({-2, -10, 0}, "Shark");
    Step();
    ASSERT_TRUE(EatShown());
    // The exit of something that is not food must not hide the button while the fish is in range.
    shark->transform()->SetPosition(kFar);
    Step();
    EXPECT_TRUE(EatShown());
    // A food handed back to its pool (switched off) leaves range at once.
    fish->gameObject()->SetActive(false);
    // No step runs in between: switching the object off is itself enough to end the contact.
    EXPECT_TRUE(player->linked_ojects.empty());
    EXPECT_FALSE(EatShown());
}

}  // namespace
}  // namespace bf::test
