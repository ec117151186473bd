#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

enum class Kind { Food = 0, Enemy = 1, Ally = 2 };

struct Reward {
    std::string key;
    int amount = 0;
    static void Bind(TypeBuilder<Reward>& t) {
        t.field("key", &Reward::key).field("amount", &Reward::amount);
    }
};

std::vector<std::string> g_awakes;

class Node : public Behaviour {
public:
    float speed = 1;
    Kind kind = Kind::Food;
    Color tint;
    std::vector<Reward> rewards;
    Ref<Node> buddy;
    Ref<GameObject> target;
    Ref<Transform> anchor;
    Ref<GameObject> templ;
    int got = 0;
    std::string said;
    void Awake() override { g_awakes.push_back(gameObject()->name); }
    void Hit(int v) { got += v; }
    void Say(std::string s) { said = s; }
    static void Bind(TypeBuilder<Node>& t) {
        t.base<Behaviour>()
            .field("speed", &Node::speed)
            .field("kind", &Node::kind)
            .field("tint", &Node::tint)
            .field("rewards", &Node::rewards)
            .field("buddy", &Node::buddy)
            .field("target", &Node::target)
            .field("anchor", &Node::anchor)
            .field("templ", &Node::templ)
            .method("Hit", &Node::Hit)
            .method("Say", &Node::Say);
    }
};

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        RegisterEnum<Kind>("Kind", {{"Food", Kind::Food}, {"Enemy", Kind::Enemy}, {"Ally", Kind::Ally}});
        Registry::Register<Reward>("Reward");
        Registry::Register<Node>("Node");
        dir = test::FreshDir("data");
        std::filesystem::create_directories(dir / "prefabs");
        saved = Assets::Roots();
        Assets::SetRoots({dir});
        g_awakes.clear();
    }
    void TearDown() override { Assets::SetRoots(saved); }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    std::string Fail(const std::string& sceneJson) {
        std::string error;
        auto before = w.objects().size();
        auto staged = StageSceneJson(w, Json::parse(sceneJson), "scenes/bad.json", &error);
        EXPECT_EQ(staged, nullptr);
        EXPECT_EQ(w.objects().size(), before);  // nothing half-created
        return error;
    }
    World w;
    std::filesystem::path dir;
    std::vector<std::filesystem::path> saved;
};

const char* kScene = R"({"objects": [
  {"name": "Player", "tag": "Player", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
   "components": [{"type": "Node", "speed": 2.5, "kind": "Enemy", "tint": "#FF000080",
                   "rewards": [{"key": "fish", "amount": 3}], "buddy": "Player/Eye",
                   "target": "World/Willages/North", "anchor": "Player/Eye", "templ": {"prefab": "Shark"}}],
   "children": [{"name": "Eye", "components": [{"type": "Node", "buddy": "Player"}]}]},
  {"name": "World", "children": [{"name": "Willages", "children": [{"name": "North", "active": false}]}]},
  {"prefab": "Shark", "name": "Shark1", "transform": {"position": [0, -5, 0]},
   "overrides": [{"path": "Fin", "type": "Node", "fields": {"speed": 9}}]}
]})";

const char* kShark =
    R"({"root": {"name": "Shark", "components": [{"type": "Node", "buddy": "Fin", "speed": 4}],
  "children": [{"name": "Fin", "components": [{"type": "Node", "buddy": ""}]}]}})";

TEST_F(DataFiles, SceneLoadsWithReferencesEnumsRecordsAndPrefabOverrides) {
    Write("prefabs/Shark.json", kShark);
    std::string error;
    auto staged = StageSceneJson(w, Json::parse(kScene), "scenes/test.json", &error);
    ASSERT_TRUE(staged) << error;
    CommitStaged(w, *staged);
    // Awake in file order, depth first; inactive objects wait.
    EXPECT_EQ(g_awakes, (std::vector<std::string>{"Player", "Eye", "Shark1", "Fin"}));

    Node* p = w.Find("Player")->GetComponent<Node>();
    Node* eye = w.Find("Player/Eye")->GetComponent<Node>();
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->kind, Kind::Enemy);
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
    ASSERT_EQ(p->rewards.size(), 1u);
    EXPECT_EQ(p->rewards[0].key, "fish");
    EXPECT_EQ(p->buddy.get(), eye);
    EXPECT_EQ(eye->buddy.get(), p);
    EXPECT_EQ(p->target.get(), w.FindByPath("World/Willages/North", true));
    EXPECT_EQ(p->anchor.get(), eye->transform());
    EXPECT_EQ(p->gameObject()->tag, "Player");
    EXPECT_NEAR(p->transform()->forward().x, 1.0f, 1e-5);
    // Prefab-local paths stay inside the instance; overrides apply on top.
    GameObject* shark = w.Find("Shark1");
    ASSERT_TRUE(shark);
    Node* fin = shark->transform()->Find("Fin")->gameObject()->GetComponent<Node>();
    EXPECT_EQ(shark->GetComponent<Node>()->buddy.get(), fin);
    EXPECT_EQ(fin->buddy.get(), shark->GetComponent<Node>());  // "" is the prefab's root
    EXPECT_FLOAT_EQ(fin->speed, 9.0f);
    // A prefab reference points at a template that never wakes and is never found.
    ASSERT_TRUE(p->templ);
    EXPECT_FALSE(p->templ->activeInHierarchy());
    EXPECT_EQ(w.Find("Shark"), nullptr);
}

