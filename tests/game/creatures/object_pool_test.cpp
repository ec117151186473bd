/*
 * Tests MonoPull, which keeps one group of copies for each child object of the pool. Init reads
 * the scene: the first child of a group becomes its template and the rest its ready copies. Pop
 * activates the first available copy or clones the template, and Return deactivates a copy where
 * it stands. The tests watch the pool's own lists through a component dump, and use a probe
 * component to see activations and routines. MonoPull::Instance is shared by all tests, so it is
 * cleared before and after each.
 */
#include "game/creatures/object_pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/game/support/trace_capture.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

// Stands in for a pooled creature: counts its activations and runs a routine while active.
class PoolProbe : public Behaviour {
public:
    int enables = 0;
    int disables = 0;
    int ticks = 0;
    // Starts a new Tick at each activation, which lets a test see whether a reused copy really
    // begins again.
    void OnEnable() override {
        ++enables;
        StartCoroutine(Tick());
    }
    void OnDisable() override { ++disables; }
    // Has no end of its own. If ticks stops growing, the routine was ended from outside, by the
    // deactivation of its object.
    Routine Tick() {
        while (true) {
            ++ticks;
            co_await NextFrame();
        }
    }
    // Declares the base type for the registry, which needs it before PoolProbe can be registered
    // or named in scene data.
    static void Bind(TypeBuilder<PoolProbe>& t) { t.base<Behaviour>(); }
};

class ObjectPoolTest : public ::testing::Test {
protected:
    // The world is made current and the types registered before anything is created. Fish gets a
    // template and two ready copies, Popup a template alone. The order of the Member calls counts,
    // since the first child is the one taken as template. The odd offsets and the quarter turn let
    // a later test see that a clone keeps its placement.
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        RegisterGameTypes();
        Registry::Register<PoolProbe>("PoolProbe");
        MonoPull::Instance = nullptr;

        GameObject* root = w.CreateObject("Pool");
        pool = root->AddComponent<MonoPull>();
        fish = w.CreateObject("Fish", root->transform());
        fish->transform()->SetPosition({10, 0, 0});
        fishTemplate = Member(fish, "FishTemplate");
        fishTemplate->transform()->localPosition = {1, 2, 3};
        fishTemplate->transform()->SetLocalEulerAngles({0, 90, 0});
        fish1 = Member(fish, "Fish1");
        fish2 = Member(fish, "Fish2");
        popup = w.CreateObject("Popup", root->transform());
        popupTemplate = Member(popup, "PopupTemplate");
    }
    // Instance and the current world are global, and the world of this fixture is about to go
    // away, so both are cleared.
    void TearDown() override {
        MonoPull::Instance = nullptr;
        World::SetCurrent(nullptr);
    }
    // An inactive object with a probe, as groups hold them between uses.
    GameObject* Member(GameObject* group, const std::string& name) {
        GameObject* obj = w.CreateObject(name, group->transform());
        obj->AddComponent<PoolProbe>();
        obj->SetActive(false);
        return obj;
    }
    static PoolProbe& Probe(GameObject* obj) { return *obj->GetComponent<PoolProbe>(); }
    // One entry per copy in list order, each with its path and a flag telling whether it is handed
    // out. The template is not among them.
    Json Nodes(const std::string& key) const { return DumpComponent(pool).at("hash").at(key); }

    // The world owns the objects, so the pointers below are plain and are not freed here.
    World w;
    MonoPull* pool = nullptr;
    GameObject *fish = nullptr, *fishTemplate = nullptr, *fish1 = nullptr, *fish2 = nullptr;
    GameObject *popup = nullptr, *popupTemplate = nullptr;
};

TEST_F(ObjectPoolTest, InitListsEveryGroupFromTheSceneLayout) {
    pool->Init();

    EXPECT_EQ(MonoPull::Instance, pool);
    Json dump = DumpComponent(pool);
    EXPECT_EQ(dump.at("aux"),
              (Json{{"Fish", "Pool/Fish/FishTemplate"}, {"Popup", "Pool/Popup/PopupTemplate"}}));
    EXPECT_EQ(Nodes("Fish"), Json::parse(R"([{"obj": "Pool/Fish/Fish1", "active": false},
                                             {"obj": "Pool/Fish/Fish2", "active": false}])"));
    // A group holding just a template is valid and simply has no ready copies yet.
    EXPECT_EQ(Nodes("Popup"), Json::array());
    EXPECT_FALSE(fish1->activeSelf()) << "Init hands nothing out";
}

