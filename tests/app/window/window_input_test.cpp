// Device events of the real window reach the game as keys, shortcuts, pointer and axes.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/ads/ad_sdk.h"
#include "platform/input/input.h"
#include "platform/render/debug_draw.h"
#include "platform/ui/ui.h"
#include "tests/app/window/platform_fixture.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

using WindowInput = test::WindowPlatform;

// SDL copies the event into its queue, so a caller may change the same struct and push it again. A
// result of 1 means queued; 0 would mean that a filter dropped it. A failed ASSERT leaves only
// this helper, not the test that called it.
void Push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Only queues the event: nothing sees it before the next Frame(). The scancode and the modifiers
// stay zero, so the key is told by its keycode alone.
void Key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    Push(e);
}

void PadButton(Uint32 type, SDL_GameControllerButton button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = static_cast<Uint8>(button);
    Push(e);
}

// Both buttons add to one counter, so the expectations are running totals: 1 after Ctrl, still 1
// after its repeat, 2 after the pad's A.
TEST_F(WindowInput, KeysPressShortcutButtonsOnceAndGamepadButtonsPressTheSameKeys) {
    GameObject* canvas = world.CreateObject("Hud");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    int clicks = 0;
    // Side by side: a key presses only a button that a click at its place would reach.
    auto button = [&](const char* name, const char* key, float x) {
        GameObject* b = world.CreateObject(name, canvas->transform());
        b->AddComponent<RectTransform>()->anchoredPosition = {x, 0};
        b->AddComponent<Image>();
        b->AddComponent<Button>()->onClick.Add([&clicks] { ++clicks; });
        b->AddComponent<KeyShortcut>()->key = key;
    };
    button("Attack", "Left Ctrl", -200);
    button("Jump", "Space", 200);

    Key(SDL_KEYDOWN, SDLK_LCTRL);
    Frame();
    EXPECT_TRUE(Input::GetKey("Left Ctrl"));
    EXPECT_EQ(clicks, 1);
    Key(SDL_KEYDOWN, SDLK_LCTRL, true);  // the keyboard's auto-repeat
    Frame();
    EXPECT_EQ(clicks, 1);
    Key(SDL_KEYUP, SDLK_LCTRL);
    Frame();
    EXPECT_FALSE(Input::GetKey("Left Ctrl"));

    PadButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
    Frame();
    // The shortcut was given "Space" and this asks for "space": both spellings have to mean the
    // one key.
    EXPECT_TRUE(Input::GetKey("space"));
    EXPECT_EQ(clicks, 2) << "the gamepad's A jumps as Space does";
    PadButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A);
    PadButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP);
    Frame();
    EXPECT_FALSE(Input::GetKey("space"));
    EXPECT_TRUE(Input::GetKey("r")) << "the pad's up rises as R does";
}

TEST_F(WindowInput, MouseAndFirstFingerDriveThePointerAndTheLeftStickTheAxes) {
    Frame();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 320;
    e.button.y = 180;  // window pixels from the top-left
    Push(e);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_NEAR(Input::mousePosition.x, 320.0f, 0.5f);
    // The window is 720 pixels high, so 180 from the top is 720 - 180 = 540 from the bottom.
    EXPECT_NEAR(Input::mousePosition.y, 540.0f, 0.5f) << "reference pixels count from the bottom";
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    // The left button's release and this press reach the same frame. If the right button counted
    // as button 0, it would be held again and the check below would fail.
    e.button.button = SDL_BUTTON_RIGHT;  // not the pointer
    e.type = SDL_MOUSEBUTTONDOWN;
    Push(e);
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(0));

    // SDL gives finger positions as fractions of the window, from 0 to 1 with y downwards, not as
    // pixels.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event f{};
        f.type = type;
        f.tfinger.fingerId = id;
        f.tfinger.x = x;
        f.tfinger.y = y;
        Push(f);
    };
    // This finger lands at 0.25 * 1280 = 320 and (1 - 0.5) * 720 = 360. The second one would put
    // the pointer at 960, 180, so the checks tell them apart.
    finger(SDL_FINGERDOWN, 5, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 6, 0.75f, 0.75f);  // a second finger does not move the pointer
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_NEAR(Input::mousePosition.x, 320.0f, 0.5f);
    EXPECT_NEAR(Input::mousePosition.y, 360.0f, 0.5f);
    finger(SDL_FINGERUP, 6, 0.75f, 0.75f);
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(0)) << "lifting the second finger keeps the first one's press";
    finger(SDL_FINGERUP, 5, 0.25f, 0.5f);
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(0));

    // SDL_Event is a union: without clearing it, bytes of the mouse event would remain in the axis
    // event's fields.
    e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL's stick y grows downwards, so the lowest value has to come out as +1 on "Vertical"; x
    // keeps its sign, and 16384 of 32767 gives about 0.5.
    e.caxis.value = -32768;  // stick pushed away from the player
    Push(e);
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = 16384;
    Push(e);
    Frame();
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1.0f, 0.01f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.5f, 0.01f);
}

