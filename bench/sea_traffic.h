// Whether a frame of the level moved objects between the pool and the sea (a spawn, or an object
// given back) or paid a kill, or follows such a frame closely: the frames in which the pool hands
// objects out and takes them back (the physics world rebuilds their volumes at its next step,
// which may fall in one of the next frames) and the reward saves the progress to the settings
// store. Once every pooled object has been out once, they take no heap memory either; the level
// benchmarks count them apart to report them, and gate them with the others.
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
