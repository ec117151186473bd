/*
 * Checks who hears an Event<int> when subscribers are destroyed, removed, added or swapped by a
 * scene load, before a raise or in the middle of one. Listener components append "name:value" to
 * the shared log g_heard, so an expected list fixes both who was called and in which order. Take()
 * hands the log over and empties it, which lets one raise be compared at a time. A Listener also
 * joins the static event Shout when it wakes, and the fixture empties Shout before and after a
 * test because that event outlives the fixture's World.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/event.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

std::vector<std::string> g_heard;

// A subscriber the way game components subscribe: with a member function of its own.
class Listener : public Behaviour {
public:
    // Runs after Hear has logged, so a handler that destroys its own listener is still on record
    // for that raise. The closure is stored in the component: resetting this field or destroying
    // the component ends it.
    std::function<void(Listener&)> onHear;
    void Hear(int v) {
        g_heard.push_back(gameObject()->name + ":" + std::to_string(v));
        if (onHear) onHear(*this);
    }
    static Event<int> Shout;  // a static event, like those that outlive scene loads
    // There is no matching Remove on destruction; the tests rely on the event itself dropping a
    // listener that is gone.
    void Awake() override { Shout.Add(this, &Listener::Hear); }
    static void Bind(TypeBuilder<Listener>& t) { t.base<Behaviour>(); }
};
Event<int> Listener::Shout;

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        Registry::Register<Listener>("Listener");
        Listener::Shout.Clear();
        g_heard.clear();
    }
    // Runs before the fixture's members are destroyed, so Shout lets go of its listeners while
    // their World still exists.
    void TearDown() override { Listener::Shout.Clear(); }
    // The object is active, so Awake has run by the time this returns and the new Listener is
    // already on Shout, though not yet on e.
    Listener* Make(const std::string& name) { return w.CreateObject(name)->AddComponent<Listener>(); }
    std::vector<std::string> Take() { return std::exchange(g_heard, {}); }
    World w;
    // Declared after w and therefore destroyed before it, while the components that subscribed
    // still exist.
    Event<int> e;
};

using V = std::vector<std::string>;

// How a subscriber goes before the event is raised again.
enum class Death { Immediate, EndOfFrame, ParentDestroyed, ComponentOnly };

struct DeathOrder {
    const char* name;
    std::vector<int> order;  // indexes of a, b, c in the order they are destroyed
    Death death;
    // Makes gtest print the case name on failure instead of the raw bytes of the struct.
    friend void PrintTo(const DeathOrder& d, std::ostream* os) { *os << d.name; }
};

class EventDeaths : public Events, public ::testing::WithParamInterface<DeathOrder> {};

// Destroys the three subscribers one by one in the given order and raises after each. For {1, 2,
// 0} the raises must give a:1 c:1, then a:2, then nothing, with size() reading 2, 1 and 0.
TEST_P(EventDeaths, ADestroyedSubscriberIsNeverCalledAgain) {
    const DeathOrder& p = GetParam();
    GameObject* parent = w.CreateObject("parent");
    std::vector<Listener*> subs;
    std::vector<std::string> names{"a", "b", "c"};
    for (const auto& n : names) {
        Listener* l = w.CreateObject(n, parent->transform())->AddComponent<Listener>();
        e.Add(l, &Listener::Hear);
        subs.push_back(l);
    }
    e(0);
    EXPECT_EQ(Take(), (V{"a:0", "b:0", "c:0"}));
    std::vector<bool> alive(3, true);
    for (size_t k = 0; k < p.order.size(); ++k) {
        const int victim = p.order[k];
        switch (p.death) {
            case Death::Immediate:
                w.DestroyImmediate(subs[victim]->gameObject());
                break;
            case Death::EndOfFrame:
                w.Destroy(subs[victim]->gameObject());
                // Until the frame ends the object is alive and still hears.
                e(-1);
                // Looks only for the victim, since this extra raise is about the one marked for
                // destruction; Take() then discards the log so it cannot leak into the comparison
                // below.
                EXPECT_NE(std::find(g_heard.begin(), g_heard.end(), names[victim] + ":-1"), g_heard.end());
                Take();
                // Carries out the pending destruction. Without a frame the victim would still be
                // alive at the next raise.
                w.Frame(1.0 / 60);
                break;
            case Death::ParentDestroyed:
                // Re-parent the victim under a doomed object of its own, then destroy that.
                {
                    GameObject* doomed = w.CreateObject("doomed");
                    // Moves the victim out from under the shared parent, so that destroying the
                    // new parent takes this one subscriber and leaves the others.
                    subs[victim]->transform()->SetParent(doomed->transform());
                    w.DestroyImmediate(doomed);
                }
                break;
            case Death::ComponentOnly:
                // Passes the component rather than its object: the subscriber ends while the
                // GameObject stays in the world.
                w.Destroy(static_cast<Component*>(subs[victim]));
                w.Frame(1.0 / 60);
                break;
        }
        alive[victim] = false;
        // One number per round, starting at 1, so an entry from an earlier raise can never pass
        // for a current one.
        const int value = static_cast<int>(k) + 1;
        e(value);
        V want;
        for (size_t i = 0; i < 3; ++i)
            if (alive[i]) want.push_back(names[i] + ":" + std::to_string(value));
        EXPECT_EQ(Take(), want) << "after destroying " << names[victim];
        EXPECT_EQ(e.size(), want.size());
    }
}

// At-once destruction covers all six orders of three subscribers; the other kinds of death take
// one or two orders each.
INSTANTIATE_TEST_SUITE_P(
    EveryOrder, EventDeaths,
    ::testing::Values(DeathOrder{"abc_Immediate", {0, 1, 2}, Death::Immediate},
                      DeathOrder{"acb_Immediate", {0, 2, 1}, Death::Immediate},
                      DeathOrder{"bac_Immediate", {1, 0, 2}, Death::Immediate},
                      DeathOrder{"bca_Immediate", {1, 2, 0}, Death::Immediate},
                      DeathOrder{"cab_Immediate", {2, 0, 1}, Death::Immediate},
                      DeathOrder{"cba_Immediate", {2, 1, 0}, Death::Immediate},
                      DeathOrder{"bca_EndOfFrame", {1, 2, 0}, Death::EndOfFrame},
                      DeathOrder{"cab_EndOfFrame", {2, 0, 1}, Death::EndOfFrame},
                      DeathOrder{"acb_ParentDestroyed", {0, 2, 1}, Death::ParentDestroyed},
                      DeathOrder{"bac_ComponentOnly", {1, 0, 2}, Death::ComponentOnly}),
    [](const ::testing::TestParamInfo<DeathOrder>& tc) { return std::string(tc.param.name); });

// A kill made in the middle of a raise. Indexes 0, 1, 2 stand for a, b, c, which is also the order
// they subscribe in.
struct RaiseKill {
    const char* name;
    int killer;                // whose handler destroys
    std::vector<int> victims;  // destroyed at once from inside that handler
    V heard;                   // this raise
    friend void PrintTo(const RaiseKill& k, std::ostream* os) { *os << k.name; }
};

class EventKillsDuringRaise : public Events, public ::testing::WithParamInterface<RaiseKill> {};

// A victim whose turn has not come is skipped in the same raise, and one already called keeps its
// log entry. In FirstKillsTheLast, a logs a:1 and destroys c, b logs b:1, and c is never reached;
// the second raise gives a:2 b:2.
TEST_P(EventKillsDuringRaise, SubscribersDestroyedByAHandlerAreSkippedAtOnce) {
    const RaiseKill& p = GetParam();
    std::vector<Listener*> subs{Make("a"), Make("b"), Make("c")};
    for (Listener* l : subs)
        e.Add(l, &Listener::Hear);
    // Collected before the raise, because the Listener pointers in subs can no longer be followed
    // once their objects are destroyed.
    std::vector<GameObject*> victims;
    for (int v : p.victims)
        victims.push_back(subs[v]->gameObject());
    subs[p.killer]->onHear = [&](Listener& self) {
        // w and victims are reached through the closure's captures, which vanish when onHear is
        // reset below, so both are brought into locals first.
        World& world = w;
        const std::vector<GameObject*> doomed = victims;
        self.onHear = nullptr;  // ends this closure: only locals from here on
        for (GameObject* go : doomed)
            world.DestroyImmediate(go);
    };
    e(1);
    EXPECT_EQ(Take(), p.heard);
    e(2);
    // Whoever is not a victim must hear the second raise, the killer included. Its onHear is empty
    // by then, so it destroys nothing more.
    V second;
    for (int i = 0; i < 3; ++i)
        if (std::find(p.victims.begin(), p.victims.end(), i) == p.victims.end())
            second.push_back(std::string(1, char('a' + i)) + ":2");
    EXPECT_EQ(Take(), second);
}

// In MiddleKillsItself and LastKillsEveryone the killer is its own victim and still appears in
// heard, because Hear logs before it calls onHear.
INSTANTIATE_TEST_SUITE_P(
    EveryPlace, EventKillsDuringRaise,
    ::testing::Values(RaiseKill{"FirstKillsTheLast", 0, {2}, {"a:1", "b:1"}},
                      RaiseKill{"FirstKillsTheNextTwo", 0, {1, 2}, {"a:1"}},
                      RaiseKill{"MiddleKillsItself", 1, {1}, {"a:1", "b:1", "c:1"}},
                      RaiseKill{"MiddleKillsTheOneBefore", 1, {0}, {"a:1", "b:1", "c:1"}},
                      RaiseKill{"LastKillsEveryone", 2, {0, 1, 2}, {"a:1", "b:1", "c:1"}}),
    [](const ::testing::TestParamInfo<RaiseKill>& tc) { return std::string(tc.param.name); });

TEST_F(Events, PlainObjectsSubscribeByMethodAndHandlersChangeTheListMidRaise) {
    e(1);  // empty: nothing happens
    std::vector<std::string> calls;
    Event<int>::Id self{};
    // self is captured by reference and gets its value when Add returns, which is before the first
    // raise reads it.
    self = e.Add([&](int v) {
        calls.push_back("self" + std::to_string(v));
        e.Remove(self);
        // Joins while the raise is under way, so it is not called with 1. It takes its place at
        // the end of the list and speaks after other2 in the next raise.
        e.Add([&](int later) { calls.push_back("late" + std::to_string(later)); });
    });
    // Not a component, so no World ends its subscriptions; it has to live as long as e may call it
    // or be removed by hand.
    struct Obj {
        std::vector<std::string>* calls;
        void On(int v) { calls->push_back("member" + std::to_string(v)); }
        void Other(int v) { calls->push_back("other" + std::to_string(v)); }
    } obj{&calls};
    e.Add(&obj, &Obj::On);
    e.Add(&obj, &Obj::Other);
    e(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"self1", "member1", "other1"}));
    calls.clear();
    // Pointer and method together name one subscription: On goes, while Other on the same object
    // stays.
    e.Remove(&obj, &Obj::On);
    e(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"other2", "late2"}));
}

// The first handler removes the second before its turn, so "second" is never logged. The third
// removes itself while running and is logged once.
TEST_F(Events, HandlersMayRemoveAndAddDuringARaise) {
    V log;
    Event<int>::Id second;
    e.Add([&](int) {
        log.push_back("first");
        e.Remove(second);
        e.Add([&](int) { log.push_back("late"); });
    });
    second = e.Add([&](int) { log.push_back("second"); });
    Event<int>::Id self;
    self = e.Add([&](int) {
        log.push_back("once");
        e.Remove(self);
    });
    e(0);
    EXPECT_EQ(log, (V{"first", "once"}));
    log.clear();
    // The first handler runs again: removing an id that is already gone changes nothing, and it
    // adds another "late". Two are now subscribed but one is logged, since the newest waits for
    // the next raise.
    e(0);
    EXPECT_EQ(log, (V{"first", "late"}));
    e.Clear();
    EXPECT_TRUE(e.empty());
}

// The first handler empties the list while it runs. The count stays at 1 because the second
// handler is not reached in that raise and the next raise finds nobody.
TEST_F(Events, ClearingFromAHandlerStopsTheRestOfTheRaise) {
    int calls = 0;
    e.Add([&](int) {
        ++calls;
        e.Clear();
    });
    e.Add([&](int) { ++calls; });
    e(0);
    e(0);
    EXPECT_EQ(calls, 1);
}

// At depth 0 handler a raises the event again and a1 and b1 are logged; only then does it remove
// b. Back in the outer raise b is skipped, so b0 never appears. The depth test keeps the nested
// raise from raising again.
TEST_F(Events, NestedRaisesSeeRemovalsOfTheOuterOne) {
    V log;
    Event<int>::Id b;
    e.Add([&](int depth) {
        log.push_back("a" + std::to_string(depth));
        if (depth == 0) {
            e(1);
            e.Remove(b);
        }
    });
    b = e.Add([&](int depth) { log.push_back("b" + std::to_string(depth)); });
    e(0);
    EXPECT_EQ(log, (V{"a0", "a1", "b1"}));
    EXPECT_EQ(e.size(), 1u);
}

TEST_F(Events, MemberSubscriptionsAreRemovedByMethodAndByObject) {
    Listener* a = Make("a");
    Listener* b = Make("b");
    e.Add(a, &Listener::Hear);
    e.Add(b, &Listener::Hear);
    // A lambda given with an owner. It is not tied to Hear, so only RemoveAll(a) or the end of a
    // takes it out.
    e.Add(a, [](int) { g_heard.push_back("a:lambda"); });
    e.Remove(b, &Listener::Hear);
    e(1);
    EXPECT_EQ(Take(), (V{"a:1", "a:lambda"}));
    // Takes both of a's subscriptions at once, the member function and the lambda.
    e.RemoveAll(a);
    e(2);
    EXPECT_TRUE(Take().empty());
}

// The owner may be a component or a GameObject. Destroying the object ends both callbacks, so the
// count stays at 2.
TEST_F(Events, AnOwnedCallbackEndsWithItsOwner) {
    Listener* a = Make("a");
    int calls = 0;
    e.Add(a, [&](int) { ++calls; });
    e.Add(a->gameObject(), [&](int) { ++calls; });
    e(0);
    EXPECT_EQ(calls, 2);
    w.DestroyImmediate(a->gameObject());
    e(0);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(e.empty());
}

// A handler that destroys the event's own owner at once (a tool or a test may) ends the raise
// there: nothing of the gone event is touched again, in this raise or an outer one.
class Shouter : public Behaviour {
public:
    // Held by value, so destroying the Shouter destroys the event while its raise is still on the
    // stack.
    Event<int> OnShout;
    static void Bind(TypeBuilder<Shouter>& t) { t.base<Behaviour>(); }
};

TEST_F(Events, AnEventDestroyedByItsOwnHandlerEndsTheRaise) {
    Registry::Register<Shouter>("Shouter");
    Shouter* shouter = w.CreateObject("shouter")->AddComponent<Shouter>();
    int after = 0;
    bool nested = false;
    // Raise 0 reaches this handler, which raises 1; the nested call destroys the owner. Both
    // raises must then stop without going on to the second handler, so after stays 0.
    shouter->OnShout.Add([&](int depth) {
        if (depth == 0 && !nested) {
            nested = true;
            shouter->OnShout(1);  // the owner goes inside a nested raise of the same event
            // shouter points to a destroyed component here, so the handler leaves without using
            // it.
            return;
        }
        w.DestroyImmediate(shouter->gameObject());
    });
    shouter->OnShout.Add([&](int) { ++after; });
    shouter->OnShout(0);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(w.Find("shouter"), nullptr);
}

TEST_F(Events, ACopiedEventHasNoSubscribers) {
    int calls = 0;
    e.Add([&](int) { ++calls; });
    // Copying takes no subscribers along, and the original keeps its own: raising the copy leaves
    // calls at 0, raising e makes it 1.
    Event<int> copy = e;
    copy(0);
    EXPECT_EQ(calls, 0);
    e(0);
    EXPECT_EQ(calls, 1);
}

// Subscribing again and again to an event nobody raises keeps only the living.
TEST_F(Events, DeadSubscribersDoNotPileUpInAQuietEvent) {
    for (int i = 0; i < 50; ++i) {
        Listener* l = Make("l");
        e.Add(l, &Listener::Hear);
        w.DestroyImmediate(l->gameObject());
    }
    Listener* last = Make("last");
    e.Add(last, &Listener::Hear);
    // After 51 Adds and no raise of e, only the last listener counts, so dropping the dead cannot
    // depend on a raise.
    EXPECT_EQ(e.size(), 1u);
}

// Adds two scene files on disk, "one" with object A and "two" with object B, each carrying a
// Listener that joins Shout when the scene loads.
class EventsAcrossScenes : public Events {
protected:
    void SetUp() override {
        // First, because it registers Listener by name, and the scene files refer to the type by
        // that name.
        Events::SetUp();
        dir = test::FreshDir("events");
        std::filesystem::create_directories(dir / "scenes");
        // The asset roots are static state shared by the whole test program, so they are kept here
        // and put back in TearDown.
        saved = Assets::Roots();
        Assets::SetRoots({dir});
        Write("one", "A");
        Write("two", "B");
    }
    void TearDown() override {
        Assets::SetRoots(saved);
        Events::TearDown();
    }
    void Write(const std::string& scene, const std::string& object) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a scene is loaded from it.
        std::ofstream(dir / "scenes" / (scene + ".json"))
            << R"({"objects": [{"name": ")" << object << R"(", "components": [{"type": "Listener"}]}]})";
    }
    std::filesystem::path dir;
    std::vector<std::filesystem::path> saved;
};

TEST_F(EventsAcrossScenes, AStaticEventForgetsTheListenersOfAnUnloadedScene) {
    ASSERT_TRUE(w.LoadSceneNow("one"));
    Listener::Shout(1);
    EXPECT_EQ(Take(), (V{"A:1"}));
    // Only asks for the scene; the frame below performs the switch, which destroys A and wakes B.
    w.LoadScene("two");
    w.Frame(1.0 / 60);
    Listener::Shout(2);
    EXPECT_EQ(Take(), (V{"B:2"}));
    EXPECT_EQ(Listener::Shout.size(), 1u);
}

TEST_F(EventsAcrossScenes, ASceneLoadedFromAHandlerEndsTheOldListenersInTheSameRaise) {
    ASSERT_TRUE(w.LoadSceneNow("one"));
    // A kept object hears first and loads the next scene at once.
    GameObject* keeper = w.CreateObject("Keeper");
    w.DontDestroyOnLoad(keeper);
    Listener* k = keeper->AddComponent<Listener>();
    // Waking put A on Shout before k. Both are taken off and added again in the other order, so
    // that the keeper hears first and can unload A before A's turn.
    Listener::Shout.Remove(k, &Listener::Hear);
    Listener* a = w.Find("A")->GetComponent<Listener>();
    Listener::Shout.RemoveAll(a);
    Listener::Shout.Add(k, &Listener::Hear);
    Listener::Shout.Add(a, &Listener::Hear);
    k->onHear = [&](Listener& self) {
        World& world = w;
        self.onHear = nullptr;  // ends this closure: only locals from here on
        // In a lambda a failed ASSERT only leaves the lambda; the test body goes on and its later
        // checks run.
        ASSERT_TRUE(world.LoadSceneNow("two"));
    };
    Listener::Shout(1);
    // A went with its scene; B joined during the raise and waits for the next one.
    EXPECT_EQ(Take(), (V{"Keeper:1"}));
    Listener::Shout(2);
    EXPECT_EQ(Take(), (V{"Keeper:2", "B:2"}));
}

}  // namespace
}  // namespace bf
