/*
 * Gives each stat its text name twice, in a switch for code that needs the string and in an enum
 * registration for data files, so a new stat must be added to both with the same spelling.
 */
#include "game/player/stat_type.h"

#include "platform/core/serialize.h"

namespace bf {

const char* StatTypeName(StatType type) {
    switch (type) {
        case StatType::health:
            return "health";
        case StatType::energy:
            return "energy";
        case StatType::hunger:
            return "hunger";
        case StatType::water:
            return "water";
    }
    // Reached only by a number cast to StatType that matches none of the four enumerators.
    return "unknown stat";
}

void RegisterStatType() {
    RegisterEnum<StatType>("StatType", {{"health", StatType::health},
                                        {"energy", StatType::energy},
                                        {"hunger", StatType::hunger},
                                        {"water", StatType::water}});
}

}  // namespace bf
