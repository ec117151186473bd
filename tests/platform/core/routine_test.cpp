/*
 * Runs coroutines in a World advanced by hand and checks the exact frame on which each wait ends,
 * how routines are stopped and how their failures are reported. The component under test notes the
 * frame number or bumps a counter after its waits, and the tests compare those records after a
 * known number of frames. With steps of a sixtieth of a second, waits in seconds translate
 * directly into frame counts. Delayed calls by name are held to the same clock, and a last test
 * covers the seeded random source.
 */
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/trace_recorder.h"

namespace bf {
namespace {

class Waiter : public Behaviour {
public:
    std::vector<int64_t> frames;  // frames at which a wait ended
    // Compared with the number of recorded frames, so -1 matches none and leaves the routine
    // running.
    int stopsAfter = -1;
    bool flag = false;
    // Shared by cr_Count and Ping, so a test should use one of them at a time to read it.
    int named = 0;

    Routine Seconds(float s, int times) {
        // Each wait starts when the one before it ends, so the recorded frames add up.
        for (int i = 0; i < times; ++i) {
            co_await WaitForSeconds(s);
            frames.push_back(Time::frameCount);
        }
    }
    Routine Realtime(float s) {
        co_await WaitForSecondsRealtime(s);
        frames.push_back(Time::frameCount);
    }
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            frames.push_back(Time::frameCount);
            // Stops the routine from inside its own body: the code runs on to the next wait and is
            // not resumed from there.
            if (static_cast<int>(frames.size()) == stopsAfter) StopAllCoroutines();
        }
    }
    Routine Until() {
        co_await WaitUntil([this] { return flag; });
        frames.push_back(Time::frameCount);
    }
    Routine Child() {
        co_await WaitForSeconds(0.1f);
        // A marker instead of a frame number, showing that the child finished before its parent
        // went on.
        frames.push_back(-1);
    }
    Routine Parent() {
        co_await Child();
        frames.push_back(Time::frameCount);
    }
    Routine cr_Count() {
        while (true) {
            // Counts before waiting, so starting the routine already adds one.
            ++named;
            co_await NextFrame();
        }
    }
    // Deliberately left unset; using it in cr_Broken raises the error that a test expects.
    Ref<Transform> never;
    Routine cr_Broken() {
        co_await NextFrame();
        never->SetAsLastSibling();
    }
    Routine Inner() {
        co_await NextFrame();
        // Thrown after one frame, when the routine has been resumed by the world and the error has
        // to pass through Outer.
        throw std::runtime_error("inner gave up");
    }
    Routine Outer() { co_await Inner(); }
    Routine Stuck() {
        co_await WaitUntil([]() -> bool { throw std::runtime_error("no answer"); });
    }
    void Ping() { ++named; }
    // Maps strings to members, which is what lets the tests start, stop and invoke them by name.
    static void Bind(TypeBuilder<Waiter>& t) {
        t.base<Behaviour>()
            .routine("cr_Count", &Waiter::cr_Count)
            .routine("cr_Broken", &Waiter::cr_Broken)
            .method("Ping", &Waiter::Ping);
    }
};

class Routines : public ::testing::Test {
protected:
    // Time is reset so that frame numbers in the tests count from zero, and Waiter is registered
    // before the component is added.
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        Registry::Register<Waiter>("Waiter");
        waiter = w.CreateObject("w")->AddComponent<Waiter>();
    }
    void Run(int frames) {
        // One sixtieth of a second of real time; game time also depends on Time::timeScale.
        for (int i = 0; i < frames; ++i)
            w.Frame(1.0 / 60);
    }
    World w;
    Waiter* waiter = nullptr;
};

TEST_F(Routines, HalfASecondAtSixtyFramesEndsOnFrameThirty) {
    waiter->StartCoroutine(waiter->Seconds(0.5f, 2));
    Run(61);
    // 0.5 s is 30 frames. The second wait starts on frame 30 and ends on 60, with no frame lost
    // between them.
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{30, 60}));
}

