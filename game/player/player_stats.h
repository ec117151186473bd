// The current value and the maximum of each of the player's four stats. Every write of a current
// value is clamped to 0..maximum and announced through OnValueChanged, even when nothing changed,
// so the indicators never miss a write.
#pragma once
#include <cstdint>
#include <map>

#include "game/player/stat_type.h"
#include "platform/core/event.h"

namespace bf {

class PlayerStats {
public:
    // Proxy returned by the writable indexer: reading gives the current value, assigning writes
    // it as SetCurrentValue does.
    class Slot {
    public:
        operator int32_t() const { return stats_.GetCurrentValue(type_); }
        Slot& operator=(int32_t value) {
            stats_.SetCurrentValue(type_, value);
            return *this;
        }

    private:
        friend class PlayerStats;
        Slot(PlayerStats& stats, StatType type) : stats_(stats), type_(type) {}
        PlayerStats& stats_;
        StatType type_;
    };

    // Raised after a current value is stored, with the stat and the stored value.
    Event<StatType, int32_t> OnValueChanged;

    // Maxima as given; every stat starts full. Raises nothing.
    PlayerStats(int32_t max_hp, int32_t max_en, int32_t max_hunger, int32_t max_water);
    // Each listed stat gets the value as both its current value and its maximum.
    explicit PlayerStats(const std::map<StatType, int32_t>& values);

    Slot operator[](StatType type) { return Slot(*this, type); }
    int32_t operator[](StatType type) const { return GetCurrentValue(type); }

    int32_t GetCurrentValue(StatType type) const;
    int32_t GetMaxValue(StatType type) const;
    void SetCurrentValue(StatType type, int32_t value);
    // Leaves the current value alone (it may stay above the new maximum until the next write).
    void SetMaxValue(StatType type, int32_t value);
    // `value` may be negative.
    void AddValue(StatType type, int32_t value);
    void Incriment(StatType type);
    void Decriment(StatType type);

private:
    // Wide, so that adding to a value near the integer limits cannot overflow before the clamp.
    void Write(StatType type, int64_t value);
    int32_t& Current(StatType type);
    const int32_t& Current(StatType type) const;

    std::map<StatType, int32_t> current_values;
    std::map<StatType, int32_t> max_values;
};

}  // namespace bf
