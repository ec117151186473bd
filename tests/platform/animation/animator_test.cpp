/*
 * Steps animators through small fixture controllers, with frame lengths picked so that the
 * resulting times can be worked out by hand. A typical test makes an animator, sets parameters or
 * calls Play, runs world.Frame and then reads the state, its normalised time, the events counted
 * by Fader or the recorded log. Normalised time counts passes, so 1.25 is a quarter into the
 * second pass of a looping state. Tests that loop over cases destroy each animator before the
 * next, because world.Frame steps all that are alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/core/time.h"
#include "tests/platform/animation/animation_test_support.h"

namespace bf::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(AnimationTest, TransitionsFireOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* what;
        std::function<void(Animator&)> set;
        const char* state;  // after one frame
        bool attackTriggerLeft;
    } cases[] = {
        {"the trigger alone waits for Agrro and stays set", [](Animator& a) { a.SetTrigger("AttackEnable"); },
         "Idle", true},
        {"Agrro alone does not attack", [](Animator& a) { a.SetBool("Agrro", true); }, "Idle", false},
        {"trigger and Agrro attack and use up the trigger",
         [](Animator& a) {
             a.SetBool("Agrro", true);
             a.SetTrigger("AttackEnable");
         },
         "Attack", false},
        {"a reset trigger fires nothing",
         [](Animator& a) {
             a.SetBool("Agrro", true);
             a.SetTrigger("AttackEnable");
             a.ResetTrigger("AttackEnable");
         },
         "Idle", false},
        {"float greater is strict", [](Animator& a) { a.SetFloat("Rnd", 0.5f); }, "Idle", false},
        {"float greater", [](Animator& a) { a.SetFloat("Rnd", 0.75f); }, "Run", false},
        {"int equals", [](Animator& a) { a.SetInteger("Level", 3); }, "Three", false},
        {"int less", [](Animator& a) { a.SetInteger("Level", -1); }, "Low", false},
        {"the first transition in file order wins",
         [](Animator& a) {
             // Either value alone would leave Idle, as the cases above show: Rnd for Run, Level
             // for Three. With both conditions true in the same frame, only the order in the file
             // decides.
             a.SetFloat("Rnd", 0.75f);
             a.SetInteger("Level", 3);
         },
         "Run", false},
    };
    for (const Case& c : cases) {
        Animator* a = MakeAnimator(c.what, "machine");
        // The first frame enters Idle before any parameter is set. The case then gets exactly one
        // more frame, so the expected state is the outcome of a single step.
        world.Frame(1.0 / 60);
        ASSERT_TRUE(a->IsInState("Idle")) << c.what;
        c.set(*a);
        world.Frame(1.0 / 60);
        EXPECT_EQ(a->currentStateName(), c.state) << c.what;
        EXPECT_EQ(a->GetBool("AttackEnable"), c.attackTriggerLeft) << c.what;
        world.DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimationTest, AnyStateTransitionsLeaveEveryStateButNotReenterTheirTarget) {
    for (const char* from : {"Idle", "Low", "Attack"}) {
        Animator* a = MakeAnimator(from, "machine");
        a->Play(from);
        world.Frame(1.0 / 60);
        ASSERT_TRUE(a->IsInState(from));
        a->SetTrigger("Death");
        world.Frame(1.0 / 60);
        EXPECT_TRUE(a->IsInState("Dead")) << from;
        EXPECT_FALSE(a->GetBool("Death")) << "the firing transition uses up its trigger";
        // Entering Dead again would put its time back to the start, so a time that has grown shows
        // the state simply played on.
        const float before = a->normalizedTime();
        a->SetTrigger("Death");
        world.Frame(1.0 / 60);
        EXPECT_TRUE(a->IsInState("Dead"));
        EXPECT_GT(a->normalizedTime(), before) << "Dead was not entered again";
        EXPECT_TRUE(a->GetBool("Death")) << "a trigger no transition took stays set";
        world.DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimationTest, ExitTimesWaitForTheirPointInTheState) {
    Animator* a = MakeAnimator("exits", "exits");
    auto frame = [&](double dt) {
        world.Frame(dt);
        // std::to_string prints six decimals and the first four characters keep two of them.
        // Nothing is lost, since the times checked this way are multiples of 0.25 below 10.
        return a->currentStateName() + "@" + std::to_string(a->normalizedTime()).substr(0, 4);
    };
    // A leaves at 0.75 of its length; frames of 0.25 s land on it exactly.
    EXPECT_EQ(frame(0.25), "A@0.25");
    EXPECT_EQ(frame(0.25), "A@0.50");
    EXPECT_EQ(frame(0.25), "B@0.00");
    // B loops and only leaves as it passes 0.5 with Go set: Go set after 0.5 waits a whole pass.
    EXPECT_EQ(frame(0.25), "B@0.25");
    EXPECT_EQ(frame(0.5), "B@0.75");
    a->SetBool("Go", true);
    EXPECT_EQ(frame(0.25), "B@1.00");
    EXPECT_EQ(frame(0.25), "B@1.25");
    // The second pass reaches its 0.5 mark at a total of 1.5, the first chance to leave since Go
    // was set at 0.75.
    EXPECT_EQ(frame(0.25), "C@0.00");
    // C, not looping, has passed its exit time at 1 but waits for Go to drop, then leaves at once.
    EXPECT_EQ(frame(1.5), "C@1.50");
    a->SetBool("Go", false);
    // Leaving C uses no time, so D receives the whole 0.25 s of this frame.
    EXPECT_EQ(frame(0.25), "D@0.25");

    // One long frame runs A to its exit and carries the rest of the time into B.
    a->Play("A", 0);
    world.Frame(1.0);
    EXPECT_TRUE(a->IsInState("B"));
    // A takes 0.75 s to reach its exit, which leaves 0.25 s of the frame for B, whose pass lasts
    // one second.
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);
}

TEST_F(AnimationTest, EventsFireOncePerPassEvenWhenAFrameJumpsOverThem) {
    struct Case {
        const char* state;
        double dt;
        int frames;
        int hides;
        int countSum;
        int starts;
    } cases[] = {
        {"Flash", 1.0 / 60, 90, 1, 1, 0},  // holds its last frame afterwards without firing again
        {"Flash", 0.25, 4, 1, 1, 0},       // frames land exactly on 0.5 and 1.0
        {"Flash", 2.0, 1, 1, 1, 0},        // one frame jumps over both events
        {"Blink", 0.25, 4, 0, 40, 5},      // each pass ends once; the fifth pass starts at 4.0
        {"Blink", 1.0, 1, 0, 40, 5},       // the same four loops inside one frame
        {"Blink", 0.1, 4, 0, 10, 2},       // 1.6 passes: one end, two starts
    };
    for (const Case& c : cases) {
        Animator* a = MakeAnimator(c.state, "events");
        auto* f = a->GetComponent<Fader>();
        // Blink lasts 0.25 s, so one second is four passes. AE_Count adds 10 at the end of each,
        // giving 40, and AE_Start fires at times 0, 1, 2, 3 and 4, giving 5. Four frames of 0.1 s
        // reach 1.6: one end and the starts at 0 and 1.
        a->Play(c.state);
        for (int i = 0; i < c.frames; ++i)
            world.Frame(c.dt);
        const std::string what = std::string(c.state) + " dt " + std::to_string(c.dt);
        EXPECT_EQ(f->hides, c.hides) << what;
        EXPECT_EQ(f->countSum, c.countSum) << what;
        EXPECT_EQ(f->starts, c.starts) << what;
        world.DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimationTest, PlayingTheCurrentStateContinuesItUnlessATimeIsGiven) {
    Animator* a = MakeAnimator("blinker", "events");
    auto* f = a->GetComponent<Fader>();
    a->Play("Blink");
    // Half a pass of Blink: the time is 0.5 and AE_Start has fired once.
    world.Frame(0.125);
    const struct {
        const char* what;
        std::function<void()> play;
        float time;
        int starts;
    } steps[] = {
        {"same state by name keeps playing (into its second pass)", [&] { a->Play("Blink"); }, 1.0f, 2},
        {"a given time restarts it", [&] { a->Play("Blink", 0); }, 0.5f, 3},
        {"another state starts from its beginning", [&] { a->Play("Hidden"); }, 0.125f, 3},
    };
    // The steps build on each other and must stay in this order. Continuing takes 0.5 to 1.0,
    // where the second pass fires AE_Start again; restarting at 0 fires it a third time and ends
    // at 0.5; Hidden then reaches 0.125 and leaves the count at 3.
    for (const auto& s : steps) {
        s.play();
        world.Frame(0.125);
        EXPECT_FLOAT_EQ(a->normalizedTime(), s.time) << s.what;
        EXPECT_EQ(f->starts, s.starts) << s.what;
    }
}

// The damage-flash pattern: the last frame hides the overlay, showing it again replays it.
TEST_F(AnimationTest, FlashThatHidesItselfReplaysWhenShownAgain) {
    Animator* a = MakeAnimator("overlay", "events");
    auto* f = a->GetComponent<Fader>();
    f->hideOnEvent = true;
    for (int shown = 1; shown <= 2; ++shown) {
        a->gameObject()->SetActive(true);
        a->Play("Flash");
        // Forty frames are about 0.67 s, enough for Flash to reach its last frame. A hides count
        // equal to the number of showings means one event for each.
        for (int i = 0; i < 40; ++i)
            world.Frame(1.0 / 60);
        EXPECT_EQ(f->hides, shown);
        EXPECT_FALSE(a->gameObject()->activeSelf());
    }
}

TEST_F(AnimationTest, StateCallbacksRunEnterUpdateExitWithTheirFields) {
    Animator* a = MakeAnimator("npc", "machine");
    world.Frame(0.25);
    a->SetBool("Agrro", true);
    a->SetTrigger("AttackEnable");
    world.Frame(0.25);  // enters Attack (0.5 s long) and plays half of it
    world.Frame(0.25);  // reaches its end and goes back to Idle
    world.Frame(0.25);
    // Nothing in this test sets the label, so "bite" shows that the controller's value reached the
    // behaviour. Attack lasts 0.5 s, hence 0.5 after a quarter second and 1 on exit. The exact
    // comparison also rules out an update at 1 and entries from Idle.
    EXPECT_EQ(RecorderSMB::Log(), (Strings{"enter:Attack:bite@0", "update:Attack:bite@0",
                                           "update:Attack:bite@0.5", "exit:Attack:bite@1"}));
    EXPECT_TRUE(a->IsInState("Idle"));
    EXPECT_FLOAT_EQ(a->speed, 1) << "the follower put the speed back on exit";
}

TEST_F(AnimationTest, SpeedFollowsStateSpeedParameterAndPlaybackSpeed) {
    struct Case {
        float speedParameter;
        float playback;
        float expected;  // normalised time of Run after 0.5 s
    } cases[] = {{1, 1, 0.5f}, {0.3f, 1, 0.15f}, {2, 1, 1.0f}, {1, 0.5f, 0.25f}, {0, 1, 0}};
    for (const Case& c : cases) {
        Animator* a = MakeAnimator("runner", "machine");
        a->SetFloat("Rnd", 1);
        // A frame of no length still takes the transition to Run but uses up no time, so the half
        // second below is spent entirely in Run.
        world.Frame(0);
        ASSERT_TRUE(a->IsInState("Run"));
        a->SetFloat("Speed", c.speedParameter);
        a->speed = c.playback;
        world.Frame(0.25);
        world.Frame(0.25);
        // The two factors multiply: 0.5 s at parameter 0.3 and playback 1 gives 0.15, and at
        // parameter 1 and playback 0.5 gives 0.25.
        EXPECT_NEAR(a->normalizedTime(), c.expected, 1e-5f) << c.speedParameter << " x " << c.playback;
        world.DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimationTest, RealTimeAnimatorsRunWhileGameTimeIsStopped) {
    Animator* normal = MakeAnimator("normal", "events");
    Animator* real = MakeAnimator("real", "events");
    real->updateMode = AnimatorUpdateMode::UnscaledTime;
    normal->Play("Blink");
    real->Play("Blink");
    Time::timeScale = 0;
    for (int i = 0; i < 30; ++i)
        world.Frame(1.0 / 60);  // half a second: two Blink loops
    EXPECT_FLOAT_EQ(normal->normalizedTime(), 0);
    EXPECT_EQ(normal->GetComponent<Fader>()->countSum, 0);
    EXPECT_NEAR(real->normalizedTime(), 2.0f, 1e-4f);
    // The thirty frame times may add up to slightly less than two full passes, so only the first
    // pass end, worth 10, is certain.
    EXPECT_GE(real->GetComponent<Fader>()->countSum, 10);
}

TEST_F(AnimationTest, PropertyTrackAnimatesAnAlphaAndReportsBrokenTracksOnce) {
    Animator* a = MakeAnimator("screen", "fade");
    GameObject* overlay = world.CreateObject("Overlay", a->transform());
    auto* f = overlay->AddComponent<Fader>();
    const struct {
        double dt;
        float alpha;
    } steps[] = {{0, 1}, {0.25, 0.75f}, {0.5, 0.25f}, {0.5, 0}, {1, 0}};
    // The frame times add up to 0, 0.25, 0.75, 1.25 and 2.25 s of a one second fade. Alpha is 1
    // minus that time and stays at 0 once the end is passed.
    for (auto s : steps) {
        world.Frame(s.dt);
        EXPECT_NEAR(f->color.a, s.alpha, 1e-5f) << "at " << a->normalizedTime();
        EXPECT_FLOAT_EQ(f->color.r, 1) << "only the named float moves";
    }
    a->Play("FadeOut", 0);
    world.Frame(0.5);
    EXPECT_NEAR(f->color.a, 0.5f, 1e-5f);
    // By now the state has been played twice over many frames, so a warning given per frame or per
    // entry would count more than one.
    EXPECT_EQ(CountLog({"controller \"fade\"", "state \"FadeOut\"", "tracks[1]", "no field \"colour\""}), 1);
    EXPECT_EQ(CountLog({"controller \"fade\"", "state \"FadeOut\"", "tracks[2]", "\"Missing\""}), 1);
    // The target going away leaves the track with nothing to write to.
    world.DestroyImmediate(overlay);
    a->Play("FadeOut", 0);
    world.Frame(0.25);
    // The fader went with the overlay and its pointer must not be used any more, so only the
    // animator is checked.
    EXPECT_TRUE(a->IsInState("FadeOut"));
}

TEST_F(AnimationTest, UnknownNamesWarnOnceAndChangeNothing) {
    Animator* a = MakeAnimator("npc", "machine");
    // Each round uses "DamageTaken" twice, so six uses in total have to produce a single warning.
    for (int i = 0; i < 3; ++i) {
        a->SetBool("DamageTaken", true);
        a->ResetTrigger("DamageTaken");
        a->SetFloat("Agrro", 1);  // a bool, not a float
        a->Play("Atack");
    }
    world.Frame(0.1);
    // The 1 passed to SetFloat must not turn into true on the bool.
    EXPECT_FALSE(a->GetBool("Agrro"));
    EXPECT_TRUE(a->IsInState("Idle"));
    EXPECT_EQ(CountLog({"no parameter \"DamageTaken\""}), 1);
    EXPECT_EQ(CountLog({"\"Agrro\"", "is a bool, not a float"}), 1);
    EXPECT_EQ(CountLog({"no state \"Atack\""}), 1);
}

// Callbacks may take the animator away in the middle of its step.
TEST_F(AnimationTest, EventThatDestroysItsAnimatorEndsTheStep) {
    struct Killer : Fader {
        // Binding AE_Count again in the derived type sends the event to Kill in place of the
        // inherited Fader method.
        static void Bind(TypeBuilder<Killer>& t) { t.base<Fader>().method("AE_Count", &Killer::Kill); }
        void Kill(int) { gameObject()->world()->DestroyImmediate(gameObject()); }
    };
    Registry::Register<Killer>("Killer");
    // Built by hand because MakeAnimator would add a plain Fader.
    GameObject* go = world.CreateObject("doomed");
    go->AddComponent<Killer>();
    auto* a = go->AddComponent<Animator>();
    ASSERT_TRUE(a->SetController("events"));
    Animator* later = MakeAnimator("later", "events");
    a->Play("Blink");
    later->Play("Blink");
    // One second holds four passes of Blink, and the first pass end already destroys the object,
    // with most of the step still to run.
    world.Frame(1.0);
    // The animator pointer is dangling here, so the object is looked up by name.
    EXPECT_EQ(world.Find("doomed"), nullptr);
    EXPECT_EQ(later->GetComponent<Fader>()->countSum, 40) << "the next animator still stepped";
    world.Frame(1.0);
    EXPECT_EQ(later->GetComponent<Fader>()->countSum, 80);
}

TEST_F(AnimationTest, AnimatorsStepInCreationOrder) {
    // Static because a member function of a local class cannot use the automatic variables of the
    // enclosing function. It therefore keeps its contents if the test is repeated in one process,
    // which is why it is cleared.
    static Strings order;
    order.clear();
    struct Named : Behaviour {
        void AE_Start() { order.push_back(gameObject()->name); }
        static void Bind(TypeBuilder<Named>& t) { t.base<Behaviour>().method("AE_Start", &Named::AE_Start); }
    };
    Registry::Register<Named>("Named");
    std::vector<Animator*> all;
    // The names are not in alphabetical order, so sorting by name could not produce the expected
    // result.
    for (const char* n : {"c", "a", "b"}) {
        GameObject* go = world.CreateObject(n);
        go->AddComponent<Named>();
        all.push_back(go->AddComponent<Animator>());
        all.back()->SetController("events");
    }
    // Re-enabling moves nothing: order is creation order, not enabling order.
    all[0]->SetEnabled(false);
    all[0]->SetEnabled(true);
    for (Animator* a : all)
        a->Play("Blink");
    // AE_Start sits at the very start of Blink, so a frame far shorter than a pass fires it
    // exactly once per animator.
    world.Frame(0.01);
    EXPECT_EQ(order, (Strings{"c", "a", "b"}));
}

// A looping state of 1 ms at speed 100 with an event and an exit time back to itself, taken or not:
// whatever the speeds on top (from code or the parameter), a frame ends after a bounded number of
// passes.
TEST_F(AnimationTest, AStepIsBoundedWhateverTheSpeed) {
    struct Case {
        const char* what;
        float animatorSpeed;
        float speedParameter;
        bool go;
    } cases[] = {
        {"the file's own 100 000 passes a second", 1, 1, false},
        {"a huge playback speed", 1e30f, 1, false},
        {"a huge speed parameter", 1, 3e38f, false},
        {"both together", 3e38f, 3e38f, false},
        {"an infinite parameter", 1, std::numeric_limits<float>::infinity(), false},
        {"a huge speed that switches at each pass", 1e30f, 1, true},
    };
    for (const Case& c : cases) {
        // The warnings are counted per case, so those of the previous case have to go.
        logLines.clear();
        Animator* a = MakeAnimator(c.what, "racing");
        // These speeds apply on top of the state's own. The product of 3e38 and 3e38 is far beyond
        // the float range, so a step has to cope with more than large finite numbers.
        a->speed = c.animatorSpeed;
        a->SetFloat("Speed", c.speedParameter);
        a->SetBool("Go", c.go);
        Fader* f = a->GetComponent<Fader>();
        for (int i = 0; i < 3; ++i)
            world.Frame(1.0 / 60);
        EXPECT_TRUE(a->IsInState("Spin")) << c.what;
        // The bound may cut passes short but must not silence the events altogether.
        EXPECT_GT(f->countCalls, 0) << c.what;
        // Three frames of 64 passes make 192 events; 210 leaves a little room for a pass begun or
        // ended at the edge of a frame.
        EXPECT_LE(f->countCalls, 3 * 70) << c.what << ": events of at most about 64 passes a frame";
        EXPECT_TRUE(std::isfinite(a->normalizedTime())) << c.what;
        // A case may meet either limit or both, so the sum is at most 2. Over three frames, a
        // report in every frame would already exceed that.
        EXPECT_LE(CountLog({"transitions of controller \"racing\" keep firing"}) +
                      CountLog({"passes in one frame"}),
                  2)
            << c.what << ": each limit is reported once";
        world.DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimationTest, PlayAtAHugeTimeStaysFinite) {
    Animator* a = MakeAnimator("late", "racing");
    world.Frame(1.0 / 60);
    a->Play("Spin", std::numeric_limits<float>::infinity());
    world.Frame(1.0 / 60);
    // Still finite, but close to the largest float of about 3.4e38, so even doubling it would
    // overflow.
    a->Play("Spin", 3e38f);
    world.Frame(1.0 / 60);
    EXPECT_TRUE(std::isfinite(a->normalizedTime()));
    EXPECT_TRUE(a->IsInState("Spin"));
}

}  // namespace
}  // namespace bf::test