TEST_F(Routines, GameTimeWaitsFreezeAtTimeScaleZeroRealTimeOnesDoNot) {
    Time::timeScale = 0;
    waiter->StartCoroutine(waiter->Seconds(0.1f, 1));
    waiter->StartCoroutine(waiter->Realtime(0.1f));
    Run(30);
    // Six frames make 0.1 s of real time, while the game-time wait has made no progress in 30
    // frames.
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{6}));
    Time::timeScale = 1;
    Run(6);
    // The frame count went on while time stood still, so the frozen wait needs its full six frames
    // after 30 and ends on 36.
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{6, 36}));
}

TEST_F(Routines, NextFrameAndUntilAndNested) {
    waiter->StartCoroutine(waiter->Frames(3));
    Run(5);
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{1, 2, 3}));
    waiter->frames.clear();
    waiter->StartCoroutine(waiter->Until());
    Run(3);
    EXPECT_TRUE(waiter->frames.empty());
    waiter->flag = true;
    Run(1);
    // Five frames and then three have passed, so the condition is first seen true on frame 9.
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{9}));
    waiter->frames.clear();
    waiter->StartCoroutine(waiter->Parent());
    Run(7);
    ASSERT_EQ(waiter->frames.size(), 2u);
    EXPECT_EQ(waiter->frames[0], -1);
    EXPECT_EQ(waiter->frames[1], 9 + 6);  // the parent resumes in the frame its child ends
}

TEST_F(Routines, StoppingFromInsideAndByHandleAndByName) {
    waiter->stopsAfter = 2;
    waiter->StartCoroutine(waiter->Frames(10));
    Run(5);
    EXPECT_EQ(waiter->frames.size(), 2u);
    // A stopped routine also leaves the world's list, not just its own loop.
    EXPECT_EQ(w.routines().ActiveCount(), 0u);

    RoutineHandle h = waiter->StartCoroutine(waiter->Seconds(0.1f, 5));
    waiter->StopCoroutine(h);
    Run(20);
    // Stopped before its first wait could end, so 20 frames, well past the six it needed, add
    // nothing.
    EXPECT_EQ(waiter->frames.size(), 2u);

    waiter->StartCoroutine("cr_Count");
    EXPECT_EQ(waiter->named, 1);  // ran at once up to its first wait
    Run(3);
    EXPECT_EQ(waiter->named, 4);
    waiter->StopCoroutine("cr_Count");
    Run(3);
    EXPECT_EQ(waiter->named, 4);
}

