/*
 * Checks what eating a Food does and how a used water_barrel hides and comes back. Eated turns the
 * stat/value pairs into a two-line text on the level's popup and raises OnEat with the food
 * itself, so the tests read the label and a subscriber's record. The barrel tests call Use, move
 * the rig's clock on and look at renderer, collider and tag together. All fixtures build on
 * CreatureRig, whose world and level have to be set up before objects are created in them.
 */
#include "game/creatures/food.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render/components.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

// The order of values matters, because a later pair of the same stat replaces an earlier one. The
// text in shown is compared exactly, spaces around the line feed included.
struct MessageCase {
    const char* name;
    std::vector<StatValuePair> values;
    const char* shown;
};

class FoodEatenTest : public CreatureRig, public ::testing::WithParamInterface<MessageCase> {
protected:
    Food* MakeFood(const std::vector<StatValuePair>& values) {
        GameObject* obj = world.CreateObject("Shrimp");
        obj->transform()->SetPosition({4, -6, 2});
        Food* food = obj->AddComponent<Food>();
        food->values = values;
        food->type_of_food = FoodType::FoodSingle;
        food->task_keys = {"shrimp"};
        return food;
    }
    std::string MessageLine() const { return level->popup->label->text(); }
};

// The subscriber stores each food it is called with, so the vector shows both how often OnEat ran
// and which object it passed.
TEST_P(FoodEatenTest, ShowsTheLastHealthAndHungerValuesAndRaisesOnEatOnce) {
    Food* food = MakeFood(GetParam().values);
    std::vector<Food*> eaten;
    food->OnEat.Add([&](Food* f) { eaten.push_back(f); });

    food->Eated();

    EXPECT_EQ(MessageLine(), GetParam().shown);
    EXPECT_TRUE(level->popup->gameObject()->activeSelf());
    // This has to stop the test on failure, since the next line indexes the first element.
    ASSERT_EQ(eaten.size(), 1u);
    EXPECT_EQ(eaten[0], food);
}

// A stat that is absent shows as +0, and energy or water pairs leave no mark in the text. Values
// of one stat are not added up: health 5 followed by health 12 shows +12, not +17.
INSTANTIATE_TEST_SUITE_P(
    Values, FoodEatenTest,
    ::testing::Values(MessageCase{"NoPairs", {}, "Health +0 \n Food +0"},
                      MessageCase{"OnlyEnergyAndWater",
                                  {{StatType::energy, 5}, {StatType::water, 7}},
                                  "Health +0 \n Food +0"},
                      MessageCase{"HealthAndHunger",
                                  {{StatType::hunger, 40}, {StatType::health, 8}},
                                  "Health +8 \n Food +40"},
                      MessageCase{"LaterHealthPairWins",
                                  {{StatType::health, 5}, {StatType::hunger, 3}, {StatType::health, 12}},
                                  "Health +12 \n Food +3"}),
    CaseName);

TEST_F(CreatureRig, EatenMessageHasTwoLinesSplitByOneLineFeed) {
    const std::string text = EatenMessage({{StatType::health, 3}, {StatType::hunger, 9}});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Health +3 ");
    EXPECT_EQ(text.substr(text.find('\n') + 1), " Food +9");
}

TEST_F(CreatureRig, EatenFoodWithoutSubscriberStaysWhereItIs) {
    GameObject* obj = world.CreateObject("Kelp");
    obj->transform()->SetPosition({3, -4, 5});
    Food* food = obj->AddComponent<Food>();
    food->type_of_food = FoodType::FoodSingle;
    food->values = {{StatType::hunger, 6}};

    food->Eated();
    // A few frames pass so that a destruction or deactivation put off to a later frame would show
    // up in the checks below.
    Frames(3);

    EXPECT_EQ(level->popup->label->text(), "Health +0 \n Food +6");
    EXPECT_TRUE(obj->activeInHierarchy());
    EXPECT_FALSE(food->destroyed());
    EXPECT_EQ(obj->transform()->position(), Vector3(3, -4, 5));
}

TEST_F(CreatureRig, FoodReportsItsDesignedKindAndItselfAsItsComponent) {
    Food* food = world.CreateObject("Spring")->AddComponent<Food>();
    food->obj_interractable_type = InterractableType::Ally;
    food->type_of_food = FoodType::WaterEndless;
    IInterractable& thing = *food;
    EXPECT_EQ(thing.interractale_type(), InterractableType::Ally);
    EXPECT_EQ(thing.GetMB(), food);
    EXPECT_EQ(food->TypeOfFood(), FoodType::WaterEndless);
}

class WaterBarrelTest : public CreatureRig {
protected:
    void SetUp() override {
        CreatureRig::SetUp();
        GameObject* obj = world.CreateObject("Barrel");
        obj->tag = "water";
        mesh = obj->AddComponent<MeshRenderer>();
        volume = obj->AddComponent<SphereCollider>();
        barrel = obj->AddComponent<water_barrel>();
        barrel->time = 10;
    }
    // Checks on every call that collider and tag agree with the renderer, so a barrel that is half
    // hidden fails wherever a test asks for its state.
    bool Shown() const {
        const bool on = mesh->enabled();
        EXPECT_EQ(volume->enabled(), on);
        EXPECT_EQ(barrel->gameObject()->tag, on ? "water" : "Untagged");
        return on;
    }
    MeshRenderer* mesh = nullptr;
    SphereCollider* volume = nullptr;
    water_barrel* barrel = nullptr;
};

// With time at 10, the barrel is still hidden at 9.9 s and back at 10.1 s. The enable flag stays
// false even after it is shown again.
TEST_F(WaterBarrelTest, HiddenForItsTimeAfterUse) {
    barrel->Use();
    EXPECT_FALSE(barrel->enable);
    EXPECT_FALSE(Shown());
    Seconds(9.9);
    EXPECT_FALSE(Shown());
    Seconds(0.2);
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(barrel->enable);
}

// Each Use starts its own wait. The first runs from 0 to 10 s and the second from 4 to 14 s, so
// the checks fall at 10.1 s and 14.1 s.
TEST_F(WaterBarrelTest, SecondUseWhileHiddenShowsAtTheFirstEndAndAgainAtTheSecond) {
    barrel->Use();
    Seconds(4);
    barrel->Use();
    EXPECT_FALSE(Shown());
    Seconds(6.1);
    EXPECT_TRUE(Shown());
    // Hidden again by hand: the second wait still ends by showing it.
    mesh->SetEnabled(false);
    Seconds(4);
    EXPECT_TRUE(Shown());
}

}  // namespace
}  // namespace bf::test
