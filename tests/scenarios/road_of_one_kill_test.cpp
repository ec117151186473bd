// The road of one kill in the level, driven by a script as a player would drive it: a creature
// swims in range, the attack button is pressed until it dies, the kill is paid, and the eat
// button eats the corpse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/creatures/animation_event_ref.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/npc_behaviour.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/player/player_controller.h"
#include "game/ui/popups.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"
#include "tests/support/quiet_creature_controller.h"

namespace bf::test {
namespace {

class RoadOfOneKill : public LevelScenario {
protected:
    // A creature as the spawner hands one out: made ready, its death relayed by the spawner.
    // It swims and dies but never bites back, so the dolphin's stats change only by the meal
    // and its needs.
    NPCBehaviour* PlaceCreature(const Vector3& at) {
        GameObject* root = world->CreateObject("Shark");
        root->transform()->SetPosition(at);
        root->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* npc = root->AddComponent<NPCBehaviour>();
        npc->reward = 120;
        npc->max_hp = 14;
        npc->dash_speed = 2;
        npc->attack_range = 2.5f;
        npc->calm_down_distance = 40;
        npc->min_state_time = npc->max_state_time = 3;
        npc->dead_timer = 4;
        npc->type_of_food = FoodType::FoodSingle;
        npc->values = {{StatType::health, 20}, {StatType::hunger, 35}};
        GameObject* model = world->CreateObject("Model", root->transform());
        npc->anim = model->AddComponent<Animator>();
        npc->anim->controller = QuietCreatureController("road_shark");
        npc->anim_ref = model->AddComponent<AnimationEventRef>();
        GameObject* head = world->CreateObject("Head", root->transform());
        head->transform()->localPosition = {0, 0, 1};
        npc->head = head->transform();
        npc->Init();
        npc->OnDeath.Add(&Spawner(), &BotController::OnNPCDie);
        return npc;
    }

    // The level's spawner; where the level has none, one stands in with the two subscriptions
    // the level's start-up makes to it: the kill reward and the player's corpse offer.
    BotController& Spawner() {
        if (BotController* s = Level().spawn_controller.get()) return *s;
        auto* s = world->CreateObject("Spawner")->AddComponent<BotController>();
        Level().spawn_controller = s;
        s->OnDeath.Add(&Level(), &MainConroller::RewardForKill);
        s->OnDeath.Add(&Player(), &PlayerController::CorpseFound);
        return *s;
    }
};

TEST_F(RoadOfOneKill, BitesUntilTheCreatureDiesArePaidAndItsCorpseIsEaten) {
    Place({0, -1, -230}, 0);
    NPCBehaviour* shark = PlaceCreature({0, -1, -228});
    // Damage 5 against 14 points: the third bite kills. The button's cooldown allows one press
    // a second.
    RunScript(R"({"t": 0.5, "do": "press", "path": "HUD/Attack"}
{"t": 1.5, "do": "press", "path": "HUD/Attack"}
{"t": 2.5, "do": "press", "path": "HUD/Attack"}
)",
              3);
    ASSERT_TRUE(shark->Dead());
    EXPECT_EQ(Count("sound", "clip", "bite"), 3u);
    // The killing bite's red text at its head and the yellow reward at the dolphin are still up.
    std::vector<std::string> floating;
    for (const InGamePopup* text : world->FindObjectsOfType<InGamePopup>())
        floating.push_back(text->text->text);
    EXPECT_NE(std::find(floating.begin(), floating.end(), "-5"), floating.end());
    EXPECT_NE(std::find(floating.begin(), floating.end(), "+120"), floating.end());
    // The kill: 120 gold pays the first level's 100, with its message, sound and yellow text.
    EXPECT_EQ(StaticData::GoldCurrent, 120);
    EXPECT_EQ(StaticData::PlayerLevel, 2);
    EXPECT_EQ(Texts("HUD/Gold").back(), "120");
    EXPECT_EQ(Texts("HUD/Message/Text").back(), "Level UP!");
    EXPECT_EQ(Count("sound", "clip", "event"), 1u);
    EXPECT_TRUE(Find("HUD/Eat").activeSelf());
    EXPECT_EQ(Find("HUD/Eat").GetComponent<Image>()->sprite.name, "eat_button");

    (*Player().Stats())[StatType::health] = 50;
    (*Player().Stats())[StatType::hunger] = 40;
    const int hunger = Player().Stats()->GetCurrentValue(StatType::hunger);
    RunScript(R"({"t": 3.5, "do": "press", "path": "HUD/Eat"})", 1);
    EXPECT_EQ(Texts("HUD/Message/Text").back(), "Health +20 \n Food +35");
    EXPECT_EQ(Player().Stats()->GetCurrentValue(StatType::health), 70);
    EXPECT_GE(Player().Stats()->GetCurrentValue(StatType::hunger), hunger + 35 - 1);
    EXPECT_EQ(Count("sound", "clip", "eat"), 1u);
    EXPECT_FALSE(Find("HUD/Eat").activeSelf());
    EXPECT_TRUE(Player().linked_ojects.empty());
    EXPECT_TRUE(trace->Errors().empty());
}

}  // namespace
}  // namespace bf::test
