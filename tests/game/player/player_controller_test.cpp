/*
 * Drives the player's controller through swimming, climbing, jumping, dashing and cooldowns and
 * checks position, stats, buttons and sound against worked numbers. Swimming and climbing are
 * tested by direct calls of FixedUpdate, while jumps, dashes and cooldowns run over world frames,
 * because they count game time. Init fills the stats to 100 and hands the cooldown times to the
 * buttons, so the tests of single moves start with it. Time scale, the script input axes and the
 * static data are shared state outside the player.
 */
#include "game/player/player_controller.h"

#include <gtest/gtest.h>

#include "platform/core/loader.h"
#include "tests/game/player/player_rig.h"

namespace bf {
namespace {

class PlayerTest : public test::PlayerRig {
protected:
    void SetUp() override {
        PlayerRig::SetUp();
        StaticData::Init();
    }
    // Init in a frame of its own, so the routines start counting from the next frame.
    void Start() { player->Init(); }
    // One physics step with the stick set by hand. It calls FixedUpdate directly because a world
    // frame would read the stick from Input and overwrite the value.
    void Step(float joystickY) {
        player->joystic_value = {0, joystickY};
        player->FixedUpdate();
    }
};

TEST_F(PlayerTest, InitStartsFullStatsAndLinksTheBarsAndButtons) {
    Start();
    EXPECT_EQ(PlayerController::Instance(), player);
    for (StatType t : kAllStatTypes) {
        EXPECT_EQ(Stat(t), 100);
        // The bars follow the first change of their stat, not Init.
        EXPECT_EQ(player->indicators.at(t).get(), Bar(t));
        EXPECT_EQ(Bar(t)->Value(), 0);
    }
    EXPECT_EQ(player->jump_button->time, 1);
    EXPECT_EQ(player->attack_button->time, 0.5f);
    EXPECT_EQ(player->dash_button->time, 3);
    SetStat(StatType::water, 40);
    EXPECT_FLOAT_EQ(Bar(StatType::water)->Value(), 0.4f);
    EXPECT_FLOAT_EQ(Bar(StatType::water)->fill->fillAmount(), 0.4f);
}

// One row of the speed table. Full stick gives 10 at full energy but 3 at energy 20, half stick
// gives 5, and full back gives -4.
struct SpeedCase {
    float joystick;
    int energy;      // of 100
    float dash;      // dash factor, 0 for none
    float expected;  // motion_speed
    // A tenth of motion_speed, held between 0.3 and 2: a speed of 5 gives 0.5, 30 gives 2, and
    // both 0 and -4 give 0.3.
    float animSpeed;
};

class MotionTable : public PlayerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(MotionTable, SpeedFollowsJoystickEnergyAndDashWithBoundedAnimation) {
    const SpeedCase c = GetParam();
    Start();
    // A free dash leaves the energy at the value of the row; the usual price would lower it before
    // the speed is worked out.
    player->dash_energy_price = 0;
    SetStat(StatType::energy, c.energy);
    if (c.dash != 0) {
        player->dash_multipler = c.dash;
        player->Dash();
    }
    const float z = player->transform()->position().z;
    Step(c.joystick);
    EXPECT_FLOAT_EQ(player->motion_speed, c.expected);
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), c.animSpeed);
    // The dolphin faces along z, so the whole step shows there: at speed 10 it moves 10 times
    // fixedDeltaTime.
    EXPECT_NEAR(player->transform()->position().z - z, c.expected * Time::fixedDeltaTime, 1e-4);
    EXPECT_EQ(step->mute, c.expected == 0);
}

// Dash factors multiply forward speed only: 2 gives 20 and 3 gives 30, but full back with factor 3
// stays at -4.
INSTANTIATE_TEST_SUITE_P(Player, MotionTable,
                         ::testing::Values(SpeedCase{1, 100, 0, 10, 1}, SpeedCase{1, 20, 0, 3, 0.3f},
                                           SpeedCase{0.5f, 100, 0, 5, 0.5f}, SpeedCase{-1, 100, 0, -4, 0.3f},
                                           SpeedCase{1, 100, 2, 20, 2}, SpeedCase{1, 100, 3, 30, 2},
                                           SpeedCase{-1, 100, 3, -4, 0.3f}, SpeedCase{0, 100, 0, 0, 0.3f}));

