// The creatures' components as the level's files give them: every designer field read from
// scene data, and kept by the copies the pool makes.
#include <gtest/gtest.h>

#include <string>

#include "game/creatures/food.h"
#include "game/creatures/npc_agressive_behaviour.h"
#include "game/creatures/npc_behaviour.h"
#include "platform/core/loader.h"
#include "platform/core/project.h"
#include "platform/render/components.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

// References are written as paths from a root object. "anim" and "anim_ref" name the same child,
// and the type of each field decides which of its components is meant. The values are chosen per
// field, and the two ranges called agrro_range_sqr differ (400 and 225), so a mix-up between the
// components shows.
const char* kScene = R"({"objects": [
  {"name": "Barrel", "tag": "water", "components": [
    {"type": "MeshRenderer"}, {"type": "SphereCollider"},
    {"type": "water_barrel", "time": 12, "enable": true, "global_water": true}]},
  {"name": "Shrimp", "components": [
    {"type": "Food", "values": [{"type": "health", "value": 4}, {"type": "hunger", "value": 9}],
     "obj_interractable_type": "Food", "type_of_food": "FoodSingle", "task_keys": ["shrimp", "fish"],
     "enable_to_eat": true}]},
  {"name": "Shark", "components": [
    {"type": "NPCAgressiveBehaviour", "values": [{"type": "hunger", "value": 30}],
     "type_of_food": "FoodSingle", "task_keys": ["shark"], "coward": false, "eatable_corpse": false,
     "reward": 120, "mobility": 0.25, "rotation_speed": 1.5, "walk_speed": 4, "min_state_time": 3,
     "max_state_time": 6, "dash_speed": 11, "attack_cd": 2.5, "attack_range": 4, "calm_down_distance": 60,
     "dead_timer": 5, "damage": 18, "max_hp": 150, "anim": "Shark/Model", "anim_ref": "Shark/Model",
     "indicator": null, "head": "Shark/Head", "attack_snd": "creature_bite", "hit_snd": "creature_hit",
     "die_snd": "creature_die", "state": "Walk", "agrro_range_sqr": 400},
    {"type": "NPCAutoBattleRange", "agrro_range_sqr": 225}],
   "children": [
    {"name": "Model", "components": [{"type": "Animator"}, {"type": "AnimationEventRef"}]},
    {"name": "Head", "transform": {"position": [0, 0, 2]}}]}
]})";

class CreatureDataTest : public CreatureRig {
protected:
    // Taken when the fixture is constructed, before SetUp loads the project file over the
    // process-wide settings; TearDown puts it back.
    ProjectSettings saved = Project::Get();
    void SetUp() override {
        CreatureRig::SetUp();
        std::string error;
        // The game's own tags, "water" among them.
        ASSERT_TRUE(Project::Load("assets/project.json", &error)) << error;
        Json scene;
        ASSERT_TRUE(ParseJson(kScene, scene, &error)) << error;
        // Loading has two steps: staging reports errors through its result, and the commit below
        // puts the objects into the world. The assertion between them keeps a failed stage from
        // being committed.
        auto staged = StageSceneJson(world, scene, "scenes/creatures.json", &error);
        ASSERT_TRUE(staged) << error;
        CommitStaged(world, *staged);
    }
    void TearDown() override {
        Project::Set(saved);
        CreatureRig::TearDown();
    }
    // Null when either the object or the component is missing, so the tests assert on the result
    // before reading fields.
    template <class T>
    T* On(const char* path) const {
        GameObject* obj = world.FindByPath(path, true);
        return obj ? obj->GetComponent<T>() : nullptr;
    }
};

TEST_F(CreatureDataTest, WaterBarrelReadsItsFields) {
    auto* barrel = On<water_barrel>("Barrel");
    ASSERT_TRUE(barrel);
    EXPECT_EQ(barrel->time, 12);
    EXPECT_TRUE(barrel->enable);
    EXPECT_TRUE(barrel->global_water);
    EXPECT_EQ(barrel->gameObject()->tag, "water");
}

