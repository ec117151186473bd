// The four stats of the player's dolphin; the key of stat levels, stat values, food values,
// upgrades and indicators.
#pragma once
#include <cstdint>

namespace bf {

enum class StatType : int32_t { health = 0, energy = 1, hunger = 2, water = 3 };

inline constexpr StatType kAllStatTypes[] = {StatType::health, StatType::energy, StatType::hunger,
                                             StatType::water};

// "health", "energy", "hunger", "water": the names data files use.
const char* StatTypeName(StatType type);

// Makes StatType readable and writable by name in data files; may be called repeatedly.
void RegisterStatType();

}  // namespace bf
