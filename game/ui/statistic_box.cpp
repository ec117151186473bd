/*
 * Fills the text lines from two places: the level comes from StaticData, the four stats from the
 * current player's PlayerStats. The numbers are copied into text when Show runs, at Start and at
 * each later call, so a change in between does not reach the screen until the next one. AddToHerd
 * and AddToBreed touch only their own areas and need no particular order.
 */
#include "game/ui/statistic_box.h"

#include <string>

#include "game/flow/static_data.h"
#include "game/player/player_controller.h"

namespace bf {

namespace {
void SetLine(Text* line, const char* prefix, int32_t value) {
    // A label the scene left unassigned is skipped.
    if (line) line->SetText(prefix + std::to_string(value));
}
}  // namespace

void StatisticBox::Show() {
    gameObject()->SetActive(true);
    SetLine(level.get(), "Level: ", StaticData::PlayerLevel);
    PlayerController* player = PlayerController::Instance();
    const PlayerStats* stats = player ? player->Stats() : nullptr;
    // Without a player or its stats the window is open by now and the level is set, while the four
    // stat lines keep their earlier text.
    if (!stats) return;
    SetLine(health.get(), "Health: ", stats->GetCurrentValue(StatType::health));
    SetLine(energy.get(), "Energy: ", stats->GetCurrentValue(StatType::energy));
    SetLine(hunger.get(), "Hunger: ", stats->GetCurrentValue(StatType::hunger));
    SetLine(water.get(), "Water: ", stats->GetCurrentValue(StatType::water));
}

void StatisticBox::AddToHerd() {
    if (message_herd) message_herd->gameObject()->SetActive(false);
    // Called once per member: at the default width of 100, three calls widen the area by 300. The
    // height is untouched.
    if (herd_parent) herd_parent->sizeDelta += Vector2(herd_width_base, 0);
}

void StatisticBox::AddToBreed() {
    if (message_breed) message_breed->gameObject()->SetActive(false);
}

void StatisticBox::Bind(TypeBuilder<StatisticBox>& t) {
    t.base<Behaviour>()
        .field("level", &StatisticBox::level)
        .field("health", &StatisticBox::health)
        .field("energy", &StatisticBox::energy)
        .field("hunger", &StatisticBox::hunger)
        .field("water", &StatisticBox::water)
        .field("herd_parent", &StatisticBox::herd_parent)
        .field("herd_width_base", &StatisticBox::herd_width_base)
        .field("message_herd", &StatisticBox::message_herd)
        .field("message_breed", &StatisticBox::message_breed)
        .method("Show", &StatisticBox::Show)
        .method("AddToHerd", &StatisticBox::AddToHerd)
        .method("AddToBreed", &StatisticBox::AddToBreed);
}

}  // namespace bf