// Two pops use up the scene's own copies and the third has to clone the template.
TEST_F(ObjectPoolTest, PopHandsOutReadyCopiesInOrderThenGrows) {
    pool->Init();

    GameObject* a = pool->Pop("Fish");
    GameObject* b = pool->Pop("Fish");
    GameObject* c = pool->Pop("Fish");

    EXPECT_EQ(a, fish1);
    EXPECT_EQ(b, fish2);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, fishTemplate);
    EXPECT_EQ(std::set<GameObject*>({a, b, c}).size(), 3u);
    for (GameObject* obj : {a, b, c})
        EXPECT_TRUE(obj->activeInHierarchy()) << obj->name;
    EXPECT_FALSE(fishTemplate->activeSelf()) << "the template is only copied";

    EXPECT_EQ(c->transform()->parent(), fish->transform());
    // The template, two scene copies and one clone.
    EXPECT_EQ(fish->transform()->childCount(), 4);
    EXPECT_NE(c->GetComponent<PoolProbe>(), nullptr);
    EXPECT_NEAR(Distance(c->transform()->position(), fishTemplate->transform()->position()), 0, 1e-5);
    // The clone keeps the template's local (1, 2, 3) under the group at (10, 0, 0), which puts it
    // at (11, 2, 3).
    EXPECT_NEAR(Distance(c->transform()->position(), Vector3(11, 2, 3)), 0, 1e-5);
    EXPECT_NEAR(Distance(c->transform()->forward(), fishTemplate->transform()->forward()), 0, 1e-5);

    Json nodes = Nodes("Fish");
    ASSERT_EQ(nodes.size(), 3u);
    for (const Json& node : nodes)
        EXPECT_TRUE(node.at("active").get<bool>()) << node.dump();
    // A clone goes to the end of the list, which decides the order of later pops.
    EXPECT_EQ(nodes[2].at("obj"), c->Path());
}

TEST_F(ObjectPoolTest, GroupWithOnlyItsTemplateMakesItsFirstCopyOnPop) {
    popupTemplate->SetActive(true);  // an active template is still never handed out
    pool->Init();

    GameObject* first = pool->Pop("Popup");

    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, popupTemplate);
    EXPECT_EQ(first->transform()->parent(), popup->transform());
    EXPECT_TRUE(first->activeSelf());
    ASSERT_EQ(Nodes("Popup").size(), 1u);
    EXPECT_EQ(Nodes("Popup")[0].at("obj"), first->Path());

    GameObject* second = pool->Pop("Popup");
    EXPECT_NE(second, first);
    EXPECT_NE(second, popupTemplate);
    // The template and two clones, as neither pop found a returned copy to reuse.
    EXPECT_EQ(popup->transform()->childCount(), 3);
}

TEST_F(ObjectPoolTest, PopAfterReturnTakesTheEarliestListedCopy) {
    pool->Init();
    GameObject* a = pool->Pop("Fish");
    GameObject* b = pool->Pop("Fish");
    GameObject* extended = pool->Pop("Fish");

    // Returned in the opposite order to their places in the list. Pop goes by the list and not by
    // the time of return, so b comes out first.
    pool->Return(extended, "Fish");
    pool->Return(b, "Fish");
    EXPECT_FALSE(b->activeSelf());
    EXPECT_FALSE(extended->activeSelf());
    EXPECT_TRUE(a->activeSelf());

    EXPECT_EQ(pool->Pop("Fish"), b) << "the scene's own copies come before those made later";
    EXPECT_EQ(pool->Pop("Fish"), extended);
    EXPECT_EQ(fish->transform()->childCount(), 4) << "no copy is made while one is available";
}

TEST_F(ObjectPoolTest, ReturnWithOrWithoutTheKeyHasTheSameEffect) {
    struct Case {
        const char* form;
        bool withKey;
    };
    // Both passes share one pool. Each returns its two copies at the end, so the second pass
    // starts from the same state as the first.
    for (const Case& c : {Case{"Return(obj, key)", true}, Case{"Return(obj)", false}}) {
        SCOPED_TRACE(c.form);
        pool->Init();
        GameObject* a = pool->Pop("Fish");
        GameObject* b = pool->Pop("Fish");
        test::TraceCapture trace;

        if (c.withKey)
            pool->Return(a, "Fish");
        else
            pool->Return(a);

        EXPECT_FALSE(a->activeSelf());
        EXPECT_TRUE(b->activeSelf());
        EXPECT_EQ(a->transform()->parent(), fish->transform()) << "it stays where it is";
        EXPECT_EQ(Nodes("Fish"), Json::parse(R"([{"obj": "Pool/Fish/Fish1", "active": false},
                                                 {"obj": "Pool/Fish/Fish2", "active": true}])"));
        EXPECT_TRUE(trace.Errors().empty());
        EXPECT_EQ(pool->Pop("Fish"), a);
        pool->Return(a);
        pool->Return(b);
    }
}

