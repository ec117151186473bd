/*
 * Works on the shared StaticData and on scene objects found by name, so it needs no references of
 * its own.
 */
#include "game/flow/test_ui.h"

#include "game/flow/static_data.h"
#include "platform/core/world.h"

namespace bf {

void TestUI::GetMaxLevel() {
    StaticData::PlayerLevel += 1;
}

// From level 1 with GoldTotal 0, one call gives level 2 and leaves 9900 toward the next.
void TestUI::GetGold() {
    StaticData::AddGold(10000);
}

// Looks both objects up on each call and does nothing if either is missing; rotation is kept.
void TestUI::GoTo(std::string_view place) {
    GameObject* player = FindObject("Player");
    GameObject* target = FindObject(place);
    if (!player || !target) return;
    player->transform()->SetPosition(target->transform()->position());
}

void TestUI::GoToNorth() {
    GoTo("Willages/North");
}

void TestUI::GoToEast() {
    GoTo("Willages/East");
}

void TestUI::GoToSouth() {
    GoTo("Willages/South");
}

void TestUI::Win() {}

void TestUI::Bind(TypeBuilder<TestUI>& t) {
    t.base<Behaviour>()
        .method("GetMaxLevel", &TestUI::GetMaxLevel)
        .method("GetGold", &TestUI::GetGold)
        .method("GoToNorth", &TestUI::GoToNorth)
        .method("GoToEast", &TestUI::GoToEast)
        .method("GoToSouth", &TestUI::GoToSouth)
        .method("Win", &TestUI::Win);
}

}  // namespace bf