TEST_F(WindowInput, F3ShowsTheDeveloperOverlayAndQuitEndsTheRun) {
    Frame();
    // The second frame, not the first, is the picture that the later ones are compared with.
    render::Image before = Frame();
    // Press and release arrive within one frame, and the overlay must still be showing afterwards:
    // it toggles on the press and is not tied to holding the key.
    Key(SDL_KEYDOWN, SDLK_F3);
    Key(SDL_KEYUP, SDLK_F3);
    render::Image overlay = Frame();
    EXPECT_GT(render::test::ChangedFraction(before, overlay, 475, 8, 805, 72), 0.3f)
        << "overlay at the top, in the middle";
    // At the top in the middle, clear of the bars at the left and the gold and pause at the right.
    EXPECT_LT(render::test::ChangedFraction(before, overlay, 0, 0, 470, 720), 0.001f);
    // The strips stop a few pixels short of the box measured above (805 to 810 here, 72 to 80
    // below it), so the overlay's edges are not judged.
    EXPECT_LT(render::test::ChangedFraction(before, overlay, 810, 0, 1280, 720), 0.001f);
    EXPECT_LT(render::test::ChangedFraction(before, overlay, 0, 80, 1280, 720), 0.001f);
    Key(SDL_KEYDOWN, SDLK_F3);
    render::Image after = Frame();
    EXPECT_LT(render::test::ChangedFraction(before, after, 0, 0, 1280, 720), 0.001f) << "and hides again";

    EXPECT_FALSE(platform->quitRequested());
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
    Frame();
    EXPECT_TRUE(platform->quitRequested());
}

TEST_F(WindowInput, F4SwitchesTheDebugLinesOfTheWindowsFrame) {
    Frame();
    // F4 flips a process-wide flag, so the checks below hold only if it starts off. The last press
    // turns it off again for the tests that follow.
    ASSERT_FALSE(DebugDraw::enabled);
    Key(SDL_KEYDOWN, SDLK_F4);
    Key(SDL_KEYUP, SDLK_F4);
    Frame();
    EXPECT_TRUE(DebugDraw::enabled);
    Key(SDL_KEYDOWN, SDLK_F4, true);  // the keyboard's auto-repeat
    Frame();
    EXPECT_TRUE(DebugDraw::enabled);
    Key(SDL_KEYDOWN, SDLK_F4);
    Frame();
    EXPECT_FALSE(DebugDraw::enabled);
}

// Takes window pixels from the top-left. Press and release are queued together, so one Frame()
// sees the whole click.
void Click(int x, int y) {
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.type = SDL_MOUSEBUTTONDOWN;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
}

TEST_F(WindowInput, TheHouseAdvertCoversTheGameAndTakesTheTapsOnIt) {
    AdSdk::Reset();
    world.CreateObject("EventSystem")->AddComponent<EventSystem>();
    GameObject* canvas = world.CreateObject("Hud");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* b = world.CreateObject("Everywhere", canvas->transform());
    auto* rt = b->AddComponent<RectTransform>();
    // Anchored corner to corner with no extra size, the button fills the canvas: a tap anywhere
    // counts for the game unless the advert takes it.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    b->AddComponent<Image>();
    int gameClicks = 0, advertClicks = 0, closed = 0;
    b->AddComponent<Button>()->onClick.Add([&] { ++gameClicks; });
    AdSdk::Events(AdFormat::Interstitial).clicked.Add([&](const std::string&) { ++advertClicks; });
    AdSdk::Events(AdFormat::Interstitial).closed.Add([&](const std::string&) { ++closed; });

    AdSdk::Initialise();
    // Tries up to five loads and gives each 90 frames to finish; readiness is looked at only
    // between attempts.
    for (int attempt = 0; attempt < 5 && !AdSdk::IsReady(AdFormat::Interstitial, "inter"); ++attempt) {
        AdSdk::Load(AdFormat::Interstitial, "inter");
        for (int i = 0; i < 90; ++i)
            Frame();
    }
    ASSERT_TRUE(AdSdk::IsReady(AdFormat::Interstitial, "inter"));
    // Shows that the button does take taps at first, so the unchanged count under the advert means
    // something.
    Click(640, 360);
    render::Image game = Frame();
    EXPECT_EQ(gameClicks, 1);

    AdSdk::Show(AdFormat::Interstitial, "inter");
    render::Image advert = Frame();
    ASSERT_TRUE(AdSdk::houseAdvert().showing);
    EXPECT_GT(render::test::ChangedFraction(game, advert, 0, 0, 1280, 720), 0.8f)
        << "the advert covers the game";
    Click(640, 500);
    Frame();
    EXPECT_EQ(advertClicks, 1);
    EXPECT_EQ(gameClicks, 1) << "the game's button under the advert is not pressed";
    // Copied while the advert is up. The rectangle counts from the bottom and clicks from the top:
    // with y 650 and height 40 the centre is 670, clicked at 720 - 670 = 50.
    const AdRect c = AdSdk::houseAdvert().closeButton;
    Click(static_cast<int>(c.x + c.width / 2), 720 - static_cast<int>(c.y + c.height / 2));
    Frame();
    EXPECT_FALSE(AdSdk::houseAdvert().showing);
    EXPECT_EQ(closed, 1);
    // The tap that closes the advert must not fall through to the button behind it.
    EXPECT_EQ(gameClicks, 1);
    Click(640, 360);
    Frame();
    EXPECT_EQ(gameClicks, 2) << "once closed, taps reach the game again";
    AdSdk::Reset();
}

}  // namespace
}  // namespace bf