// Stopping by name ends that routine of that component only.
TEST_F(Routines, StoppingByNameSparesOtherRoutinesAndOtherOwners) {
    auto* other = w.CreateObject("other")->AddComponent<Waiter>();
    waiter->StartCoroutine("cr_Count");
    other->StartCoroutine("cr_Count");
    waiter->StartCoroutine(waiter->Frames(4));
    waiter->StopCoroutine("cr_Count");
    Run(4);
    EXPECT_EQ(waiter->named, 1);
    // One count at the start plus one for each of the four frames.
    EXPECT_EQ(other->named, 5);
    EXPECT_EQ(waiter->frames, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(Routines, DeactivationEndsRoutinesDisablingDoesNot) {
    waiter->StartCoroutine("cr_Count");
    waiter->SetEnabled(false);
    Run(2);
    // The count goes from 1 to 3, so a disabled component's routine still advances.
    EXPECT_EQ(waiter->named, 3);
    waiter->gameObject()->SetActive(false);
    Run(2);
    waiter->gameObject()->SetActive(true);
    Run(2);
    // Reactivating the object does not bring back the routine that deactivation ended.
    EXPECT_EQ(waiter->named, 3);
    EXPECT_EQ(w.routines().ActiveCount(), 0u);
}

// A way to start a failing routine and the full error text it must produce; PrintTo keeps test
// output to the name.
struct RoutineFailure {
    const char* name;
    std::function<void(Waiter&)> start;
    std::string says;
    friend void PrintTo(const RoutineFailure& f, std::ostream* os) { *os << f.name; }
};

// Reuses the world and waiter of Routines and adds the failure case as a parameter.
class RoutineErrors : public Routines, public ::testing::WithParamInterface<RoutineFailure> {};

// An error that ends a routine names the object, the component and the routine, and the routine's
// neighbours keep running.
TEST_P(RoutineErrors, NameTheObjectTheComponentAndTheRoutine) {
    test::TraceRecorder trace(true);
    GameObject* parent = w.CreateObject("Canvas");
    // Gives the object a parent so that the expected path reads Canvas/w and not just w.
    waiter->transform()->SetParent(parent->transform());
    waiter->StartCoroutine("cr_Count");
    GetParam().start(*waiter);
    Run(3);
    ASSERT_EQ(trace.Errors().size(), 1u);
    EXPECT_EQ(trace.Errors()[0], GetParam().says);
    // The neighbour was started before the failing routine and counts 1 + 3, so it missed no
    // frame.
    EXPECT_EQ(waiter->named, 4);
    EXPECT_EQ(w.routines().ActiveCount(), 1u);
}

// The cases cover a failure in the routine's own body, in a nested routine, where the message
// names both outer and inner, and in a wait condition evaluated outside the body.
INSTANTIATE_TEST_SUITE_P(
    Routines, RoutineErrors,
    ::testing::Values(
        RoutineFailure{
            "StartedByName", [](Waiter& w) { w.StartCoroutine("cr_Broken"); },
            "Error in routine cr_Broken of Canvas/w (Waiter): reference to Transform used but never set"},
        RoutineFailure{"StartedByCallInANestedRoutine", [](Waiter& w) { w.StartCoroutine(w.Outer()); },
                       "Error in routine Outer (in Inner) of Canvas/w (Waiter): inner gave up"},
        RoutineFailure{"WaitCondition", [](Waiter& w) { w.StartCoroutine(w.Stuck()); },
                       "Error in routine Stuck of Canvas/w (Waiter): its wait condition failed: no answer"}),
    [](const ::testing::TestParamInfo<RoutineFailure>& tc) { return std::string(tc.param.name); });

TEST_F(Routines, InvokeRunsOnGameTime) {
    waiter->Invoke("Ping", 0.5f);
    EXPECT_TRUE(waiter->IsInvoking("Ping"));
    Run(29);
    // 0.5 s is 30 frames, so the call is still pending after 29 and comes on the next one.
    EXPECT_EQ(waiter->named, 0);
    Run(1);
    EXPECT_EQ(waiter->named, 1);
    EXPECT_FALSE(waiter->IsInvoking("Ping"));
    waiter->Invoke("Ping", 0.1f);
    Time::timeScale = 0;
    Run(60);
    EXPECT_EQ(waiter->named, 1);
    // The frozen call was still pending. Once cancelled, it stays away even though 60 frames are
    // far more than the six it needed.
    waiter->CancelInvoke("Ping");
    Time::timeScale = 1;
    Run(60);
    EXPECT_EQ(waiter->named, 1);
}

TEST(RandomSource, SeededRangesAndShapes) {
    Random::InitState(42);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Random::value());
    Random::InitState(42);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Random::value(), first[i]);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 20000; ++i) {
        // The integer range leaves out its upper bound, giving 0, 1 or 2, while the float range
        // below may return its upper bound.
        int r = Random::Range(0, 3);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 3);
        float f = Random::Range(2.0f, 4.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 4.0f);
        sawLow |= r == 0;
        sawHigh |= r == 2;
        EXPECT_LE(Magnitude(Random::insideUnitCircle()), 1.0f + 1e-5f);
        EXPECT_NEAR(Magnitude(Random::onUnitSphere()), 1.0f, 1e-4f);
    }
    // Both end values must turn up in the 20000 draws; the bounds checks alone would pass for a
    // constant 1.
    EXPECT_TRUE(sawLow && sawHigh);
    // An empty integer range returns its lower bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace
}  // namespace bf
