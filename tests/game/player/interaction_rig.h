// The creatures' rig with a dolphin that senses what is near it: a trigger sphere of radius 3
// with its interaction finder on a kinematic body, the eat and companion buttons (hidden) with
// their looks, the bite, eat and drink sounds of the built game, and a spawner that relays the
// deaths of its creatures (it spawns nothing while a test runs). Food and creatures are placed
// in range or out of it and the physics step reports them.
#pragma once
#include <string>

#include "game/creatures/food.h"
#include "game/player/interractable_sercher.h"
#include "platform/physics/physics.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {

class InteractionRig : public CreatureRig {
protected:
    // The dolphin swims at (0, -10, 0); this is inside its range, kFar outside.
    static inline const Vector3 kNear{2, -10, 0};
    static inline const Vector3 kFar{40, -10, 0};

    void EquipPlayer() override {
        GameObject* dolphin = player->gameObject();
        auto* range = dolphin->AddComponent<SphereCollider>();
        range->radius = 3;
        range->isTrigger = true;
        auto* body = dolphin->AddComponent<Rigidbody>();
        body->isKinematic = true;
        body->useGravity = false;
        player->inter_serch = dolphin->AddComponent<InterractableSercher>();
        player->damage = 6;
        player->btn_eat_image = HiddenButton("EatButton");
        player->btn_ally_image = HiddenButton("CompanionButton");
        player->eat_spr.name = "eat_look";
        player->drink_spr.name = "drink_look";
        player->ally_spr.name = "tame_look";
        player->baby_spr.name = "breed_look";
        player->attack_snd = Clip("bite");
        player->eat_snd = Clip("eat");
        player->drink_snd = Clip("drink");
        spawner = Make<BotController>("Spawner");
        spawner->keys = {"Fish"};
        spawner->respawn_cd = 1e6f;
    }

    // Something edible with a small volume, reported at the next physics step.
    Food* MakeFood(const Vector3& at, FoodType kind, const std::string& name) {
        GameObject* obj = world.CreateObject(name);
        obj->transform()->SetPosition(at);
        obj->AddComponent<SphereCollider>()->radius = 0.5f;
        Food* food = obj->AddComponent<Food>();
        food->type_of_food = kind;
        return food;
    }

    // A creature as the spawner hands it out, with a volume the dolphin's range can meet.
    NPCBehaviour* SpawnCreature(const Vector3& at, const std::string& name = "Fish") {
        NPCBehaviour* npc = MakeCreature(at, name);
        npc->gameObject()->AddComponent<SphereCollider>()->radius = 0.5f;
        Handout(npc);
        return npc;
    }
    // What the spawner does with a creature it hands out: made ready, its death relayed.
    void Handout(NPCBehaviour* npc) {
        npc->Init();
        npc->OnDeath.Add(spawner, &BotController::OnNPCDie);
    }

    // One physics step and its reports.
    void Step() { Frames(1); }

    bool EatShown() const { return player->btn_eat_image->gameObject()->activeSelf(); }
    const std::string& EatLook() const { return player->btn_eat_image->sprite.name; }
    bool AllyShown() const { return player->btn_ally_image->gameObject()->activeSelf(); }
    const std::string& AllyLook() const { return player->btn_ally_image->sprite.name; }
    std::string MessageLine() const { return level->popup->label->text(); }

private:
    Image* HiddenButton(const std::string& name) {
        GameObject* obj = world.CreateObject(name);
        auto* image = obj->AddComponent<Image>();
        image->sprite.name = "scene_look";
        obj->SetActive(false);
        return image;
    }
    // The game's clip of this name: the sound player finds clips by name in its folder.
    static std::shared_ptr<AudioClip> Clip(const std::string& name) {
        return AudioClip::Create(name, 1, 8000, std::vector<int16_t>(80, 0));
    }
};

}  // namespace bf::test
