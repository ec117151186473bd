// What the player's dolphin can interact with: food and corpses, living creatures, companions.
// The player's interaction finder collects these; the kind an object reports may change during
// its life (a creature is an enemy until its corpse becomes edible).
#pragma once
#include <cstdint>

namespace bf {

class Behaviour;

enum class InterractableType : int32_t { Food = 0, Enemy = 1, Ally = 2 };

class IInterractable {
public:
    virtual ~IInterractable() = default;
    // The kind the object has now.
    virtual InterractableType interractale_type() const = 0;
    // The component behind the interface, through which callers reach its object and placement.
    virtual Behaviour* GetMB() = 0;
};

// Makes InterractableType readable and writable by name in data files; may be called repeatedly.
void RegisterInterractableType();

}  // namespace bf
