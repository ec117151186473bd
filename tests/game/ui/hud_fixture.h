// A world with every facility the HUD pieces touch, stepped in frames of an exact binary length
// so that fade and lifetime sums come out without rounding.
#pragma once
#include <gtest/gtest.h>

#include "game/creatures/object_pool.h"
#include "game/flow/static_data.h"
#include "game/register_game.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bf::test {

class HudFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 0.125f;

    void SetUp() override {
        Time::Reset();
        Audio::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterAudioTypes();
        RegisterAnimationTypes();
        RegisterGameTypes();
        Audio::UseSimulatedDevice();
        Audio::Attach(w);
        Animation::Attach(w);
        MonoPull::Instance = nullptr;
    }
    void TearDown() override {
        MonoPull::Instance = nullptr;
        StaticData::ResetForTests();
        Time::Reset();
        World::SetCurrent(nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            w.Frame(kDt);
    }
    // A main camera at `at`; its facing does not matter to the bars, only its place.
    Camera* MakeCamera(Vector3 at) {
        GameObject* obj = w.CreateObject("Camera");
        obj->tag = "MainCamera";
        obj->transform()->SetPosition(at);
        return obj->AddComponent<Camera>();
    }

    World w;
};

}  // namespace bf::test