// Returning a copy that is already available is accepted without an error, whether it was returned
// before or was not handed out at all.
TEST_F(ObjectPoolTest, ReturningAnAvailableCopyLeavesItAvailable) {
    pool->Init();
    GameObject* a = pool->Pop("Fish");
    test::TraceCapture trace;

    pool->Return(a, "Fish");
    pool->Return(a, "Fish");
    pool->Return(fish2);  // never handed out

    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(fish2->activeSelf());
    EXPECT_EQ(Nodes("Fish")[0].at("active"), false);
    EXPECT_EQ(Nodes("Fish")[1].at("active"), false);
    EXPECT_TRUE(trace.Errors().empty());
    EXPECT_EQ(pool->Pop("Fish"), fish1);
}

// A wrong key costs one error per call and nothing else. The copy stays active, and neither a list
// entry nor a clone is made for it.
TEST_F(ObjectPoolTest, UnknownKeyIsReportedAndChangesNothing) {
    pool->Init();
    GameObject* out = pool->Pop("Fish");
    const Json before = DumpComponent(pool);
    test::TraceCapture trace;

    EXPECT_EQ(pool->Pop("Shark"), nullptr);
    pool->Return(out, "Shark");
    pool->Return(out, "fish");  // keys are exact texts

    EXPECT_EQ(DumpComponent(pool), before);
    EXPECT_TRUE(out->activeSelf());
    EXPECT_EQ(fish->transform()->childCount(), 3);
    std::vector<std::string> errors = trace.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("\"Shark\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[2].find("\"fish\""), std::string::npos) << errors[2];
}

// Seven returns that must all be refused, with one error each in the order of the calls: index 0
// is the stranger and index 2 the Fish copy offered under Popup. A template is refused too, since
// it is not in the list of copies, and so is null.
TEST_F(ObjectPoolTest, ForeignObjectIsReportedAndChangesNothing) {
    pool->Init();
    GameObject* out = pool->Pop("Fish");
    GameObject* stranger = w.CreateObject("Stranger");
    const Json before = DumpComponent(pool);
    test::TraceCapture trace;

    pool->Return(stranger);
    pool->Return(stranger, "Fish");
    pool->Return(out, "Popup");  // a copy of another key
    pool->Return(fishTemplate, "Fish");
    pool->Return(fishTemplate);
    pool->Return(nullptr);
    pool->Return(nullptr, "Fish");

    EXPECT_EQ(DumpComponent(pool), before);
    EXPECT_TRUE(stranger->activeSelf());
    EXPECT_TRUE(out->activeSelf());
    std::vector<std::string> errors = trace.Errors();
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_NE(errors[0].find("Stranger"), std::string::npos) << errors[0];
    EXPECT_NE(errors[2].find("Pool/Fish/Fish1"), std::string::npos) << errors[2];
}

TEST_F(ObjectPoolTest, ReuseRestartsTheCopyButLeavesItInPlace) {
    pool->Init();
    GameObject* a = pool->Pop("Fish");
    PoolProbe& probe = Probe(a);
    // Taken after the pop, because the probe may have been enabled earlier, while it was being
    // built. What counts is the increase by one.
    const int enablesBefore = probe.enables;
    a->transform()->SetPosition({5, -3, 7});
    w.Frame(1.0 / 60);
    w.Frame(1.0 / 60);
    // The routine must be seen running first, or the standstill checked after the return would
    // mean nothing.
    ASSERT_GT(probe.ticks, 1);

    pool->Return(a);
    const int ticksAtReturn = probe.ticks;
    w.Frame(1.0 / 60);
    w.Frame(1.0 / 60);
    EXPECT_EQ(probe.ticks, ticksAtReturn) << "deactivation ends the copy's routines";
    EXPECT_GE(probe.disables, 1);

    EXPECT_EQ(pool->Pop("Fish"), a);
    EXPECT_EQ(probe.enables, enablesBefore + 1) << "every hand-out enables the copy again";
    EXPECT_NEAR(Distance(a->transform()->position(), Vector3(5, -3, 7)), 0, 1e-5)
        << "the pool neither moves nor resets what it hands out";
    w.Frame(1.0 / 60);
    EXPECT_GT(probe.ticks, ticksAtReturn);
}