TEST_F(PlayerTest, NoForwardSwimmingAboveTheSurfaceButBackwardStillWorks) {
    Start();
    player->jumping = false;
    SetHeight(0.5f);
    Step(1);
    EXPECT_EQ(player->motion_speed, 0);
    // The surface clamp brings it back to the water level at once.
    EXPECT_FLOAT_EQ(Height(), 0);
    Step(-1);
    EXPECT_FLOAT_EQ(player->motion_speed, -4);
}

// A full slider moves the dolphin 0.2 in one step and half a slider 0.1. From -0.1 a full climb
// would reach 0.1 and stops at 0; from -99.9 a full dive would reach -100.1 and stops at -100.
struct ClimbCase {
    float startY;
    float sliderValue;
    float expectedY;  // after one physics step
};

class ClimbTable : public PlayerTest, public ::testing::WithParamInterface<ClimbCase> {};

TEST_P(ClimbTable, TheSliderMovesBetweenTheFloorLimitAndTheSurface) {
    const ClimbCase c = GetParam();
    Start();
    SetHeight(c.startY);
    slider->SetValue(c.sliderValue);
    Step(0);
    EXPECT_NEAR(Height(), c.expectedY, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Player, ClimbTable,
                         ::testing::Values(ClimbCase{0, 1, 0}, ClimbCase{-100, -1, -100},
                                           ClimbCase{-10, 1, -9.8f}, ClimbCase{-10, -0.5f, -10.1f},
                                           ClimbCase{-0.1f, 1, 0}, ClimbCase{-99.9f, -1, -100}));

TEST_F(PlayerTest, ReleasingTheSliderRecentresItAndStopsTheClimb) {
    Start();
    slider->OnPointerDown({});
    EXPECT_TRUE(slider->Interracting());
    slider->SetValue(1);
    EXPECT_FLOAT_EQ(slider->slider->value(), 1);
    slider->OnPointerUp({});
    EXPECT_FALSE(slider->Interracting());
    // The inner slider runs from 0 to 1 while the climb value runs from -1 to 1, so 0.5 here means
    // no climb.
    EXPECT_FLOAT_EQ(slider->slider->value(), 0.5f);
    Step(0);
    EXPECT_FLOAT_EQ(Height(), -10);
}

TEST_F(PlayerTest, EachFrameReadsTheJoystickAndTurnsAboutTheUpAxis) {
    Start();
    Input::SetScriptAxes(0.5f, -0.25f);
    world.Frame(0.1);
    EXPECT_FLOAT_EQ(player->joystic_value.x, 0.5f);
    EXPECT_FLOAT_EQ(player->joystic_value.y, -0.25f);
    // Half a stick at 90 degrees per second for 0.1 seconds turns 4.5 degrees.
    EXPECT_NEAR(player->transform()->eulerAngles().y, 0.5f * 90 * 0.1f, 1e-3);
}

struct JumpCase {
    float startY;
    bool runs;
};

class JumpTable : public PlayerTest, public ::testing::WithParamInterface<JumpCase> {};

// The window includes both its ends: -2.5 and 0 still jump, -3 and 0.1 do not. A jump costs 15
// energy, and a refused one costs nothing.
TEST_P(JumpTable, AJumpStartsOnlyCloseBelowTheSurfaceAndCostsEnergy) {
    const JumpCase c = GetParam();
    Start();
    curves->time = 1;
    SetHeight(c.startY);
    player->Jump();
    EXPECT_EQ(player->jumping, c.runs);
    EXPECT_EQ(Stat(StatType::energy), c.runs ? 85 : 100);
}

INSTANTIATE_TEST_SUITE_P(Player, JumpTable,
                         ::testing::Values(JumpCase{-3, false}, JumpCase{0.1f, false}, JumpCase{-2, true},
                                           JumpCase{0, true}, JumpCase{-2.5f, true}));

TEST_F(PlayerTest, AJumpFollowsItsCurvesFreezesSwimmingAndEndsBackInTheWater) {
    Start();
    curves->time = 1;
    // Up for the first half, down for the second, and a pitch that is undone at the end.
    curves->position_y = AnimationCurve({{0, 4, 0, 0}, {0.5f, 4, 0, 0}, {0.5001f, -4, 0, 0}, {1, -4, 0, 0}});
    curves->rotation_x = AnimationCurve::Constant(0, 1, -30);
    SetHeight(-1);
    // Less than the price of 15: the jump still runs, and the energy stops at 0 instead of going
    // to -5.
    SetStat(StatType::energy, 10);
    player->Jump();
    EXPECT_EQ(Stat(StatType::energy), 0);  // floored
    Seconds(0.5);
    EXPECT_TRUE(player->jumping);
    // The y curve is a speed: 4 per second for half a second lifts the dolphin from -1 to about 1.
    EXPECT_GT(Height(), 0.5f);
    EXPECT_NEAR(player->transform()->eulerAngles().x, 330, 0.01);
    // Full forward during the jump: no swimming, motion_speed keeps its last value.
    Input::SetScriptAxes(0, 1);
    Seconds(0.3);
    EXPECT_EQ(player->motion_speed, 0);
    Seconds(0.3);
    EXPECT_FALSE(player->jumping);
    EXPECT_LT(Height(), 0);
    EXPECT_NEAR(player->transform()->eulerAngles().x, 0, 0.01);
}

// Rising at 5 for one second takes the dolphin from -2 to 3, above the water. The jump ends at 1
// second and death follows at 3: at 2.9 the lose screen is still hidden, at 3.2 it shows, time has
// stopped and one interstitial has been shown.
TEST_F(PlayerTest, AJumpEndingAboveTheWaterKillsTheDolphinTwoSecondsLater) {
    BuildLevel();
    curves->time = 1;
    curves->position_y = AnimationCurve::Constant(0, 1, 5);
    SetHeight(-2);
    player->Jump();
    Seconds(1.1);
    EXPECT_TRUE(player->jumping);
    EXPECT_GT(Height(), 2);
    Seconds(1.8);
    EXPECT_FALSE(lose->activeSelf());
    EXPECT_EQ(InterstitialsShown(), 0u);
    Seconds(0.3);
    EXPECT_TRUE(lose->activeSelf());
    EXPECT_EQ(Time::timeScale, 0);
    EXPECT_EQ(InterstitialsShown(), 1u);
    EXPECT_TRUE(step->mute);
    EXPECT_TRUE(player->jumping);
}

// A dash lasts one second. The first runs from 0 to 1.0 and the second from 0.5 to 1.5, so the
// checks at 1.1 and 1.6 each come just after one of them ends.
TEST_F(PlayerTest, ADashCostsEnergyAndRestoresTheFactorItFound) {
    Start();
    player->Dash();
    EXPECT_EQ(Stat(StatType::energy), 80);
    EXPECT_EQ(player->speed_multipler, 2);
    Seconds(0.5);
    player->dash_multipler = 3;
    player->Dash();  // overlapping: remembers 2
    EXPECT_EQ(player->speed_multipler, 3);
    Seconds(0.6);
    EXPECT_EQ(player->speed_multipler, 1);  // the first dash ended and restored 1
    Seconds(0.5);
    EXPECT_EQ(player->speed_multipler, 2);  // the second restored what it found
}

TEST_F(PlayerTest, PausedTimeHoldsDashesAndJumps) {
    Start();
    player->Dash();
    Time::timeScale = 0;
    Seconds(3);
    EXPECT_EQ(player->speed_multipler, 2);
    Time::timeScale = 1;
    Seconds(1.1);
    EXPECT_EQ(player->speed_multipler, 1);
}

TEST_F(PlayerTest, CooldownOverlayShrinksOverTwoSecondsOfGameTime) {
    auto* cd = player->jump_button.get();
    cd->fill = Make<Image>("Overlay", cd->transform());
    cd->fill->gameObject()->SetActive(false);
    cd->Init(2);
    cd->StartCD();
    EXPECT_FALSE(cd->button->interactable);
    EXPECT_TRUE(cd->fill->gameObject()->activeSelf());
    EXPECT_EQ(cd->fill->fillAmount(), 1);
    Seconds(0.5);
    // The fill is the share of the cooldown still left: after 0.5 of 2 seconds it is 0.75.
    EXPECT_NEAR(cd->fill->fillAmount(), 0.75f, 1e-4);
    Time::timeScale = 0;
    Seconds(1);
    EXPECT_NEAR(cd->fill->fillAmount(), 0.75f, 1e-4);
    Time::timeScale = 1;
    // This brings game time to 1.98 of the 2 seconds, so the button is still locked; the two
    // frames after it cross the end.
    Seconds(1.48);
    EXPECT_FALSE(cd->button->interactable);
    Frames(2);
    EXPECT_TRUE(cd->button->interactable);
    EXPECT_FALSE(cd->fill->gameObject()->activeSelf());
}

// The fields a level scene sets on the dolphin and its controls, written as the scene file does.
TEST_F(PlayerTest, TheDolphinAndItsControlsLoadFromSceneData) {
    Json jumpCurves = {{"type", "TransformCurves"},
                   {"time", 1.5},
                   {"position_y", {{0, 3}, {1, -3}}},
                   {"rotation_x", {{0, -20}, {1, 20}}}};
    // References are written as names or, for a child, as a path such as Player/Jump. The slider
    // and the jump button come later in the object list than the dolphin that names them, so the
    // links cannot depend on that order.
    Json dolphin = {{"name", "Player"},
                    {"components",
                     {{{"type", "PlayerController"},
                       {"base_speed", 12},
                       {"back_speed", 5},
                       {"rotation_speed", 120},
                       {"water_level", 1.5},
                       {"jump_curves", "Player/Jump"},
                       {"heigth_slider", "Slider"},
                       {"jump_button", "JumpButton"},
                       {"jump_cd", 2},
                       {"dash_time", 0.5},
                       {"dash_multipler", 2.5},
                       {"jump_energy_price", 10}}}},
                    {"children", {{{"name", "Jump"}, {"components", {jumpCurves}}}}}};
    Json sliderObj = {
        {"name", "Slider"},
        {"components", {{{"type", "Slider"}}, {{"type", "HeigthSlider"}, {"slider", "Slider"}}}}};
    Json button = {{"name", "JumpButton"},
                   {"components", {{{"type", "Button"}}, {{"type", "CD_Button"}, {"button", "JumpButton"}}}}};
    std::string error;
    auto staged = StageSceneJson(world, {{"objects", {dolphin, sliderObj, button}}}, "player.json", &error);
    ASSERT_TRUE(staged) << error;
    CommitStaged(world, *staged);
    auto* loaded = world.Find("Player")->GetComponent<PlayerController>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->water_level, 1.5f);
    // Not in the scene data, so the default stays.
    EXPECT_EQ(loaded->dash_energy_price, 20);
    ASSERT_TRUE(loaded->jump_curves);
    EXPECT_EQ(loaded->jump_curves->Time(), 1.5f);
    EXPECT_FLOAT_EQ(loaded->jump_curves->GetPosition(0.5f).y, 0);
    EXPECT_FLOAT_EQ(loaded->jump_curves->GetRotation(1).x, 20);
    ASSERT_TRUE(loaded->heigth_slider);
    ASSERT_TRUE(loaded->heigth_slider->slider);
    loaded->Init();
    EXPECT_EQ(loaded->jump_button->time, 2);
    EXPECT_EQ(DumpComponent(loaded)["base_speed"], 12);
}

}  // namespace
}  // namespace bf
