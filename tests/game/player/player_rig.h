// A small level built in code for the player's and the level controller's tests: the dolphin
// with its bars, slider, buttons and jump curves, the level controller with the pool, the
// joystick images, the lose screen, the sound player and the ads manager.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/creatures/bot_controller.h"
#include "game/creatures/object_pool.h"
#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "game/monetisation/ads_manager.h"
#include "game/player/player_controller.h"
#include "game/register_game.h"
#include "game/ui/popups.h"
#include "game/ui/sound_player.h"
#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/services/rate_prompt.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/ui.h"
#include "tests/game/support/trace_capture.h"
#include "tests/game/support/game_world.h"

namespace bf::test {

// Holds what the tests share: a fresh world, a player wired to real components, and helpers that
// run time and read results. SetUp builds just the player. BuildLevel is a separate call, so a
// test can first set the height, `spawner`, `task_controller` or `tutorial` and have the level
// start with them.
class PlayerRig : public ::testing::Test {
protected:
    // The world, its input and audio, and the settings store are all current before BuildPlayer
    // adds components, so nothing the components reach for is left over from an earlier test.
    void SetUp() override {
        test::StartGameWorld(world);
        Input::Attach(world);
        Audio::Attach(world);
        SettingsStore::SetCurrent(store.get());
        BuildPlayer();
    }
    // The world and the store are members and die with the fixture right after this. Clearing the
    // current pointers keeps the next test from reaching a destroyed one.
    void TearDown() override {
        ResetProcessState();
        ResetGameState();
        SettingsStore::SetCurrent(nullptr);
        World::SetCurrent(nullptr);
    }