TEST_F(DataFiles, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    Write("prefabs/Shark.json", kShark);
    auto staged = StageSceneJson(w, Json::parse(kScene), "scenes/test.json", nullptr);
    ASSERT_TRUE(staged);
    CommitStaged(w, *staged);
    Node* p = w.Find("Player")->GetComponent<Node>();
    g_awakes.clear();
    GameObject* copy = Instantiate(*p->gameObject());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Player(Clone)");
    EXPECT_EQ(g_awakes, (std::vector<std::string>{"Player(Clone)", "Eye"}));
    Node* cp = copy->GetComponent<Node>();
    Node* ceye = copy->transform()->Find("Eye")->gameObject()->GetComponent<Node>();
    EXPECT_EQ(cp->buddy.get(), ceye);  // inside: remapped to the copy
    EXPECT_EQ(ceye->buddy.get(), cp);
    EXPECT_EQ(cp->anchor.get(), ceye->transform());
    EXPECT_EQ(cp->target.get(), p->target.get());  // outside: kept
    EXPECT_EQ(cp->templ.get(), p->templ.get());
    EXPECT_EQ(cp->rewards[0].amount, 3);
    EXPECT_EQ(cp->kind, Kind::Enemy);
    EXPECT_NEAR(Distance(copy->transform()->position(), {1, 2, 3}), 0.0f, 1e-5);

    GameObject* fromTemplate = Instantiate(*p->templ);
    ASSERT_TRUE(fromTemplate);
    EXPECT_TRUE(fromTemplate->activeInHierarchy());
    Node* fin = fromTemplate->transform()->Find("Fin")->gameObject()->GetComponent<Node>();
    EXPECT_EQ(fromTemplate->GetComponent<Node>()->buddy.get(), fin);
}

TEST_F(DataFiles, MethodsAndMessagesByName) {
    GameObject* go = w.CreateObject("n");
    Node* n = go->AddComponent<Node>();
    EXPECT_TRUE(CallMethod(n, "Hit", Value(3)));
    EXPECT_EQ(n->got, 3);
    EXPECT_FALSE(CallMethod(n, "Hit", Value("three")));
    EXPECT_FALSE(CallMethod(n, "Missing", {}));
    EXPECT_EQ(go->SendMessage("Say", Value("hi")), 1);
    EXPECT_EQ(n->said, "hi");
    EXPECT_EQ(go->SendMessage("Nobody", {}), 0);
    Json dump = DumpComponent(n);
    EXPECT_EQ(dump["kind"], "Food");
    EXPECT_EQ(dump["enabled"], true);
}

TEST_F(DataFiles, RefusedFilesNameTheFileTheObjectAndTheField) {
    struct Case {
        const char* scene;
        const char* mustSay;
    };
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "scenes/bad.json: A: components[0].type: unknown type"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Node", "sped": 1}]}]})",
         "scenes/bad.json: A: Node.sped: unknown field"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Node", "speed": "fast"}]}]}]})",
         "scenes/bad.json: A/B: Node.speed: expected a number"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Node", "buddy": "A/Ghost"}]}]})",
         "scenes/bad.json: A: Node.buddy: reference"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Node", "kind": "Boss"}]}]})",
         "A: Node.kind: \"Boss\" is not a value of Kind"},
        {R"({"objects": [{"name": "A", "tag": "NoSuchTag"}]})", "A: tag:"},
        {R"({"objects": [{"name": "A", "layer": "NoSuchLayer"}]})", "A: layer:"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Node", "rewards": [{"key": 5}]}]}]})",
         "A: Node.rewards[0].key: expected a text"},
        {R"({"objects": [{"prefab": "Missing"}]})", "prefabs/Missing.json: file not found"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", "A: colour: unknown key"},
    };
    for (const Case& c : cases) {
        std::string error = Fail(c.scene);
        EXPECT_NE(error.find(c.mustSay), std::string::npos) << "got: " << error << "\nwanted: " << c.mustSay;
    }
}

TEST_F(DataFiles, SceneLoadReplacesTheSceneButKeepsPersistentObjects) {
    std::filesystem::create_directories(dir / "scenes");
    Write("scenes/one.json", R"({"objects": [{"name": "A", "components": [{"type": "Node"}]}]})");
    Write("scenes/two.json",
          R"({"objects": [{"name": "B", "components": [{"type": "Node", "target": "Keeper"}]}]})");
    Write("scenes/broken.json", R"({"objects": [{"name": "C", "components": [{"type": "Nope"}]}]})");
    ASSERT_TRUE(w.LoadSceneNow("one"));
    GameObject* keeper = w.CreateObject("Keeper");
    w.DontDestroyOnLoad(keeper);
    Ref<GameObject> a(w.Find("A"));
    w.LoadScene("two");
    EXPECT_TRUE(a);  // only at the end of the frame
    w.Frame(1.0 / 60);
    EXPECT_FALSE(a);
    ASSERT_TRUE(w.Find("B"));
    EXPECT_EQ(w.Find("B")->GetComponent<Node>()->target.get(), keeper);
    EXPECT_EQ(w.sceneName(), "two");
    // A bad file keeps the running scene.
    EXPECT_FALSE(w.LoadSceneNow("broken"));
    EXPECT_TRUE(w.Find("B"));
    EXPECT_FALSE(w.LoadSceneNow("absent"));
    EXPECT_TRUE(w.Find("B"));
}

}  // namespace
}  // namespace bf
