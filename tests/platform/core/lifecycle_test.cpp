/*
 * Drives a World frame by frame and compares the exact order of component callbacks with an
 * expected list. Recorder components write "name:Callback" to the shared log g_log, and Take()
 * returns the log and empties it, so a test usually discards the entries of its setup before the
 * step it is about. Most tests set Time::timeScale to 0, which keeps fixed steps out of the log
 * while Update and LateUpdate still run. Others count fixed steps, follow handles after
 * destruction, or change objects and systems from inside a running callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/trace_recorder.h"

namespace bf {
namespace {

std::vector<std::string> g_log;

// Records every callback as "name:Callback".
class Recorder : public Behaviour {
public:
    std::string id;
    // Called after the log entry, so an update is on record even when the hook throws or destroys
    // something.
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    void Awake() override {
        Log("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void Update() override {
        Log("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void Log(const char* what) { g_log.push_back(gameObject()->name + ":" + what); }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        g_log.clear();
    }
    // Awake and OnEnable are already logged when this returns, since the object is active when the
    // component is added. id is therefore still empty during Awake.
    Recorder* Make(const std::string& id, Transform* parent = nullptr) {
        auto* r = w.CreateObject(id, parent)->AddComponent<Recorder>();
        r->id = id;
        return r;
    }
    std::vector<std::string> Take() { return std::exchange(g_log, {}); }
    World w;
};

using V = std::vector<std::string>;

// Start comes once, before the first fixed step. With the time scale at 0 the second frame has no
// fixed step but still updates.
TEST_F(Lifecycle, FirstFrameOrder) {
    Make("a");
    EXPECT_EQ(Take(), (V{"a:Awake", "a:OnEnable"}));
    w.Frame(0.02);  // exactly one fixed step
    EXPECT_EQ(Take(), (V{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    Time::timeScale = 0;
    w.Frame(0.02);
    EXPECT_EQ(Take(), (V{"a:Update", "a:LateUpdate"}));
}

TEST_F(Lifecycle, UpdatesRunInCreationOrderAndNewcomersWaitForTheNextFrame) {
    Recorder* a = Make("a");
    Make("b");
    Time::timeScale = 0;  // keep fixed steps out of the picture
    w.Frame(0.01);
    Take();
    a->onUpdate = [this](Recorder& self) {
        self.onUpdate = nullptr;
        Make("c");
    };
    w.Frame(0.01);
    // c wakes in the middle of a's update but gets neither Update nor LateUpdate this frame. In
    // the next one its Start comes ahead of everybody's updates.
    EXPECT_EQ(Take(), (V{"a:Update", "c:Awake", "c:OnEnable", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"c:Start", "a:Update", "b:Update", "c:Update", "a:LateUpdate", "b:LateUpdate",
                         "c:LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivation) {
    GameObject* go = w.CreateObject("x");
    // Switched off before the component is added, so Awake is held back until the first activation
    // instead of running inside AddComponent.
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    r->id = "x";
    Time::timeScale = 0;
    w.Frame(0.01);
    EXPECT_TRUE(Take().empty());
    go->SetActive(true);
    EXPECT_EQ(Take(), (V{"x:Awake", "x:OnEnable"}));
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"x:Start", "x:Update", "x:LateUpdate"}));
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(Take(), (V{"x:OnDisable", "x:OnEnable"}));  // Awake and Start only once
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheSubtreeButKeepsChildState) {
    Recorder* p = Make("p");
    Recorder* c = Make("c", p->transform());
    Recorder* off = Make("off", p->transform());
    // Turned off by its own flag. Switching the parent must leave that flag alone, so off appears
    // in neither of the lists below.
    off->gameObject()->SetActive(false);
    Take();
    p->gameObject()->SetActive(false);
    // The parent is told before its child, when switched off and again when switched on.
    EXPECT_EQ(Take(), (V{"p:OnDisable", "c:OnDisable"}));
    EXPECT_TRUE(c->gameObject()->activeSelf());
    EXPECT_FALSE(c->gameObject()->activeInHierarchy());
    p->gameObject()->SetActive(true);
    EXPECT_EQ(Take(), (V{"p:OnEnable", "c:OnEnable"}));
    EXPECT_FALSE(off->gameObject()->activeInHierarchy());
}

TEST_F(Lifecycle, DisablingABehaviourStopsItsUpdatesOnly) {
    Recorder* a = Make("a");
    Time::timeScale = 0;
    w.Frame(0.01);
    Take();
    a->SetEnabled(false);
    w.Frame(0.01);
    // SetEnabled itself logs OnDisable, before the frame begins; the frame then adds nothing.
    // Enabling works the same way and brings no second Awake or Start.
    EXPECT_EQ(Take(), (V{"a:OnDisable"}));
    a->SetEnabled(true);
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"a:OnEnable", "a:Update", "a:LateUpdate"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameAndHandlesGoNull) {
    Recorder* a = Make("a");
    Recorder* b = Make("b", a->transform());
    Recorder* killer = Make("k");
    // Handles to the doomed object's component and to its child's, which goes with it. Both must
    // read null afterwards.
    Ref<Recorder> ra(a), rb(b);
    Time::timeScale = 0;
    w.Frame(0.01);
    Take();
    killer->onUpdate = [&](Recorder& self) {
        self.onUpdate = nullptr;
        w.Destroy(a->gameObject());
    };
    // a updates before the killer and keeps updating this frame; the destroy lands at frame end.
    w.Frame(0.01);
    V log = Take();
    // The whole subtree is disabled before any of it gets OnDestroy, parent first in both rounds.
    EXPECT_EQ(log, (V{"a:Update", "b:Update", "k:Update", "a:LateUpdate", "b:LateUpdate", "k:LateUpdate",
                      "a:OnDisable", "b:OnDisable", "a:OnDestroy", "b:OnDestroy"}));
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
    // Going through a null handle throws a C++ exception, which a caller can catch.
    EXPECT_THROW(ra->id.size(), NullReferenceError);
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"k:Update", "k:LateUpdate"}));
}

// One object ahead of c in the list and its own destroyer both go at the end of the frame; c must
// not lose its turn because entries before it disappear.
TEST_F(Lifecycle, DestroyDuringIterationOfALaterObjectSkipsNothingElse) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Recorder* c = Make("c");
    Time::timeScale = 0;
    w.Frame(0.01);
    Take();
    a->onUpdate = [&](Recorder& self) {
        self.onUpdate = nullptr;
        w.Destroy(b->gameObject());
        w.Destroy(self.gameObject());
    };
    w.Frame(0.01);
    Take();
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"c:Update", "c:LateUpdate"}));
    (void)c;
}

// Destroying at once from inside an update (a scene loaded on the spot does the same) neither
// calls the dead nor calls anyone twice in the rest of that pass.
TEST_F(Lifecycle, DestroyingAtOnceFromAnUpdateLeavesTheRestOfThePassIntact) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Recorder* c = Make("c");
    Make("d");
    Time::timeScale = 0;
    w.Frame(0.01);
    Take();
    b->onUpdate = [&](Recorder& self) {
        w.DestroyImmediate(a->gameObject());
        w.DestroyImmediate(c->gameObject());
        self.onUpdate = nullptr;  // last: this ends the closure
    };
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"a:Update", "b:Update", "a:OnDisable", "a:OnDestroy", "c:OnDisable", "c:OnDestroy",
                         "d:Update", "b:LateUpdate", "d:LateUpdate"}));
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"b:Update", "d:Update", "b:LateUpdate", "d:LateUpdate"}));
}

TEST_F(Lifecycle, NullHandleErrorsAreReportedNotFatal) {
    Recorder* a = Make("a");
    // Never given a target, so following it inside the update throws NullReferenceError, which
    // Frame has to catch.
    Ref<Recorder> never;
    a->onUpdate = [&](Recorder&) { never->id = "boom"; };
    Time::timeScale = 0;
    EXPECT_NO_THROW(w.Frame(0.01));
    EXPECT_NO_THROW(w.Frame(0.01));
    // The object keeps running after its error.
    int updates = 0;
    for (auto& s : Take())
        updates += s == "a:Update";
    // One log entry for each of the two frames: the error in the first did not switch the object
    // off.
    EXPECT_EQ(updates, 2);
}

TEST_F(Lifecycle, FixedStepsFollowScaledTimeWithAnUpperBound) {
    int fixed = 0;
    struct Counter : Behaviour {
        int* n;
        void FixedUpdate() override {
            ++*n;
            EXPECT_FLOAT_EQ(Time::deltaTime, Time::fixedDeltaTime);
        }
    };
    auto* c = w.CreateObject("c")->AddComponent<Counter>();
    // Set after AddComponent but before the first Frame, which is when FixedUpdate first reads it.
    c->n = &fixed;
    for (int i = 0; i < 60; ++i)
        w.Frame(1.0 / 60);
    // Sixty frames of 1/60 s make one second, and 1 / 0.02 is 50 steps. At half speed the same
    // frames carry 0.5 s of game time and give 25.
    EXPECT_EQ(fixed, 50);  // one second of 0.02 s steps
    Time::timeScale = 0.5f;
    fixed = 0;
    for (int i = 0; i < 60; ++i)
        w.Frame(1.0 / 60);
    EXPECT_EQ(fixed, 25);
    Time::timeScale = 1;
    fixed = 0;
    w.maxFixedStepsPerFrame = 5;
    // The second would need 50 steps, but the cap of 5 applies.
    w.Frame(1.0);  // a hitch: the rest of the second is dropped
    EXPECT_EQ(fixed, 5);
    // Outside the fixed steps deltaTime is the frame's own length again, and the cap on steps does
    // not shorten it.
    EXPECT_FLOAT_EQ(Time::deltaTime, 1.0f);
}

// Whether an object is active in the hierarchy is kept, not walked; whatever mix of switches and
// moves happens, it agrees with the parents' own flags, also inside the callbacks it causes.
TEST_F(Lifecycle, ActiveInHierarchyFollowsEverySwitchAndMove) {
    // Counts callbacks that see the wrong state: OnEnable must find the object active in the
    // hierarchy and OnDisable must find it inactive, so the flag has to change before the call.
    struct Checker : Behaviour {
        int* wrong = nullptr;
        void OnEnable() override { *wrong += gameObject()->activeInHierarchy() ? 0 : 1; }
        void OnDisable() override { *wrong += gameObject()->activeInHierarchy() ? 1 : 0; }
    };
    test::TraceRecorder quiet(true);  // moves that would make a cycle are refused with an error
    int wrong = 0;
    std::vector<GameObject*> objs;
    for (int i = 0; i < 12; ++i) {
        GameObject* go = w.CreateObject("o" + std::to_string(i));
        // Keeps OnEnable from running inside AddComponent, where wrong would still be null.
        go->SetActive(false);
        go->AddComponent<Checker>()->wrong = &wrong;
        go->SetActive(true);
        objs.push_back(go);
    }
    // The reference answer, worked out afresh by climbing the parents: an object is active only if
    // it and every ancestor have their own flag set.
    auto walked = [](const GameObject* go) {
        for (const Transform* t = go->transform(); t; t = t->parent())
            if (!t->gameObject()->activeSelf()) return false;
        return true;
    };
    // A fixed seed, so a failing step comes up again on every run.
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
        GameObject* a = objs[rng() % objs.size()];
        GameObject* b = objs[rng() % objs.size()];
        switch (rng() % 4) {
            case 0:
                a->SetActive(!a->activeSelf());
                break;
            case 1:
                // a and b may be the same object, or b may lie below a; such moves are refused and
                // the state must still agree.
                a->transform()->SetParent(b->transform());
                break;
            case 2:
                a->transform()->SetParent(b->transform(), false);
                break;
            case 3:
                a->transform()->SetParent(nullptr);
                break;
        }
        // Checks all twelve objects after each step, because one switch or move can change a whole
        // subtree, and a failure then names the step that caused it.
        for (GameObject* go : objs)
            ASSERT_EQ(go->activeInHierarchy(), walked(go)) << go->name << " at step " << step;
    }
    EXPECT_EQ(wrong, 0);
}

// A long frame (a hitch, a debugger stop) runs at most ten physics steps: 0.2 s of game time.
TEST_F(Lifecycle, ALongFrameRunsAtMostTenFixedStepsByDefault) {
    struct Counter : Behaviour {
        int n = 0;
        void FixedUpdate() override { ++n; }
    };
    World fresh;
    World::SetCurrent(&fresh);
    auto* c = fresh.CreateObject("c")->AddComponent<Counter>();
    fresh.Frame(0.19);
    // 0.19 s holds nine whole steps of 0.02 s, with 0.01 s left over.
    EXPECT_EQ(c->n, 9);
    fresh.Frame(1.0);
    // A full second is due 50 steps but gets ten, so 9 becomes 19.
    EXPECT_EQ(c->n, 19);
    fresh.Frame(0.02);  // the dropped time does not come back
    // One step for the new 0.02 s. If the dropped time were still owed, this frame would run ten
    // more steps and reach 29.
    EXPECT_EQ(c->n, 20);
    // fresh ends with this function, so the current world must not stay pointed at it.
    World::SetCurrent(&w);
}

// A slot of the handle table is reused by later objects; handles to the old one stay null.
TEST_F(Lifecycle, AHandleToADestroyedObjectNeverReachesItsSuccessor) {
    Recorder* a = Make("a");
    Ref<Recorder> old(a);
    Ref<GameObject> oldObject(a->gameObject());
    const uint64_t oldId = a->instanceId();
    w.DestroyImmediate(a->gameObject());
    ASSERT_FALSE(old);
    // Objects made next take the freed slots first.
    Recorder* b = Make("b");
    const std::vector<uint32_t> taken{b->gameObject()->handle().index, b->transform()->handle().index,
                                      b->handle().index};
    // Makes sure that the old slot really is in use again; otherwise the checks below would pass
    // without testing reuse. Any of the three new handles may have taken it.
    ASSERT_NE(std::find(taken.begin(), taken.end(), old.handle().index), taken.end());
    EXPECT_FALSE(old);
    EXPECT_FALSE(oldObject);
    // The index now belongs to a living object, so a handle must carry more than the index to tell
    // the old occupant from the new.
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_NE(b->instanceId(), oldId);
    EXPECT_THROW(old->id.size(), NullReferenceError);
}

TEST_F(Lifecycle, LookupsFindActiveObjectsByNamePathAndTag) {
    GameObject* root = w.CreateObject("Willages");
    GameObject* north = w.CreateObject("North", root->transform());
    north->tag = "Finish";
    GameObject* hidden = w.CreateObject("South", root->transform());
    hidden->SetActive(false);
    EXPECT_EQ(w.Find("Willages/North"), north);
    EXPECT_EQ(w.Find("North"), north);
    // Find passes over inactive objects even when the path is exact; FindByPath with true also
    // returns them.
    EXPECT_EQ(w.Find("Willages/South"), nullptr);
    EXPECT_EQ(w.FindByPath("Willages/South", true), hidden);
    EXPECT_EQ(w.FindWithTag("Finish"), north);
    EXPECT_EQ(w.Find("Nowhere"), nullptr);
    EXPECT_EQ(root->transform()->Find("North"), north->transform());
    EXPECT_EQ(north->transform()->GetSiblingIndex(), 0);
    north->transform()->SetAsLastSibling();
    // The inactive South still counts as a sibling, so North moves from 0 to 1.
    EXPECT_EQ(north->transform()->GetSiblingIndex(), 1);
}

}  // namespace
}  // namespace bf

namespace bf {
namespace {
// A system that joins or leaves the loop from inside another system's hook.
struct Joiner : System {
    World* w;
    System* other;
    int inputs = 0;
    bool leave = false;
    void Input() override {
        ++inputs;
        if (other) w->AddSystem(other);
        // Cleared after use, so the other system is added only once however many frames follow.
        other = nullptr;
        // Last in the hook: the system takes itself out while the World is still walking its list
        // of systems.
        if (leave) w->RemoveSystem(this);
    }
};

TEST_F(Lifecycle, SystemsMayJoinOrLeaveDuringAHook) {
    Joiner late;
    late.w = &w;
    late.other = nullptr;
    Joiner first;
    first.w = &w;
    first.other = &late;
    w.AddSystem(&first);
    w.Frame(0.01);
    // Unlike a component made during an update, a system added during the walk is reached in that
    // same walk.
    EXPECT_EQ(late.inputs, 1);  // joined and ran in the same walk
    first.leave = true;
    w.Frame(0.01);
    w.Frame(0.01);
    EXPECT_EQ(first.inputs, 2);
    // late ran in all three frames. The second matters most: first left just before late's turn,
    // and late was not skipped.
    EXPECT_EQ(late.inputs, 3);
    // late is a local and ends before the fixture's World, so it must leave the loop first.
    w.RemoveSystem(&late);
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {
// Switching one object from inside another's activation starts a walk within a walk.
TEST_F(Lifecycle, ActivationCallbacksMaySwitchOtherTrees) {
    Recorder* a = Make("a");
    Recorder* a2 = Make("a2", a->transform());
    Recorder* b = Make("b");
    Recorder* b2 = Make("b2", b->transform());
    Recorder* b3 = Make("b3", b2->transform());
    a->gameObject()->SetActive(false);
    b->gameObject()->SetActive(false);
    Take();
    a->onAwake = nullptr;
    struct Switcher : Behaviour {
        GameObject* other = nullptr;
        void OnEnable() override { other->SetActive(true); }
        void OnDisable() override { other->SetActive(false); }
    };
    // Added while a is inactive, so other is set before OnEnable can run and follow it.
    a->gameObject()->AddComponent<Switcher>()->other = b->gameObject();
    a->gameObject()->SetActive(true);
    // a's Recorder was added before the Switcher and logs first. The Switcher then activates b's
    // whole tree inside a's walk, and a2 comes last, when the outer walk goes on from where it
    // stopped.
    EXPECT_EQ(Take(), (V{"a:OnEnable", "b:OnEnable", "b2:OnEnable", "b3:OnEnable", "a2:OnEnable"}));
    a->gameObject()->SetActive(false);
    EXPECT_EQ(Take(), (V{"a:OnDisable", "b:OnDisable", "b2:OnDisable", "b3:OnDisable", "a2:OnDisable"}));
    EXPECT_FALSE(b3->gameObject()->activeInHierarchy());
    (void)a2;
}
}  // namespace
}  // namespace bf
