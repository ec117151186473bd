#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {
namespace {

std::vector<std::string> g_log;

// Records every callback as "name:Callback".
class Recorder : public Behaviour {
public:
    std::string id;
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
    Recorder* Make(const std::string& id, Transform* parent = nullptr) {
        auto* r = w.CreateObject(id, parent)->AddComponent<Recorder>();
        r->id = id;
        return r;
    }
    std::vector<std::string> Take() { return std::exchange(g_log, {}); }
    World w;
};

using V = std::vector<std::string>;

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
    EXPECT_EQ(Take(), (V{"a:Update", "c:Awake", "c:OnEnable", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"c:Start", "a:Update", "b:Update", "c:Update", "a:LateUpdate", "b:LateUpdate",
                         "c:LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivation) {
    GameObject* go = w.CreateObject("x");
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
    off->gameObject()->SetActive(false);
    Take();
    p->gameObject()->SetActive(false);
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
    EXPECT_EQ(Take(), (V{"a:OnDisable"}));
    a->SetEnabled(true);
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"a:OnEnable", "a:Update", "a:LateUpdate"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameAndHandlesGoNull) {
    Recorder* a = Make("a");
    Recorder* b = Make("b", a->transform());
    Recorder* killer = Make("k");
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
    EXPECT_EQ(log, (V{"a:Update", "b:Update", "k:Update", "a:LateUpdate", "b:LateUpdate", "k:LateUpdate",
                      "a:OnDisable", "b:OnDisable", "a:OnDestroy", "b:OnDestroy"}));
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
    EXPECT_THROW(ra->id.size(), NullReferenceError);
    w.Frame(0.01);
    EXPECT_EQ(Take(), (V{"k:Update", "k:LateUpdate"}));
}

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

TEST_F(Lifecycle, NullHandleErrorsAreReportedNotFatal) {
    Recorder* a = Make("a");
    Ref<Recorder> never;
    a->onUpdate = [&](Recorder&) { never->id = "boom"; };
    Time::timeScale = 0;
    EXPECT_NO_THROW(w.Frame(0.01));
    EXPECT_NO_THROW(w.Frame(0.01));
    // The object keeps running after its error.
    int updates = 0;
    for (auto& s : Take())
        updates += s == "a:Update";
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
    c->n = &fixed;
    for (int i = 0; i < 60; ++i)
        w.Frame(1.0 / 60);
    EXPECT_EQ(fixed, 50);  // one second of 0.02 s steps
    Time::timeScale = 0.5f;
    fixed = 0;
    for (int i = 0; i < 60; ++i)
        w.Frame(1.0 / 60);
    EXPECT_EQ(fixed, 25);
    Time::timeScale = 1;
    fixed = 0;
    w.maxFixedStepsPerFrame = 5;
    w.Frame(1.0);  // a hitch: the rest of the second is dropped
    EXPECT_EQ(fixed, 5);
    EXPECT_FLOAT_EQ(Time::deltaTime, 1.0f);
}

TEST_F(Lifecycle, LookupsFindActiveObjectsByNamePathAndTag) {
    GameObject* root = w.CreateObject("Willages");
    GameObject* north = w.CreateObject("North", root->transform());
    north->tag = "Finish";
    GameObject* hidden = w.CreateObject("South", root->transform());
    hidden->SetActive(false);
    EXPECT_EQ(w.Find("Willages/North"), north);
    EXPECT_EQ(w.Find("North"), north);
    EXPECT_EQ(w.Find("Willages/South"), nullptr);
    EXPECT_EQ(w.FindByPath("Willages/South", true), hidden);
    EXPECT_EQ(w.FindWithTag("Finish"), north);
    EXPECT_EQ(w.Find("Nowhere"), nullptr);
    EXPECT_EQ(root->transform()->Find("North"), north->transform());
    EXPECT_EQ(north->transform()->GetSiblingIndex(), 0);
    north->transform()->SetAsLastSibling();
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
        other = nullptr;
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
    EXPECT_EQ(late.inputs, 1);  // joined and ran in the same walk
    first.leave = true;
    w.Frame(0.01);
    w.Frame(0.01);
    EXPECT_EQ(first.inputs, 2);
    EXPECT_EQ(late.inputs, 3);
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
    a->gameObject()->AddComponent<Switcher>()->other = b->gameObject();
    a->gameObject()->SetActive(true);
    EXPECT_EQ(Take(), (V{"a:OnEnable", "b:OnEnable", "b2:OnEnable", "b3:OnEnable", "a2:OnEnable"}));
    a->gameObject()->SetActive(false);
    EXPECT_EQ(Take(), (V{"a:OnDisable", "b:OnDisable", "b2:OnDisable", "b3:OnDisable", "a2:OnDisable"}));
    EXPECT_FALSE(b3->gameObject()->activeInHierarchy());
    (void)a2;
}
}  // namespace
}  // namespace bf