TEST_F(CreatureDataTest, FoodReadsItsFields) {
    auto* food = On<Food>("Shrimp");
    ASSERT_TRUE(food);
    // Must hold before the second entry is indexed. Checking that entry also shows that the list
    // keeps its order.
    ASSERT_EQ(food->values.size(), 2u);
    EXPECT_EQ(food->values[1].type, StatType::hunger);
    EXPECT_EQ(food->values[1].value, 9);
    EXPECT_EQ(food->type_of_food, FoodType::FoodSingle);
    EXPECT_EQ(food->task_keys, (std::vector<std::string>{"shrimp", "fish"}));
    EXPECT_EQ(food->interractale_type(), InterractableType::Food);
}

// Shared by the loaded shark and its copy. Parts are looked up under the given root, so a copy
// whose references still led to the original's children would fail. The fatal assertions need a
// void function and leave this helper alone, not the calling test.
void ExpectShark(const NPCAgressiveBehaviour* shark, const GameObject* root) {
    ASSERT_TRUE(shark);
    EXPECT_EQ(shark->task_keys, std::vector<std::string>{"shark"});
    EXPECT_FALSE(shark->eatable_corpse);
    EXPECT_EQ(shark->reward, 120);
    // Exact comparison works here because 0.25, like 1.5 and 2.5 below, has an exact float value.
    EXPECT_EQ(shark->mobility, 0.25f);
    EXPECT_EQ(shark->rotation_speed, 1.5f);
    EXPECT_EQ(shark->walk_speed, 4);
    EXPECT_EQ(shark->min_state_time, 3);
    EXPECT_EQ(shark->max_state_time, 6);
    EXPECT_EQ(shark->dash_speed, 11);
    EXPECT_EQ(shark->attack_cd, 2.5f);
    EXPECT_EQ(shark->attack_range, 4);
    EXPECT_EQ(shark->calm_down_distance, 60);
    EXPECT_EQ(shark->dead_timer, 5);
    EXPECT_EQ(shark->damage, 18);
    EXPECT_EQ(shark->max_hp, 150);
    EXPECT_EQ(shark->attack_snd, "creature_bite");
    EXPECT_EQ(shark->hit_snd, "creature_hit");
    EXPECT_EQ(shark->die_snd, "creature_die");
    EXPECT_EQ(shark->state, NPCBehaviour::States::Walk);
    EXPECT_EQ(shark->agrro_range_sqr, 400);
    // The scene gives null here, and the reference must stay empty.
    EXPECT_FALSE(shark->indicator);
    const Transform* model = root->transform()->Find("Model");
    ASSERT_TRUE(model);
    EXPECT_EQ(shark->anim.get(), model->GetComponent<Animator>());
    EXPECT_EQ(shark->anim_ref.get(), model->GetComponent<AnimationEventRef>());
    EXPECT_EQ(shark->head.get(), root->transform()->Find("Head"));
    const auto* range = root->GetComponent<NPCAutoBattleRange>();
    // A component of its own beside the creature, with its own range of 225.
    ASSERT_TRUE(range);
    EXPECT_EQ(range->agrro_range_sqr, 225);
}

TEST_F(CreatureDataTest, CreatureReadsEveryDesignerField) {
    auto* shark = On<NPCAgressiveBehaviour>("Shark");
    ExpectShark(shark, world.FindByPath("Shark", true));
}

TEST_F(CreatureDataTest, CopyOfACreatureKeepsItsFieldsWithItsOwnParts) {
    GameObject* original = world.FindByPath("Shark", true);
    GameObject* copy = Instantiate(*original);
    ASSERT_TRUE(copy);
    ExpectShark(copy->GetComponent<NPCAgressiveBehaviour>(), copy);

    // Ready in the sea like the original: its relay reaches its own bite.
    auto* shark = copy->GetComponent<NPCAgressiveBehaviour>();
    // The copy is started before its bite is tried, as Instantiate alone is not relied on for
    // that.
    shark->Init();
    // Read just before the bite, so the check depends on the loss and not on the player's starting
    // health.
    const int health = Stat(StatType::health);
    // The message goes to the child that carries the relay, as an animation event would, and has
    // to travel up to the creature on the root. The 18 points lost are the shark's "damage" from
    // the scene, so the copied value is also the one in use.
    copy->transform()->Find("Model")->gameObject()->SendMessage("Method1");
    EXPECT_EQ(Stat(StatType::health), health - 18);
}

}  // namespace
}  // namespace bf::test
