// Development shortcuts on the level's development panel: a level up, gold, and jumps to the three
// villages. LooseScrin marks the lose screen and does nothing.
#pragma once
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class TestUI : public Behaviour {
public:
    // One player level more, not saved: the next save of the progress stores it.
    void GetMaxLevel();
    // 10000 gold earned, saved, at most one level up.
    void GetGold();
    // The dolphin at the village's position.
    void GoToNorth();
    void GoToEast();
    void GoToSouth();
    // Kept for the panel's button; finishes nothing.
    void Win();

    static void Bind(TypeBuilder<TestUI>& t);

private:
    void GoTo(std::string_view place);
};

class LooseScrin : public Behaviour {
public:
    void Start() override {}
    void Update() override {}

    static void Bind(TypeBuilder<LooseScrin>& t) { t.base<Behaviour>(); }
};

}  // namespace bf
