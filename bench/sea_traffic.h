// Whether a frame of the level moved objects between the pool and the sea (a spawn, or an object
// given back) or paid a kill, or follows such a frame closely. Such frames may take heap memory:
// the first time a pooled object goes out (the pool makes a copy, its animator binds its states),
// each time one comes or goes (the physics world rebuilds its volumes at its next step, which may
// fall in one of the next frames), and at each kill (the reward saves the progress to the
// settings store). The level benchmarks hold every other frame to the rule that a steady frame
// allocates nothing, and count these apart.
#pragma once
#include <cstddef>

#include "game/creatures/bot_controller.h"

namespace bf {

class SeaTraffic {
public:
    // Call before the frame.
    void Before() {
        BotController* s = BotController::Instance.get();
        spawned_ = s ? s->all_inited_npc.size() : 0;
        out_ = s ? s->objects_spawned.size() : 0;
        spawns_ = spawnCount_;
        if (s && !subscribed_) {
            s->OnSpawn.Add(s, [this](Food*) { ++spawnCount_; });
            s->OnDeath.Add(s, [this](NPCBehaviour*) { ++spawnCount_; });
            subscribed_ = true;
        }
    }
    // Call after the frame: whether objects came or went or a kill was paid during it or the
    // frames just before.
    bool Moved() {
        BotController* s = BotController::Instance.get();
        if (!s) return false;
        if (spawnCount_ != spawns_ || s->objects_spawned.size() != out_ || s->all_inited_npc.size() != spawned_)
            after_ = kFramesAfter;
        else if (after_ > 0)
            --after_;
        else
            return false;
        return true;
    }

private:
    // Two frames reach the next physics step at 60 frames and 50 steps a second.
    static constexpr int kFramesAfter = 2;
    size_t spawned_ = 0, out_ = 0, spawns_ = 0, spawnCount_ = 0;
    int after_ = 0;
    bool subscribed_ = false;
};

}  // namespace bf
