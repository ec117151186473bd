/*
 * Reports a meal to the screen and to listeners, and makes a used water source vanish and come
 * back. Eated only reads the value pairs; what becomes of the object is up to whoever listens to
 * OnEat. A water source needs no listener: Use starts a coroutine that switches its mesh, collider
 * and tag together, once at each end of the wait.
 */
#include "game/creatures/food.h"

#include <fmt/format.h>

#include "game/flow/level_controller.h"
#include "game/ui/popups.h"
#include "platform/core/serialize.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace bf {

// Data files hold these names, so renaming one here makes existing data unreadable.
void RegisterInterractableType() {
    RegisterEnum<InterractableType>("InterractableType", {{"Food", InterractableType::Food},
                                                          {"Enemy", InterractableType::Enemy},
                                                          {"Ally", InterractableType::Ally}});
}

// ---- Food --------------------------------------------------------------------------------------

void StatValuePair::Bind(TypeBuilder<StatValuePair>& t) {
    t.field("type", &StatValuePair::type).field("value", &StatValuePair::value);
}

std::string EatenMessage(const std::vector<StatValuePair>& values) {
    int32_t health = 0;
    int32_t food = 0;
    for (const StatValuePair& pair : values) {
        // Assigned, not summed: pairs of health 5 and health 10 show +10.
        if (pair.type == StatType::health) health = pair.value;
        if (pair.type == StatType::hunger) food = pair.value;
    }
    return fmt::format("Health +{0} \n Food +{1}", health, food);
}

void Food::Eated() {
    // Without a level or a popup the message is dropped, but the event below still goes out.
    if (MainConroller* level = MainConroller::Instance.get(); level && level->popup)
        level->popup->Show(EatenMessage(values));
    // Stays last: a listener such as the spawner puts this object back into its pool during the
    // call.
    OnEat(this);
}

void Food::Bind(TypeBuilder<Food>& t) {
    t.base<Behaviour>()
        .field("values", &Food::values)
        .field("obj_interractable_type", &Food::obj_interractable_type)
        .field("type_of_food", &Food::type_of_food)
        .field("task_keys", &Food::task_keys)
        .field("enable_to_eat", &Food::enable_to_eat)
        .getter("TypeOfFood", &Food::TypeOfFood)
        .getter("interractale_type", &Food::interractale_type)
        .method("Eated", &Food::Eated);
}

// ---- water_barrel ------------------------------------------------------------------------------

void water_barrel::Use() {
    enable = false;
    StartCoroutine("wait");
}

Routine water_barrel::wait() {
    // The object itself stays active, so this coroutine can run on and show the source again.
    SetShown(false);
    co_await WaitForSeconds(static_cast<float>(time));
    SetShown(true);
}

void water_barrel::SetShown(bool shown) {
    // The scenes always give the source both; without one it simply stays as it is.
    if (auto* mesh = GetComponent<MeshRenderer>()) mesh->SetEnabled(shown);
    if (auto* volume = GetComponent<Collider>()) volume->SetEnabled(shown);
    // The tag changes too, so a lookup by the tag "water" passes over a hidden source.
    gameObject()->tag = shown ? "water" : "Untagged";
}

void water_barrel::Bind(TypeBuilder<water_barrel>& t) {
    t.base<Behaviour>()
        .field("time", &water_barrel::time)
        .field("enable", &water_barrel::enable)
        .field("global_water", &water_barrel::global_water)
        .method("Use", &water_barrel::Use)
        .routine("wait", &water_barrel::wait);
}

void RegisterFoodTypes() {
    RegisterInterractableType();
    RegisterEnum<FoodType>("FoodType", {{"WaterSingle", FoodType::WaterSingle},
                                        {"WaterEndless", FoodType::WaterEndless},
                                        {"FoodSingle", FoodType::FoodSingle},
                                        {"FoodEndless", FoodType::FoodEndless}});
    Registry::Register<StatValuePair>("StatValuePair");
    Registry::Register<Food>("Food");
    Registry::Register<water_barrel>("water_barrel");
}

}  // namespace bf
