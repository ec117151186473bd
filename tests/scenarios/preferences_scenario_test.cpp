// The preferences panel in the real scenes: opened from the pause menu and from the menu, its
// volumes reaching the game's sounds and the level's music (scaling what the game sets), keys
// changed by pressing them and refused when taken, the file it writes, and the menu's clearing
// of the progress that leaves that file alone.
#include <fstream>
#include <sstream>

#include "game/ui/camera_underwater.h"
#include "game/ui/preferences_panel.h"
#include "game/ui/sound_player.h"
#include "platform/audio/audio.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/render/components.h"
#include "platform/storage/preferences.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"
#include "tests/support/test_support.h"

namespace bf::test {
namespace {

namespace fs = std::filesystem;

// Runs the real level with the preferences kept in a config folder under the scenario's own
// directory. Preferences, Input and KeyBindings are reached through static calls, so whatever a
// test changes there has to be undone in TearDown rather than by destroying the fixture.
class PreferencesScenario : public LevelScenario {
protected:
    // The level comes up first. If that fails fatally the rest is skipped and followed stays 0,
    // yet gtest still calls TearDown, which then hands that 0 to RemoveApplier.
    void SetUp() override {
        LevelScenario::SetUp();
        if (HasFatalFailure()) return;
        config = dir / "config";
        Preferences::Open(config);
        followed = FollowPreferences();
    }
    // Undoes SetUp in reverse: the applier goes and the preferences are reset while the level
    // still stands, and the base tears the level down last.
    void TearDown() override {
        Preferences::RemoveApplier(followed);
        Preferences::Reset();
        LevelScenario::TearDown();
    }
    // A failed ASSERT here leaves only this helper and the calling test runs on, so the message
    // carries the path and the reason the press was refused. The frame afterwards lets the
    // interface react before anything is checked.
    void Tap(const std::string& path) {
        std::string why;
        ASSERT_TRUE(UI::PressButton(Find(path), &why)) << path << ": " << why;
        Frames(1);
    }
    // Down for one frame and up for the next, so that two calls with the same key count as two
    // separate presses.
    void Key(const std::string& key) {
        Input::SetKey(key, true);
        Frames(1);
        Input::SetKey(key, false);
        Frames(1);
    }
    // The pause menu stays open beneath the panel, so closing the panel returns to it and not to
    // play.
    void OpenFromThePauseMenu() {
        Tap("HUD/Pause");
        Tap("HUD/PauseMenu/OpenPreferences");
        ASSERT_TRUE(Find("Preferences").activeInHierarchy());
    }
    // Rows are numbered from 1 in the order of KeyBindings::All(): the action at index 0 is Row1.
    // An unknown action throws, which gtest reports as a failure of the test.
    static int Row(const std::string& action) {
        const auto& all = KeyBindings::All();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].action == action) return static_cast<int>(i) + 1;
        throw std::runtime_error("no action " + action);
    }
    std::string Shown(const std::string& path) { return Find(path).GetComponent<Text>()->text(); }
    // Reads the gain of the first playing voice with this clip, after the preferences have scaled
    // it. A clip that isn't playing is a failure of its own, and the -1 returned then can't match
    // an expected gain.
    float GainOf(const std::string& clip) {
        for (const auto& v : Audio::PlayingVoices())
            if (v.clip == clip) return v.gain;
        ADD_FAILURE() << clip << " is not playing";
        return -1;
    }
    fs::path config;
    int followed = 0;
};