TEST_F(ObjectPoolTest, ADestroyedCopyIsDroppedWithOneWarningAndThePoolGoesOn) {
    pool->Init();
    GameObject* doomed = pool->Pop("Fish");
    GameObject* kept = pool->Pop("Fish");
    ASSERT_EQ(doomed, fish1);
    w.Destroy(doomed);
    pool->Return(kept, "Fish");
    // Destroy takes effect during the frame, so from here on the list holds an entry whose object
    // is gone. The trace starts after this, to catch what the pool itself reports.
    w.Frame(1.0 / 60);
    test::TraceCapture trace;

    EXPECT_EQ(pool->Pop("Fish"), kept);
    // The destroyed copy is dropped and the other is out, so this pop has to clone. The list then
    // holds Fish2 and the clone.
    GameObject* grown = pool->Pop("Fish");
    pool->Return(grown);
    pool->Return(kept, "Fish");

    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, fishTemplate);
    const Json nodes = Nodes("Fish");
    ASSERT_EQ(nodes.size(), 2u) << "entries of copies that are gone leave the list: " << nodes.dump();
    EXPECT_EQ(nodes[0].at("obj"), "Pool/Fish/Fish2");
    EXPECT_EQ(nodes[1].at("obj"), grown->Path());
    EXPECT_EQ(trace.WarningsMentioning("\"Fish\" was destroyed"), 1) << "one warning for the one copy";
    EXPECT_TRUE(trace.Errors().empty());
    EXPECT_EQ(pool->Pop("Fish"), kept);
}

