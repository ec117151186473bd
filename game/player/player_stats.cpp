/*
 * Every change of a current value, whether set, added or stepped by one, goes through Write, which
 * clamps it, stores it and then raises OnValueChanged. Reads and writes both search the maps
 * through Lookup, so a stat that was not given at construction throws instead of coming into
 * being. Maxima are stored apart from that path.
 */
#include "game/player/player_stats.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace bf {

namespace {
template <class Map>
auto& Lookup(Map& map, StatType type, const char* what) {
    // find is used because operator[] would quietly insert a zero entry for an absent stat, and
    // would not compile for the const maps.
    auto it = map.find(type);
    if (it == map.end())
        throw std::out_of_range(std::string("PlayerStats has no ") + what + " for stat " +
                                StatTypeName(type));
    return it->second;
}
}  // namespace

PlayerStats::PlayerStats(int32_t max_hp, int32_t max_en, int32_t max_hunger, int32_t max_water) {
    max_values = {{StatType::health, max_hp},
                  {StatType::energy, max_en},
                  {StatType::hunger, max_hunger},
                  {StatType::water, max_water}};
    current_values = max_values;
}

PlayerStats::PlayerStats(const std::map<StatType, int32_t>& values)
    : current_values(values), max_values(values) {}

int32_t PlayerStats::GetCurrentValue(StatType type) const {
    return Current(type);
}

int32_t PlayerStats::GetMaxValue(StatType type) const {
    return Lookup(max_values, type, "maximum");
}

void PlayerStats::SetCurrentValue(StatType type, int32_t value) {
    Write(type, value);
}

void PlayerStats::SetMaxValue(StatType type, int32_t value) {
    // Raising a maximum from 100 to 120 leaves a current 100 where it is. To fill the stat, set
    // the current value after this call; in the other order Write still clamps to 100.
    Lookup(max_values, type, "maximum") = value;
}

void PlayerStats::AddValue(StatType type, int32_t value) {
    // With a current value of 90 and a maximum of 100, adding 25 hands Write 115 and stores 100;
    // adding -200 hands it -110 and stores 0.
    Write(type, int64_t{Current(type)} + value);
}

void PlayerStats::Incriment(StatType type) {
    Write(type, int64_t{Current(type)} + 1);
}

void PlayerStats::Decriment(StatType type) {
    Write(type, int64_t{Current(type)} - 1);
}

void PlayerStats::Write(StatType type, int64_t value) {
    int32_t& current = Current(type);
    // min before max: a negative maximum (a designer slip) yields 0 instead of an invalid clamp range.
    int64_t clamped = std::max<int64_t>(0, std::min<int64_t>(value, GetMaxValue(type)));
    current = static_cast<int32_t>(clamped);
    OnValueChanged(type, current);
}

int32_t& PlayerStats::Current(StatType type) {
    return Lookup(current_values, type, "current value");
}

const int32_t& PlayerStats::Current(StatType type) const {
    return Lookup(current_values, type, "current value");
}

}  // namespace bf
