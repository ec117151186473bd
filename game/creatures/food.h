// Everything in the sea the dolphin can eat or drink (Food), and a water source that hides for a
// while after use (water_barrel). Every creature derives from Food: its corpse is eaten like
// any other edible object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/interractable.h"
#include "game/player/stat_type.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace bf {

// Only FoodSingle is consumed by eating; the other kinds can be used again and again.
enum class FoodType : int32_t { WaterSingle = 0, WaterEndless = 1, FoodSingle = 2, FoodEndless = 3 };

// One stat increment of an edible object.
struct StatValuePair {
    StatType type = StatType::health;
    int32_t value = 0;

    static void Bind(TypeBuilder<StatValuePair>& t);
};

class Food : public Behaviour, public IInterractable {
public:
    // Raised by Eated; whoever placed the object takes it away and counts it.
    Event<Food*> OnEat;
    // What eating gives; the player adds every pair.
    std::vector<StatValuePair> values;
    InterractableType obj_interractable_type = InterractableType::Food;
    FoodType type_of_food = FoodType::WaterSingle;
    // Mission labels, matched by exact text equality.
    std::vector<std::string> task_keys;
    // A creature clears it while alive and sets it again when its corpse becomes edible.
    bool enable_to_eat = true;

    Behaviour* GetMB() final { return this; }
    // Called by the player's eating after it has added `values` to its stats: shows what was
    // gained on the level's message line and raises OnEat. Neither hides nor removes the object.
    virtual void Eated();
    InterractableType interractale_type() const override { return obj_interractable_type; }
    FoodType TypeOfFood() const { return type_of_food; }

    static void Bind(TypeBuilder<Food>& t);
};

// The text Eated shows: health and hunger gained, each the value of the last pair of its stat
// (0 when there is none); energy and water do not appear.
std::string EatenMessage(const std::vector<StatValuePair>& values);

// A water source on an object with a mesh renderer and a collision volume.
class water_barrel : public Behaviour {
public:
    // Seconds the source stays hidden after use.
    int32_t time = 30;
    // Cleared by Use; nothing reads it or sets it again.
    bool enable = true;
    // A designer flag that nothing reads.
    bool global_water = false;

    // Hides the source for `time` seconds. A use while hidden starts a second wait beside the
    // first: the source shows again when the first ends.
    void Use();
    Routine wait();

    static void Bind(TypeBuilder<water_barrel>& t);

private:
    void SetShown(bool shown);
};

// FoodType and InterractableType by name, StatValuePair, Food and water_barrel.
void RegisterFoodTypes();

}  // namespace bf