TEST_F(ObjectPoolTest, DestroyedCopiesAreDroppedWhicheverWayThePoolMeetsThem) {
    struct Case {
        const char* how;
        void (*meet)(MonoPull&, GameObject* other);
    };
    // Lambdas without captures convert to the plain function pointer in Case. Each takes the
    // surviving copy, which Pop ignores.
    const Case cases[] = {
        {"Pop", [](MonoPull& p, GameObject*) { p.Pop("Fish"); }},
        {"Return(obj, key)", [](MonoPull& p, GameObject* other) { p.Return(other, "Fish"); }},
        {"Return(obj)", [](MonoPull& p, GameObject* other) { p.Return(other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Every way gets a fresh world and pool, since destroying copies would spoil the setup for
        // the next one.
        World world;
        World::SetCurrent(&world);
        GameObject* root = world.CreateObject("Pool");
        auto* p = root->AddComponent<MonoPull>();
        GameObject* group = world.CreateObject("Fish", root->transform());
        world.CreateObject("T", group->transform())->SetActive(false);
        GameObject* a = world.CreateObject("A", group->transform());
        GameObject* b = world.CreateObject("B", group->transform());
        GameObject* d = world.CreateObject("D", group->transform());
        p->Init();
        p->Pop("Fish");
        p->Pop("Fish");
        p->Pop("Fish");
        // One destroyed copy stands before the survivor in the list and one after it. A search
        // that ended at the survivor would miss the second.
        world.Destroy(a);
        world.Destroy(d);
        world.Frame(1.0 / 60);
        test::TraceCapture trace;

        c.meet(*p, b);
        // The repeated call must not warn again: two copies are gone, so two warnings are the
        // total over both calls.
        c.meet(*p, b);

        EXPECT_EQ(trace.WarningsMentioning("was destroyed"), 2) << "one warning for each copy that is gone";
        const Json nodes = DumpComponent(p).at("hash").at("Fish");
        for (const Json& node : nodes)
            EXPECT_FALSE(node.at("obj").is_null()) << nodes.dump();
        // The local world is destroyed at the end of this pass, so the fixture's world becomes
        // current again first.
        World::SetCurrent(&w);
    }
}

TEST_F(ObjectPoolTest, InitAgainBuildsTheGroupsAnew) {
    pool->Init();
    pool->Pop("Fish");
    pool->Pop("Fish");
    GameObject* grown = pool->Pop("Fish");

    MonoPull::Instance = nullptr;
    // The lists are rebuilt from the children of each group. The clone is now an ordinary child
    // after the template, and all three entries count as available although they had been handed
    // out.
    pool->Init();

    EXPECT_EQ(MonoPull::Instance, pool);
    Json nodes = Nodes("Fish");
    ASSERT_EQ(nodes.size(), 3u) << "the grown copy is now one of the group's ready copies";
    EXPECT_EQ(nodes[2].at("obj"), grown->Path());
    for (const Json& node : nodes)
        EXPECT_FALSE(node.at("active").get<bool>());
}

TEST_F(ObjectPoolTest, RepeatedAndEmptyGroupsAreReportedAndSkipped) {
    // Comes after the first Fish in the scene, so this one is reported and skipped. The Empty
    // group has no child to serve as template and is the second error.
    GameObject* again = w.CreateObject("Fish", pool->transform());
    Member(again, "OtherTemplate");
    Member(again, "OtherCopy");
    w.CreateObject("Empty", pool->transform());
    test::TraceCapture trace;

    pool->Init();

    Json dump = DumpComponent(pool);
    EXPECT_EQ(dump.at("aux").at("Fish"), "Pool/Fish/FishTemplate") << "the first group of a name is kept";
    EXPECT_EQ(dump.at("hash").at("Fish").size(), 2u);
    EXPECT_FALSE(dump.at("hash").contains("Empty"));
    // Counted before the pop of Empty, because asking for an unknown key adds an error of its own.
    ASSERT_EQ(trace.Errors().size(), 2u);
    EXPECT_EQ(pool->Pop("Empty"), nullptr);
    EXPECT_EQ(pool->Pop("Popup")->transform()->parent(), popup->transform());
}

TEST_F(ObjectPoolTest, InstanceReadsNullOnceThePoolIsGone) {
    pool->Init();
    ASSERT_EQ(MonoPull::Instance, pool);

    w.Destroy(pool->gameObject());
    w.Frame(1.0 / 60);

    EXPECT_EQ(MonoPull::Instance, nullptr);
    // Access through Instance after the pool is destroyed raises an exception instead of following
    // a dead pointer.
    EXPECT_THROW(MonoPull::Instance->Pop("Fish"), NullReferenceError);
}

// Groups come from scene data like any object; a template may be a placed prefab.
TEST(ObjectPoolScene, TemplateFromAPlacedPrefab) {
    Time::Reset();
    World w;
    World::SetCurrent(&w);
    RegisterCoreTypes();
    RegisterGameTypes();
    Registry::Register<PoolProbe>("PoolProbe");
    // The asset roots are global, so they are saved here and put back at the end for the tests
    // that follow.
    const auto savedRoots = Assets::Roots();
    const auto dir = test::FreshDir("object_pool_scene");
    std::filesystem::create_directories(dir / "prefabs");
    // The temporary stream is closed at the end of the statement, so the prefab is complete on
    // disk before the scene is loaded.
    std::ofstream(dir / "prefabs" / "Shark.json")
        << R"({"root": {"name": "Shark", "components": [{"type": "PoolProbe"}]}})";
    Assets::SetRoots({dir});

    // The first placed prefab has no name of its own and takes Shark from the prefab, giving the
    // path Pool/Shark/Shark. As first child it is the template, and Shark1 is the one ready copy.
    const Json scene = Json::parse(R"({"objects": [
        {"name": "Pool", "components": [{"type": "MonoPull"}], "children": [
            {"name": "Shark", "transform": {"position": [0, -5, 0]}, "children": [
                {"prefab": "Shark", "active": false},
                {"prefab": "Shark", "name": "Shark1", "active": false}]}]}]})");
    std::string error;
    // Staging builds the objects and reports problems through error; they join the world with
    // CommitStaged, after which FindByPath can see them.
    auto staged = StageSceneJson(w, scene, "pool_scene.json", &error);
    ASSERT_NE(staged, nullptr) << error;
    CommitStaged(w, *staged);
    auto* pool = w.FindByPath("Pool", true)->GetComponent<MonoPull>();
    ASSERT_NE(pool, nullptr);

    pool->Init();
    GameObject* ready = pool->Pop("Shark");
    GameObject* made = pool->Pop("Shark");

    ASSERT_NE(ready, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ready->name, "Shark1");
    EXPECT_NE(made, w.FindByPath("Pool/Shark/Shark", true));
    EXPECT_EQ(made->transform()->parent()->gameObject()->name, "Shark");
    EXPECT_NE(made->GetComponent<PoolProbe>(), nullptr);
    EXPECT_TRUE(made->activeInHierarchy());
    EXPECT_FALSE(w.FindByPath("Pool/Shark/Shark", true)->activeSelf());
    // The prefab sets no position, so the clone sits at the origin of its group, which is at y -5.
    EXPECT_NEAR(made->transform()->position().y, -5, 1e-5);

    Assets::SetRoots(savedRoots);
    MonoPull::Instance = nullptr;
    World::SetCurrent(nullptr);
}

}  // namespace
}  // namespace bf