    // Makes the smallest controller that accepts one parameter: a single looping state "Idle", one
    // second long. A parse error fails the test with its text but does not stop it, since
    // EXPECT_TRUE goes on and the null is returned.
    static std::shared_ptr<const AnimatorController> Controller(const char* parameter, const char* type) {
        std::string error;
        auto c =
            AnimatorController::FromJson({{"parameters", {{{"name", parameter}, {"type", type}}}},
                                          {"defaultState", "Idle"},
                                          {"states", {{{"name", "Idle"}, {"length", 1.0}, {"loop", true}}}}},
                                         std::string("rig_") + parameter, "animators/rig.json", &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    template <class T>
    T* Make(const std::string& name, Transform* parent = nullptr) {
        // Returns the component rather than the object; callers that need the object go back
        // through gameObject().
        return world.CreateObject(name, parent)->AddComponent<T>();
    }

    // The dolphin starts at y = -10 with the water level at 0, so it is well under water unless a
    // test moves it. The tests' timings and positions build on these numbers, so changing one here
    // can shift expectations in several files.
    void BuildPlayer() {
        GameObject* dolphin = world.CreateObject("Dolphin");
        dolphin->transform()->SetPosition({0, -10, 0});
        player = dolphin->AddComponent<PlayerController>();
        player->base_speed = 10;
        player->back_speed = 4;
        player->rotation_speed = 90;
        player->water_level = 0;
        player->jump_energy_price = 15;
        player->dash_time = 1;
        player->dash_multipler = 2;
        player->jump_cd = 1;
        player->attack_cd = 0.5f;
        player->dash_cd = 3;
        anim = dolphin->AddComponent<Animator>();
        anim->controller = Controller("Speed", "float");
        player->anim = anim;
        step = dolphin->AddComponent<AudioSource>();
        step->playOnAwake = false;
        player->step_snd = step;

        curves = Make<TransformCurves>("JumpCurves", dolphin->transform());
        player->jump_curves = curves;

        // The order matters: slot i gets the bar made for kAllStatTypes[i], and Bar() later uses
        // the stat's enum value as the index. Slots, kAllStatTypes and the enum must therefore
        // agree, or a test would read another stat's bar.
        Ref<Indicator>* slots[] = {&player->hp_indicator, &player->enrg_indicator, &player->hunger_indicator,
                                   &player->water_indicator};
        for (int i = 0; i < 4; ++i) {
            GameObject* bar = world.CreateObject(std::string("Bar") + StatTypeName(kAllStatTypes[i]));
            bars[i] = bar->AddComponent<Indicator>();
            bars[i]->fill = bar->AddComponent<Image>();
            bars[i]->anim = bar->AddComponent<Animator>();
            bars[i]->anim->controller = Controller("LOW", "bool");
            *slots[i] = bars[i];
        }

        GameObject* sliderObj = world.CreateObject("HeightSlider");
        slider = sliderObj->AddComponent<HeigthSlider>();
        slider->slider = sliderObj->AddComponent<Slider>();
        slider->slider->SetValue(0.5f);
        player->heigth_slider = slider;

        Ref<CD_Button>* buttons[] = {&player->jump_button, &player->attack_button, &player->dash_button};
        for (auto* b : buttons) {
            GameObject* obj = world.CreateObject("Button");
            auto* cd = obj->AddComponent<CD_Button>();
            cd->button = obj->AddComponent<Button>();
            *b = cd;
        }

        flash = world.CreateObject("DamageFlash");
        player->damage_popup = flash->AddComponent<DamagePopup>();
        // Starts hidden, so the first true from TakeFlash means that something switched it on
        // during the test.
        flash->SetActive(false);
    }

    // The level controller with the pool (a "Popup" group of floating texts), the joystick,
    // the lose screen, the gold label, the sound player with the clip "event", the ads manager
    // and `spawner` and `task_controller` when set. Its start-up runs when its object is switched on.
    MainConroller* BuildLevel() {
        // 800 zero samples at 8000 a second give a tenth of a second of silence.
        Audio::Add(AudioClip::Create("event", 1, 8000, std::vector<int16_t>(800, 0)));
        Make<Sounder>("Sounder");

        Make<EventSystem>("EventSystem");
        GameObject* ads = world.CreateObject("Ads");
        // The ads object stays off while its canvas, message text, close button and unit id are
        // put in place, so the manager does not start half built.
        ads->SetActive(false);
        GameObject* adCanvas = world.CreateObject("AdCanvas", ads->transform());
        adCanvas->AddComponent<Canvas>();
        Make<Text>("FakeMessageText", adCanvas->transform());
        Make<Button>("CloseButton", adCanvas->transform());
        ads->AddComponent<KoAdsManager>()->interstitialId = "inter-unit";
        ads->SetActive(true);

        GameObject* pool = world.CreateObject("Pool");
        GameObject* group = world.CreateObject("Popup", pool->transform());
        GameObject* tmpl = world.CreateObject("Template", group->transform());
        auto* floating = tmpl->AddComponent<InGamePopup>();
        floating->text = tmpl->AddComponent<TextMesh>();
        tmpl->SetActive(false);

        GameObject* levelObj = world.CreateObject("Level");
        // Kept off until the last reference below is assigned. A new reference that start-up needs
        // must be set before the SetActive(true) at the end.
        levelObj->SetActive(false);
        level = levelObj->AddComponent<MainConroller>();
        level->player = player;
        level->pull = pool->AddComponent<MonoPull>();
        GameObject* popupObj = world.CreateObject("Popup");
        auto* info = popupObj->AddComponent<PopupInfo>();
        info->label = popupObj->AddComponent<Text>();
        level->popup = info;
        level->gold = Make<Text>("Gold");
        lose = world.CreateObject("LoseScreen");
        lose->SetActive(false);
        level->lose_screen = lose;
        // Without a test's own tutorial an empty object stands in, so the level never gets a null
        // here.
        level->tutorialObj = tutorial ? tutorial : world.CreateObject("Tutorial");
        for (auto* part : {&level->joystick, &level->joystickBack}) {
            auto* image = Make<Image>("Joystick");
            // A visible colour with no zero in it, so a test that expects {0, 0, 0, 0} after death
            // can only pass if the level really changed it.
            image->color = Color{0.2f, 0.4f, 0.6f, 0.8f};
            *part = image->gameObject();
        }
        level->water = world.CreateObject("Water")->transform();
        // Both are null by default and are read once here; setting them on the rig after
        // BuildLevel has no effect on the level.
        level->spawn_controller = spawner;
        level->task_controller = task_controller;
        levelObj->SetActive(true);
        return level;
    }

    void Frames(int n, double dt = 1.0 / 50) {
        for (int i = 0; i < n; ++i)
            world.Frame(dt);
    }
    // Adding 0.5 before the cast rounds to the nearest whole frame. 0.14 s at 1/50 is 7 frames,
    // even if the division lands just under 7, where plain truncation would run 6.
    void Seconds(double s, double dt = 1.0 / 50) { Frames(static_cast<int>(s / dt + 0.5), dt); }

    int Stat(StatType t) const { return player->Stats()->GetCurrentValue(t); }
    // Goes through the normal write, so the value is clamped to the stat's range and
    // OnValueChanged is raised. Tests that count events should subscribe or clear after it.
    void SetStat(StatType t, int v) { player->Stats()->SetCurrentValue(t, v); }
    Indicator* Bar(StatType t) const { return bars[static_cast<int>(t)]; }
    float Height() const { return player->transform()->position().y; }
    // Moves the dolphin at once without running a frame; the player can react from the next frame
    // on. x and z are kept.
    void SetHeight(float y) {
        Vector3 p = player->transform()->position();
        player->transform()->SetPosition({p.x, y, p.z});
    }
    // Whether the damage flash was shown since the last call.
    bool TakeFlash() {
        // Hiding the flash after reading it is what lets the next call tell a new flash from the
        // old one. Call it once and drop the result to forget earlier flashes.
        const bool shown = flash->activeSelf();
        flash->SetActive(false);
        return shown;
    }
    // Counts over the whole test and is not reset by reading, unlike TakeFlash. Events lacking
    // "op" or "format" fall back to an empty string and are not counted.
    size_t InterstitialsShown() const {
        size_t n = 0;
        for (auto& e : trace.Events("ad"))
            if (e.value("op", "") == "show" && e.value("format", "") == "interstitial") ++n;
        return n;
    }

    // Members are destroyed from the bottom up, so the trace and the store go before the world.
    // The raw pointers below own nothing: they refer to objects created in this world.
    World world;
    // Each test has its own store in memory, so counts saved by one test cannot be read by the
    // next.
    std::unique_ptr<SettingsStore> store = SettingsStore::OpenInMemory();
    TraceCapture trace;
    PlayerController* player = nullptr;
    Animator* anim = nullptr;
    AudioSource* step = nullptr;
    TransformCurves* curves = nullptr;
    Indicator* bars[4] = {};
    HeigthSlider* slider = nullptr;
    GameObject* flash = nullptr;
    // Null until BuildLevel runs, as is `lose`, so helpers that use them need the level first.
    MainConroller* level = nullptr;
    // Joins the level when a test sets it before BuildLevel.
    BotController* spawner = nullptr;
    // The mission controller the level starts, when set.
    TaskController* task_controller = nullptr;
    GameObject* lose = nullptr;
    // The level's tutorial object, when a test sets it before BuildLevel.
    GameObject* tutorial = nullptr;
};

}  // namespace bf::test
