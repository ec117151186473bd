// The preferences panel in the real window: opened with a click on the menu, drawn over it,
// switched with clicks, a key chosen by pressing it on the keyboard, and the window going
// fullscreen and back at once.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "game/flow/static_data.h"
#include "platform/audio/audio.h"
#include "platform/core/project.h"
#include "platform/facilities.h"
#include "platform/input/key_bindings.h"
#include "platform/storage/preferences.h"
#include "platform/ui/ui.h"
#include "tests/app/window/mouse_click.h"
#include "tests/app/window/platform_fixture.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

// Adds the preferences to the windowed platform and drives the panel as a player does, with mouse
// and key events pushed into SDL's queue.
class PreferencesWindow : public test::WindowPlatform {
protected:
    void SetUp() override {
        WindowPlatform::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked before the world is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ResetGameState();
        followed = FollowPreferences();
        ASSERT_TRUE(world.LoadSceneNow(Project::Get().firstScene));
    }
    // The applier is removed first, so that no later preference change reaches the platform the
    // base is about to destroy. The resets then keep this test's mute, fullscreen and key choices
    // from leaking into the next one.
    void TearDown() override {
        Preferences::RemoveApplier(followed);
        WindowPlatform::TearDown();
        Preferences::Reset();
        KeyBindings::Reset();
        ResetGameState();
    }
    // The UI's rectangle is in reference units, while mouse events and frame pixels use window
    // units, hence the conversion.
    Vector2 Centre(const std::string& path) {
        const Rect r = world.Find(path)->GetComponent<RectTransform>()->GetWorldRect();
        return Screen::ReferenceToWindow(r.center());
    }
    // The pushed events wait in the queue until frames run. Two frames pass before returning, so
    // callers can check the result straight away.
    void Click(const std::string& path) {
        test::PushClick(Centre(path));
        Frame();
        Frame();
    }
    // Press and release are both queued before the first frame. A failed ASSERT leaves only this
    // helper, and the test body goes on.
    void Key(SDL_Keycode sym) {
        SDL_Event e{};
        e.key.keysym.sym = sym;
        e.type = SDL_KEYDOWN;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        e.type = SDL_KEYUP;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        Frame();
        Frame();
    }
    std::string Shown(const std::string& path) { return world.Find(path)->GetComponent<Text>()->text(); }
    // Averaging a square rather than reading one pixel evens out edges and texture; a half of 6
    // covers about 12 pixels each way.
    glm::vec3 Around(const render::Image& frame, Vector2 at, int half) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        return render::test::Stats(frame, x - half, y - half, x + half, y + half).mean;
    }
    // Handle from FollowPreferences, kept for TearDown.
    int followed = 0;
};

// One continuous session: each step starts from the state the previous one left, so the order of
// the blocks matters.
TEST_F(PreferencesWindow, AClickOpensThePanelOverTheMenuAndItsControlsAnswerTheMouseAndTheKeyboard) {
    Frame();
    const Vector2 middle = Screen::ReferenceToWindow({640, 360});
    // Sampled before the click, while the menu is still uncovered.
    const glm::vec3 menu = Around(Frame(), middle, 6);
    Click("Menu/OpenPreferences");
    GameObject* panelObject = world.Find("Preferences");
    ASSERT_TRUE(panelObject && panelObject->activeInHierarchy());
    const render::Image frame = Frame();
    // The panel's deep blue between its two columns.
    const glm::vec3 panel = Around(frame, middle + Vector2{0, 60}, 6);
    EXPECT_GT(panel.b, panel.r + 40) << "blue";
    EXPECT_GT(glm::length(menu - panel), 20.0f) << "drawn over the menu";
    // The focused control (the music volume at 80 %) shows in the focus colour beyond its fill:
    // warm, not blue.
    const glm::vec3 focused = Around(frame, Centre("Preferences/Panel/MusicVolume") + Vector2{84, 0}, 3);
    EXPECT_GT(focused.r, focused.b + 40) << "the focus colour";

    Click("Preferences/Panel/Mute");
    EXPECT_TRUE(Preferences::Get().mute);
    EXPECT_TRUE(Audio::Muted());

    // Rows are numbered from 1 but the bindings from 0, so an action at index 2 sits in Row3.
    // Looking the row up keeps the test independent of the bindings' order; 0 means that no such
    // action was found.
    const int jumpRow = [] {
        const auto& all = KeyBindings::All();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].action == "Jump") return static_cast<int>(i) + 1;
        return 0;
    }();
    const std::string jump = "Preferences/Panel/Rows/Row" + std::to_string(jumpRow);
    // Each attempt begins with its own click on the row's key. J belongs to another action and is
    // refused, with the message naming that action; K is free and is taken.
    Click(jump + "/Key");
    Key(SDLK_j);
    EXPECT_EQ(Shown("Preferences/Panel/Message"), "Refused: J is already used for Bite");
    Click(jump + "/Key");
    Key(SDLK_k);
    EXPECT_EQ(Shown(jump + "/Key/Label"), "K");
    // The label is what the player sees, the binding is what is stored; both have to change.
    EXPECT_EQ(KeyBindings::KeyOf("Jump"), "K");

    // The fixture also keeps a small hidden window open, so the game's window is reached through
    // the current GL context.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    // Exclusive and desktop fullscreen both count, and the flags are read afresh at each call.
    const auto fullscreen = [window] {
        return (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    };
    EXPECT_FALSE(fullscreen());
    Click("Preferences/Panel/Screen");
    EXPECT_TRUE(Preferences::Get().fullscreen);
    EXPECT_TRUE(fullscreen()) << "at once";
    // The window is fullscreen from the click above, so this press has to switch it off.
    Key(SDLK_F11);
    EXPECT_FALSE(Preferences::Get().fullscreen) << "the fullscreen key is the same preference";
    EXPECT_FALSE(fullscreen());

    Key(SDLK_ESCAPE);
    // Reads the panel's own switch, so a hidden parent could not pass for a closed panel.
    EXPECT_FALSE(panelObject->activeSelf()) << "Escape closes it";
}

}  // namespace
}  // namespace bf