TEST_F(PreferencesScenario, TheEffectsVolumeReachesTheGamesSoundsAndTheMusicVolumeScalesTheLevelsMusic) {
    OpenFromThePauseMenu();
    Find("Preferences/Panel/MusicVolume").GetComponent<Slider>()->SetValue(0.5f);
    Find("Preferences/Panel/EffectsVolume").GetComponent<Slider>()->SetValue(0.4f);
    Frames(1);
    EXPECT_EQ(Shown("Preferences/Panel/MusicValue"), "50 %");
    // 0.35 set by the level times 0.5 from the slider gives 0.175.
    EXPECT_FLOAT_EQ(GainOf("music"), 0.35f * 0.5f) << "the level's own music volume, scaled";
    EXPECT_FLOAT_EQ(GainOf("BtnDown"), 0.4f) << "the slider is heard while it moves";

    // The 0.5 asked for by the caller and the 0.4 of the effects slider multiply to 0.2.
    Sounder::Instance->Play("event", 0.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(GainOf("event"), 0.5f * 0.4f);

    // The under-water switch sets the music's own volume; the player's volume scales it.
    auto* camera = world->FindObjectOfType<CameraUnderwater>();
    ASSERT_NE(camera, nullptr);
    auto* music = Find("Music").GetComponent<AudioSource>();
    // With the slider at 0.5 the voices should come out at 0.4 under water and 0.025 above it.
    const struct {
        bool under;
        const char* clip;
        float own;
    } looks[] = {{true, "underwater", 0.8f}, {false, "music", 0.05f}};
    for (const auto& look : looks) {
        camera->SetUnderwaterEffect(look.under);
        Frames(1);
        EXPECT_FLOAT_EQ(GainOf(look.clip), look.own * 0.5f) << look.clip;
        // The source keeps the game's own volume and the preference is applied only to the voice;
        // written back into the source, it would be multiplied in again at the next change.
        EXPECT_FLOAT_EQ(music->volume, look.own) << "not replaced";
    }
    Tap("Preferences/Panel/Mute");
    EXPECT_EQ(Shown("Preferences/Panel/Mute/Label"), "Muted");
    // Muting silences the voice without stopping it: GainOf would fail if the music were no longer
    // playing.
    EXPECT_FLOAT_EQ(GainOf("music"), 0);
}

TEST_F(PreferencesScenario, AKeyIsChangedByPressingItATakenOneIsRefusedWithAMessageAndDefaultsComeBack) {
    OpenFromThePauseMenu();
    const std::string jump = "Preferences/Panel/Rows/Row" + std::to_string(Row("Jump"));
    EXPECT_EQ(Shown(jump + "/Label"), "Jump");
    EXPECT_EQ(Shown(jump + "/Key/Label"), "Space");

    // The label shows dots while the row waits for a key. A refusal ends the waiting and puts the
    // old key back, so the row has to be tapped again before the next try.
    Tap(jump + "/Key");
    EXPECT_EQ(Shown(jump + "/Key/Label"), "...");
    Key("J");
    EXPECT_EQ(Shown("Preferences/Panel/Message"), "Refused: J is already used for Bite");
    EXPECT_EQ(Shown(jump + "/Key/Label"), "Space");
    EXPECT_EQ(KeyBindings::KeyOf("Jump"), "Space");

    Tap(jump + "/Key");
    Key("K");
    EXPECT_EQ(Shown("Preferences/Panel/Message"), "Jump: K");
    EXPECT_EQ(Shown(jump + "/Key/Label"), "K");
    EXPECT_EQ(Preferences::Get().keys["Jump"], "K");

    // Pad buttons are checked for clashes among themselves in the same way: a belongs to Jump,
    // even though Jump's keyboard key has just changed.
    const std::string eat = "Preferences/Panel/Rows/Row" + std::to_string(Row("Eat"));
    Tap(eat + "/Pad");
    Input::SetGamepadButton("a", true);
    Frames(1);
    Input::SetGamepadButton("a", false);
    Frames(1);
    EXPECT_EQ(Shown("Preferences/Panel/Message"), "Refused: a is already used for Jump");
    Tap(eat + "/Pad");
    Input::SetGamepadButton("leftstick", true);
    Frames(1);
    Input::SetGamepadButton("leftstick", false);
    Frames(1);
    EXPECT_EQ(Shown(eat + "/Pad/Label"), "leftstick");

    // Closed and back in play, the new key jumps at once and the old one does nothing.
    Tap("Preferences/Panel/Close");
    Tap("HUD/PauseMenu/Resume");
    ASSERT_TRUE(Preferences::Save());
    const Json saved = Json::parse(test::ReadFileText(config / "preferences.json"));
    EXPECT_EQ(saved["keys"]["Jump"], "K");
    EXPECT_EQ(saved["gamepad"]["Eat"], "leftstick");
    int jumps = 0;
    // The key works by pressing the HUD button, so a listener on its click counts the jumps
    // whatever the dolphin itself does.
    Find("HUD/Jump").GetComponent<Button>()->onClick.Add([&jumps] { ++jumps; });
    Key("Space");
    EXPECT_EQ(jumps, 0);
    Key("K");
    EXPECT_EQ(jumps, 1) << "K jumps";

    OpenFromThePauseMenu();
    Tap("Preferences/Panel/DefaultKeys");
    EXPECT_EQ(Shown(jump + "/Key/Label"), "Space");
    EXPECT_EQ(Shown(eat + "/Pad/Label"), "y");
    // Only changed keys are stored, so going back to the defaults leaves the map empty.
    EXPECT_TRUE(Preferences::Get().keys.empty());
}

// The first Escape is taken by the waiting row, the second closes the panel, and the pause menu
// would need a third.
TEST_F(PreferencesScenario, EscapeWhileChoosingKeepsTheKeyAndDoesNotCloseThePanel) {
    OpenFromThePauseMenu();
    const std::string dash = "Preferences/Panel/Rows/Row" + std::to_string(Row("Dash"));
    Tap(dash + "/Key");
    Key("Escape");
    EXPECT_TRUE(Find("Preferences").activeSelf());
    EXPECT_EQ(Shown("Preferences/Panel/Message"), "Dash keeps Left Shift");
    Key("Escape");
    EXPECT_FALSE(Find("Preferences").activeSelf()) << "the next Escape closes the panel";
    EXPECT_TRUE(Find("HUD/PauseMenu").activeSelf()) << "and only the panel";
}

TEST_F(PreferencesScenario, TheKeyboardMovesThroughThePanelAndEnterUsesTheControl) {
    OpenFromThePauseMenu();
    auto* nav = Find("Preferences").GetComponent<ControlNavigator>();
    EXPECT_EQ(nav->focused(), 0) << "the music volume first";
    // Right changes the focused slider and leaves the focus where it is. From control 0, two Downs
    // reach Mute and two more the frame cap, so a control added between them shifts these counts.
    Key("Right");
    EXPECT_NEAR(Preferences::Get().musicVolume, 0.9f, 1e-5);
    Key("Down");
    Key("Down");
    Key("Return");
    EXPECT_TRUE(Preferences::Get().mute);
    Key("Down");
    Key("Down");
    Key("Return");
    EXPECT_EQ(Preferences::Get().frameCap, 120);
    EXPECT_EQ(Shown("Preferences/Panel/FrameCap/Label"), "120 per second");
}

TEST_F(PreferencesScenario, EveryToggleOfThePanelChangesItsPreferenceAndShowsIt) {
    OpenFromThePauseMenu();
    struct Case {
        const char* button;
        const char* shows;
    };
    // The cases share one panel and run in order: the three frame cap taps step through 120,
    // unlimited and 30, which is why 30 is the value expected at the end.
    const Case cases[] = {{"Screen", "Fullscreen"},  {"FrameCap", "120 per second"},
                          {"FrameCap", "Unlimited"}, {"FrameCap", "30 per second"},
                          {"Vsync", "Off"},          {"Underwater", "Off"}};
    for (const Case& c : cases) {
        Tap(std::string("Preferences/Panel/") + c.button);
        EXPECT_EQ(Shown(std::string("Preferences/Panel/") + c.button + "/Label"), c.shows) << c.button;
    }
    const PreferenceValues& p = Preferences::Get();
    EXPECT_TRUE(p.fullscreen) << "asked for; headless has no window to change";
    EXPECT_EQ(p.frameCap, 30);
    EXPECT_FALSE(p.vsync);
    EXPECT_FALSE(p.underwaterEffect);
    EXPECT_FALSE(ScreenEffect::allowed) << "the screen effect is switched off";
    Tap("Preferences/Panel/Close");
    EXPECT_FALSE(Preferences::Dirty()) << "closing writes the file";
    EXPECT_TRUE(PreferencesFile::Parse(test::ReadFileText(config / "preferences.json")).values == p);
}

class MenuPreferences : public PreferencesScenario {
protected:
    // Set in the constructor because gtest calls SetUp only afterwards, and that is where the
    // scene is loaded.
    MenuPreferences() { firstScene = "menu"; }
};

TEST_F(MenuPreferences, ThePanelOpensFromTheMenuAndClearingTheProgressLeavesThePreferencesAlone) {
    Tap("Menu/OpenPreferences");
    ASSERT_TRUE(Find("Preferences").activeInHierarchy());
    Find("Preferences/Panel/MusicVolume").GetComponent<Slider>()->SetValue(0.3f);
    Tap("Preferences/Panel/Close");
    // Read after Close, which writes the file. The check for 0.3 makes sure the later comparison
    // is with a file that really holds the changed volume.
    const std::string before = test::ReadFileText(config / "preferences.json");
    ASSERT_NE(before.find("\"musicVolume\": 0.3"), std::string::npos) << before;

    // The first tap only brings up the confirmation; its Delete button clears the progress.
    Tap("Menu/ClearData");
    Tap("Menu/ConfirmClear/Panel/Delete");
    EXPECT_FALSE(store->HasKey("HigestLevel")) << "the progress is gone";
    EXPECT_EQ(test::ReadFileText(config / "preferences.json"), before);
    EXPECT_FLOAT_EQ(Preferences::Get().musicVolume, 0.3f);
}

}  // namespace
}  // namespace bf::test
