/*
 * Drives the loader and the type registry from end to end: JSON is staged into objects, a commit
 * brings them into the world, and then fields, references and wake order are checked. The
 * DataFiles fixture registers the small types defined here and points the asset folders at a
 * scratch directory, so the tests write their own scenes and prefabs. Refused input goes through
 * Fail or FailFile, which check that the world gained no object and return the error text. Other
 * tests copy object trees, switch scenes, or call methods and send messages by name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/loader.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

// The numbers matter as well as the names: a method argument of 2 converts to Ally, while 7
// matches no entry and is refused.
enum class Kind { Food = 0, Enemy = 1, Ally = 2 };

// A plain record, not a component. It is reached only through a list field, which is how an error
// path such as Node.rewards[0].key comes about.
struct Reward {
    std::string key;
    int amount = 0;
    static void Bind(TypeBuilder<Reward>& t) {
        t.field("key", &Reward::key).field("amount", &Reward::amount);
    }
};

// The loader creates the components, so a test has no chance to hand them a recorder; they append
// to this global instead. SetUp empties it, and a test that wants only later wake-ups clears it
// again.
std::vector<std::string> g_awakes;

// Carries one field for each sort of value the tests feed the loader: numbers, an enum, a colour,
// records, references to a component, an object and a transform, a prefab template, a list of
// references and free-form JSON.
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
    std::vector<Ref<GameObject>> crew;
    Json params;
    // This counter and the text below it are left out of Bind, so only the methods Hit and Say
    // change them and a test can tell whether a call got through.
    int got = 0;
    std::string said;
    void Awake() override { g_awakes.push_back(gameObject()->name); }
    void Hit(int v) { got += v; }
    void Say(std::string s) { said = s; }
    // The strings given here are the vocabulary of the data: the keys a scene may use, the names
    // in error messages and the names CallMethod and SendMessage look up. A member that is not
    // listed is an unknown field to the loader.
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
            .field("crew", &Node::crew)
            .field("params", &Node::params)
            .method("Hit", &Node::Hit)
            .method("Say", &Node::Say);
    }
};

// Passes a message on to another object, then grows its own object by one more relay.
class Relay : public Behaviour {
public:
    Ref<GameObject> next;
    int passed = 0;
    // The count goes up before the send because the message can come back to this same component
    // while the send is still running. Depth falls by one per hop and ends the exchange at 0. The
    // new relay is added last, while the object may still be delivering this message or an outer
    // one.
    void Pass(int depth) {
        ++passed;
        if (next && depth > 0) next->SendMessage("Pass", Value(depth - 1));
        gameObject()->AddComponent<Relay>();
    }
    static void Bind(TypeBuilder<Relay>& t) { t.base<Behaviour>().method("Pass", &Relay::Pass); }
};

class DataFiles : public ::testing::Test {
protected:
    // The types are registered before a test stages data or adds a component. The old asset roots
    // are saved before they are replaced, because they are global and TearDown has to put them
    // back for later tests.
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        RegisterEnum<Kind>("Kind", {{"Food", Kind::Food}, {"Enemy", Kind::Enemy}, {"Ally", Kind::Ally}});
        Registry::Register<Reward>("Reward");
        Registry::Register<Node>("Node");
        Registry::Register<Relay>("Relay");
        dir = test::FreshDir("data");
        std::filesystem::create_directories(dir / "prefabs");
        saved = Assets::Roots();
        Assets::SetRoots({dir});
        g_awakes.clear();
    }
    void TearDown() override { Assets::SetRoots(saved); }
    // The temporary stream closes at the end of the statement, so the loader finds the whole text.
    // It creates no folders and reports no error, so the directory must exist beforehand.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // Loads the text as scenes/bad.json through the asset folders, as the game reads it.
    std::string FailFile(const std::string& text) {
        std::filesystem::create_directories(dir / "scenes");
        Write("scenes/bad.json", text);
        std::string error;
        auto before = w.objects().size();
        auto staged = StageScene(w, "bad", &error);
        // These are EXPECT checks because googletest's fatal ones can be used only in functions
        // returning void. The error is returned even if a check fails.
        EXPECT_EQ(staged, nullptr);
        EXPECT_EQ(w.objects().size(), before);
        return error;
    }
    // The text must be well-formed, since the parse happens here and not in the loader. The file
    // name is only a label for messages; no such file is needed.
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

// Several references point ahead to objects that appear later in the text, such as the player's to
// its own child and to the North object, so they can be resolved only once those objects exist.
// One names a prefab and gets a template instead of a scene object.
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

// Paths in a prefab count from its root: "Fin" is the child and the empty path is the root itself.
// They work for a placed instance under another name as well as for the template.
const char* kShark =
    R"({"root": {"name": "Shark", "components": [{"type": "Node", "buddy": "Fin", "speed": 4}],
  "children": [{"name": "Fin", "components": [{"type": "Node", "buddy": ""}]}]}})";

TEST_F(DataFiles, SceneLoadsWithReferencesEnumsRecordsAndPrefabOverrides) {
    // The scene places this prefab and also refers to it, so the file has to be there before
    // staging starts.
    Write("prefabs/Shark.json", kShark);
    std::string error;
    auto staged = StageSceneJson(w, Json::parse(kScene), "scenes/test.json", &error);
    ASSERT_TRUE(staged) << error;
    // Only objects with a Node leave a name in the list, so the World branch adds nothing. The
    // template made for the player's prefab reference would show up as a second Fin if it woke.
    CommitStaged(w, *staged);
    // Awake in file order, depth first; inactive objects wait.
    EXPECT_EQ(g_awakes, (std::vector<std::string>{"Player", "Eye", "Shark1", "Fin"}));

    Node* p = w.Find("Player")->GetComponent<Node>();
    Node* eye = w.Find("Player/Eye")->GetComponent<Node>();
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->kind, Kind::Enemy);
    // The last two digits of #FF000080 are the alpha: hexadecimal 80 is 128, giving 128/255 or
    // about 0.502.
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
    ASSERT_EQ(p->rewards.size(), 1u);
    EXPECT_EQ(p->rewards[0].key, "fish");
    EXPECT_EQ(p->buddy.get(), eye);
    EXPECT_EQ(eye->buddy.get(), p);
    // North is inactive, yet it is a valid target for a reference.
    EXPECT_EQ(p->target.get(), w.FindByPath("World/Willages/North", true));
    EXPECT_EQ(p->anchor.get(), eye->transform());
    EXPECT_EQ(p->gameObject()->tag, "Player");
    // A turn of 90 degrees about the y axis brings the forward direction onto +x.
    EXPECT_NEAR(p->transform()->forward().x, 1.0f, 1e-5);
    // Prefab-local paths stay inside the instance; overrides apply on top.
    GameObject* shark = w.Find("Shark1");
    ASSERT_TRUE(shark);
    Node* fin = shark->transform()->Find("Fin")->gameObject()->GetComponent<Node>();
    EXPECT_EQ(shark->GetComponent<Node>()->buddy.get(), fin);
    EXPECT_EQ(fin->buddy.get(), shark->GetComponent<Node>());  // "" is the prefab's root
    // The prefab states no speed for Fin, so without the override this would be the field's
    // default of 1.
    EXPECT_FLOAT_EQ(fin->speed, 9.0f);
    // A prefab reference points at a template that never wakes and is never found.
    ASSERT_TRUE(p->templ);
    EXPECT_FALSE(p->templ->activeInHierarchy());
    // The placed instance is called Shark1, so the template is the only object named Shark, and
    // the search must pass over it.
    EXPECT_EQ(w.Find("Shark"), nullptr);
}

// An override that gives a list of references more entries than the prefab's reads it anew; the
// prefab's own references, bound before, never land in the list it replaced (the sanitizers
// report that write).
TEST_F(DataFiles, AnOverrideMayLengthenAListOfReferencesThePrefabFills) {
    // The prefab fills the list with one entry and also binds a second reference to the same
    // child. The override replaces the list with four entries and must leave the other binding
    // alone.
    Write("prefabs/Boat.json",
          R"({"root": {"name": "Boat", "components": [{"type": "Node", "crew": ["Oar"], "buddy": "Oar"}],
  "children": [{"name": "Oar", "components": [{"type": "Node"}]}]}})");
    std::string error;
    // Two kinds of path meet in the override. The empty one selects the component's object inside
    // the placed prefab, while those in the fields are looked up from the top of the scene, so the
    // child is written Boat/Oar there and plain Oar in the prefab.
    auto staged = StageSceneJson(w, Json::parse(R"({"objects": [
  {"name": "Harbour"},
  {"prefab": "Boat", "overrides": [{"path": "", "type": "Node", "fields": {"crew": ["Boat/Oar", "Boat", "Harbour", "Pier"]}}]},
  {"name": "Pier"}]})"),
                                 "scenes/boats.json", &error);
    ASSERT_TRUE(staged) << error;
    CommitStaged(w, *staged);
    GameObject* boat = w.Find("Boat");
    ASSERT_TRUE(boat);
    Node* n = boat->GetComponent<Node>();
    ASSERT_EQ(n->crew.size(), 4u);
    EXPECT_EQ(n->crew[0].get(), w.Find("Boat/Oar")) << "an override's paths are the scene's";
    EXPECT_EQ(n->crew[1].get(), boat);
    EXPECT_EQ(n->crew[2].get(), w.Find("Harbour"));
    EXPECT_EQ(n->crew[3].get(), w.Find("Pier")) << "also to objects after the placement";
    EXPECT_EQ(n->buddy.get(), w.Find("Boat/Oar")->GetComponent<Node>()) << "what the override leaves stays bound";
}

TEST_F(DataFiles, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    Write("prefabs/Shark.json", kShark);
    auto staged = StageSceneJson(w, Json::parse(kScene), "scenes/test.json", nullptr);
    ASSERT_TRUE(staged);
    CommitStaged(w, *staged);
    Node* p = w.Find("Player")->GetComponent<Node>();
    // Forgets the names logged by the scene load, so the list below holds the copy's wake-ups
    // alone.
    g_awakes.clear();
    GameObject* copy = Instantiate(*p->gameObject());
    ASSERT_TRUE(copy);
    // Only the root of the copy gets the suffix; the child keeps its name, so a relative path such
    // as Eye still finds it.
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

    // The template is inactive, but a copy made from it comes out active, with its inner
    // references pointing into the copy.
    GameObject* fromTemplate = Instantiate(*p->templ);
    ASSERT_TRUE(fromTemplate);
    EXPECT_TRUE(fromTemplate->activeInHierarchy());
    Node* fin = fromTemplate->transform()->Find("Fin")->gameObject()->GetComponent<Node>();
    EXPECT_EQ(fromTemplate->GetComponent<Node>()->buddy.get(), fin);
}

TEST_F(DataFiles, MethodsAndMessagesByName) {
    GameObject* go = w.CreateObject("n");
    Node* n = go->AddComponent<Node>();
    // The result tells whether the method ran. A wrong argument type and an unknown name both give
    // false instead of raising an error.
    EXPECT_TRUE(CallMethod(n, "Hit", Value(3)));
    EXPECT_EQ(n->got, 3);
    EXPECT_FALSE(CallMethod(n, "Hit", Value("three")));
    EXPECT_FALSE(CallMethod(n, "Missing", {}));
    // SendMessage returns how many components received the message; 0 for a name nobody handles is
    // a normal result.
    EXPECT_EQ(go->SendMessage("Say", Value("hi")), 1);
    EXPECT_EQ(n->said, "hi");
    EXPECT_EQ(go->SendMessage("Nobody", {}), 0);
    Json dump = DumpComponent(n);
    // An enum is dumped by its registered name, not its number. The enabled entry is not among the
    // fields Node binds itself.
    EXPECT_EQ(dump["kind"], "Food");
    EXPECT_EQ(dump["enabled"], true);
}

// A receiver that sends on (to its own object too) and adds receivers: each send reaches exactly
// the components its object had when it began, however the sends nest.
TEST_F(DataFiles, NestedMessagesReachTheReceiversTheirObjectHadWhenSent) {
    GameObject* a = w.CreateObject("a");
    GameObject* b = w.CreateObject("b");
    Relay* ra = a->AddComponent<Relay>();
    Relay* rb = b->AddComponent<Relay>();
    Relay* rb2 = b->AddComponent<Relay>();
    ra->next = b;
    rb->next = a;
    rb2->next = a;

    // a(2) reaches ra alone; ra sends b(1), which reaches rb and rb2; each of them sends a(0).
    // The first of those finds a as it was (ra), the second finds the relay that the first added.
    EXPECT_EQ(a->SendMessage("Pass", Value(2)), 1);

    EXPECT_EQ(ra->passed, 3);
    EXPECT_EQ(rb->passed, 1);
    EXPECT_EQ(rb2->passed, 1);
    // Object a starts with one relay. The first a(0) adds one, making two; the second reaches both
    // and adds two, making four; when ra finally returns from its own send it adds the fifth. On b
    // each of the two relays ran once, so two became four.
    EXPECT_EQ(a->GetComponents<Relay>().size(), 5u);
    EXPECT_EQ(b->GetComponents<Relay>().size(), 4u);
    // Five relays receive this message and each adds another, but the five newcomers are not
    // counted.
    EXPECT_EQ(a->SendMessage("Pass", Value(0)), 5) << "the next send reaches the new ones";
}

TEST_F(DataFiles, RefusedFilesNameTheFileTheObjectAndTheField) {
    // The expected text is looked for anywhere in the message, so a row may leave out the file
    // name or stop before wording that is free to change.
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
        // Each scene breaks one rule. The path before the field names the nested object in full,
        // as A/B does for a fault in a child.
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
    // The Ref serves as a probe for the old scene's object: it turns false once that object is
    // destroyed, where a raw pointer would dangle.
    Ref<GameObject> a(w.Find("A"));
    // LoadScene only makes a request, and the next Frame carries it out. LoadSceneNow acts at once
    // and returns whether it worked.
    w.LoadScene("two");
    EXPECT_TRUE(a);  // only at the end of the frame
    w.Frame(1.0 / 60);
    EXPECT_FALSE(a);
    ASSERT_TRUE(w.Find("B"));
    // Keeper is in no scene file. The reference can still be bound because the object outlives the
    // old scene and is there when the new one is resolved.
    EXPECT_EQ(w.Find("B")->GetComponent<Node>()->target.get(), keeper);
    EXPECT_EQ(w.sceneName(), "two");
    // A bad file keeps the running scene.
    EXPECT_FALSE(w.LoadSceneNow("broken"));
    // B is still there after a file with an unknown type and after a file that does not exist, so
    // a failed load has not cleared the world first.
    EXPECT_TRUE(w.Find("B"));
    EXPECT_FALSE(w.LoadSceneNow("absent"));
    EXPECT_TRUE(w.Find("B"));
}

// Writes all the openings and then all the closings, with nothing between them: "[" and "]" at
// depth 3 give [[[]]].
std::string Nested(const std::string& open, const std::string& close, int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

// The scene is a function so that the very large texts are built only when their own test runs,
// not when the table is set up at program start. The map goes from prefab name to file text.
struct HostileFile {
    const char* name;
    std::function<std::string()> scene;
    std::map<std::string, std::string> prefabs;
    const char* mustSay;
};

// googletest prints the parameter of a failing test with this operator, so the output shows the
// row's name.
std::ostream& operator<<(std::ostream& o, const HostileFile& c) { return o << c.name; }

// TestWithParam brings a test base class of its own. As DataFiles already has one, only the
// parameter interface is added.
class HostileFiles : public DataFiles, public ::testing::WithParamInterface<HostileFile> {};

std::string Text(const char* s) { return s; }

// Files that loaded wrongly, hung or overflowed the stack: each is refused with one short line
// naming the file and the place, and creates nothing.
TEST_P(HostileFiles, AreRefusedWithOneShortLine) {
    const HostileFile& c = GetParam();
    // Prefab files come first, because the scene is loaded inside FailFile and looks them up
    // there.
    for (auto& [name, text] : c.prefabs)
        Write("prefabs/" + name + ".json", text);
    std::string error = FailFile(c.scene());
    EXPECT_NE(error.find(c.mustSay), std::string::npos) << "got: " << error.substr(0, 400) << "\nwanted: " << c.mustSay;
    // Some rows carry names of a megabyte or more, so a message that quoted its input in full
    // would fail here. The output of a failed check is cut to the same length.
    EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error.substr(0, 400);
    // Node lives in an unnamed namespace, so this text would appear if a message used the C++ type
    // name instead of the registered one. The next check does the same for the JSON library's own
    // exception text.
    EXPECT_EQ(error.find("(anonymous namespace)"), std::string::npos) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
}

const char* kPlacesP = R"({"objects": [{"prefab": "p"}]})";

// In the two-prefab row the scene places p, its reference opens template q, q opens p, and p asks
// for q again. The printed chain is q → p → q; the placement is not a link in it. The layer row
// uses 4294967296, which is 2 to the power 32 and would turn into the valid layer 0 if it were cut
// to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Loader, HostileFiles,
    ::testing::Values(
        HostileFile{"PrefabReferringToItself", [] { return Text(kPlacesP); },
                    {{"p", R"({"root": {"name": "P", "components": [{"type": "Node", "templ": {"prefab": "p"}}]}})"}},
                    "prefab \"p\" refers to itself (p → p)"},
        HostileFile{"PrefabsReferringToEachOther", [] { return Text(kPlacesP); },
                    {{"p", R"({"root": {"name": "P", "components": [{"type": "Node", "templ": {"prefab": "q"}}]}})"},
                     {"q", R"({"root": {"name": "Q", "components": [{"type": "Node", "templ": {"prefab": "p"}}]}})"}},
                    "prefab \"q\" refers to itself (q → p → q)"},
        HostileFile{"PrefabPlacingItself", [] { return Text(kPlacesP); },
                    {{"p", R"({"root": {"name": "P", "children": [{"name": "C", "children": [{"prefab": "p"}]}]}})"}},
                    "prefabs/p.json: P/C: prefab: prefab \"p\" places itself (p → p)"},
        HostileFile{"DeepSettings",
                    [] { return R"({"objects": [], "settings": {"fog": )" + Nested("[", "]", 100000) + "}}"; },
                    {},
                    "scenes/bad.json: not valid JSON: settings.fog[0][0]"},
        HostileFile{"DeepFreeFormField",
                    [] {
                        return R"({"objects": [{"name": "A", "components": [{"type": "Node", "params": )" +
                               Nested("{\"a\": ", "}", 100000).replace(0, 0, "") + "0" + "}]}]}";
                    },
                    {},
                    "nests deeper than 128 levels"},
        HostileFile{"LayerBeyond32Bits", [] { return Text(R"({"objects": [{"name": "A", "layer": 4294967296}]})"); },
                    {},
                    "scenes/bad.json: A: layer: layer numbers are 0 to 31, not 4294967296"},
        HostileFile{"HugeIntoA32BitField",
                    [] {
                        // This is the largest signed 64-bit number. It survives parsing as an
                        // integer, so the refusal has to come from the range of the int field.
                        return Text(R"({"objects": [{"name": "A", "components": [{"type": "Node",
                                    "rewards": [{"key": "k", "amount": 9223372036854775807}]}]}]})");
                    },
                    {},
                    "A: Node.rewards[0].amount: expected a whole number from -2147483648 to 2147483647"},
        HostileFile{"FloatIntoAWholeNumber",
                    [] {
                        // The value is whole in the mathematical sense but is written as a
                        // floating-point number far beyond any integer type.
                        return Text(R"({"objects": [{"name": "A", "components": [{"type": "Node",
                                    "rewards": [{"key": "k", "amount": 1e300}]}]}]})");
                    },
                    {},
                    "A: Node.rewards[0].amount: expected a whole number"},
        HostileFile{"WholeNumberBeyond64Bits",
                    [] {
                        // The JSON library turns an integer too long for 64 bits into a
                        // floating-point number, so this meets the same refusal as the row before.
                        return Text(R"({"objects": [{"name": "A", "components": [{"type": "Node",
                                    "rewards": [{"key": "k", "amount": 99999999999999999999999}]}]}]})");
                    },
                    {},
                    "A: Node.rewards[0].amount: expected a whole number"},
        HostileFile{"ReferenceToAComponentOfAnotherType",
                    [] {
                        // Component numbers include the Transform, which has number 0 even though
                        // the file lists only a Node.
                        return Text(R"({"objects": [{"name": "S", "components": [{"type": "Node"}]},
                                    {"name": "A", "components": [{"type": "Node", "buddy": {"path": "S", "component": 0}}]}]})");
                    },
                    {},
                    "A: Node.buddy: the component there is a Transform, not a Node"},
        HostileFile{"ReferenceToAComponentThatIsNotThere",
                    [] {
                        // The path is good and only the number is out of range, so the message
                        // names the object that was found.
                        return Text(R"({"objects": [{"name": "S"},
                                    {"name": "A", "components": [{"type": "Node", "buddy": {"path": "S", "component": 7}}]}]})");
                    },
                    {},
                    "A: Node.buddy: S has no component number 7"},
        HostileFile{"ReferenceWithAnUnknownKey",
                    [] {
                        // The path would resolve by itself. The misspelt key alone causes the
                        // refusal, so such a slip is not silently ignored.
                        return Text(R"({"objects": [{"name": "S"},
                                    {"name": "A", "components": [{"type": "Node", "target": {"path": "S", "typ": "Node"}}]}]})");
                    },
                    {},
                    "A: Node.target: \"typ\" is not a key of a reference"},
        HostileFile{"MissingComponentNamedByItsRegisteredName",
                    [] {
                        // A plain path to a component field means the component of the field's
                        // type on that object. S exists but has none, and the message calls the
                        // type by its registered name.
                        return Text(R"({"objects": [{"name": "S"}, {"name": "A", "components": [{"type": "Node", "buddy": "S"}]}]})");
                    },
                    {},
                    "A: Node.buddy: S has no Node"},
        HostileFile{"PositionBeyondAFloat",
                    [] { return Text(R"({"objects": [{"name": "A", "transform": {"position": [1e39, 0, 0]}}]})"); },
                    {},
                    "A: transform.position: 1e+39 is too large for a 32-bit number"},
        HostileFile{"DuplicateKey", [] { return Text(R"({"objects": [{"name": "A", "name": "B"}]})"); }, {},
                    "scenes/bad.json: not valid JSON: objects[0].name: the key \"name\" is given twice"},
        HostileFile{"ComponentAsAType",
                    [] { return Text(R"({"objects": [{"name": "A", "components": [{"type": "Component"}]}]})"); }, {},
                    "A: components[0].type: \"Component\" is only a base of component types"},
        HostileFile{"BehaviourAsAType",
                    [] { return Text(R"({"objects": [{"name": "A", "components": [{"type": "Behaviour"}]}]})"); }, {},
                    "A: components[0].type: \"Behaviour\" is only a base of component types"},
        HostileFile{"HugeUnknownTypeName",
                    [] {
                        // The type name is 16777216 characters long. Only its beginning is
                        // expected back, which leaves the message free to shorten it.
                        return R"({"objects": [{"name": "A", "components": [{"type": ")" + std::string(16 << 20, 'x') +
                               R"("}]}]})";
                    },
                    {},
                    "A: components[0].type: unknown type \"xxxxxxxx"},
        HostileFile{"HugeObjectName",
                    [] { return R"({"objects": [{"name": ")" + std::string(1 << 20, 'n') + R"(", "colour": 1}]})"; },
                    {},
                    "scenes/bad.json: nnnn"},
        HostileFile{"TextAfterANulByte",
                    [] { return std::string(R"({"objects": []})") + '\0' + R"(garbage)"; }, {},
                    "scenes/bad.json: not valid JSON: line 1: a NUL byte"}),
    [](const ::testing::TestParamInfo<HostileFile>& i) { return std::string(i.param.name); });

TEST_F(DataFiles, InMemoryDataNestedTooDeepIsRefusedBeforeItIsCopied) {
    Json deep = 0;
    // Builds the value from the inside out, moving the previous level into a new one-element array
    // each time, so no level is copied while the depth grows.
    for (int i = 0; i < 100000; ++i)
        deep = Json::array({std::move(deep)});
    std::string error;
    Json scene = {{"objects", Json::array()}, {"settings", std::move(deep)}};
    // No file is read here, so the depth limit has to hold for data passed in directly too.
    // Copying 100000 levels recursively could exhaust the stack.
    EXPECT_EQ(StageSceneJson(w, scene, "scenes/deep.json", &error), nullptr);
    EXPECT_EQ(error, "scenes/deep.json: nests deeper than 128 levels");
}

TEST_F(DataFiles, NestingUpToTheLimitStillLoads) {
    // The scene object and "params" take 5 levels; the value itself the rest.
    const std::string params = Nested("[", "]", kMaxJsonDepth - 5);
    std::filesystem::create_directories(dir / "scenes");
    Write("scenes/ok.json", R"({"objects": [{"name": "A", "components": [{"type": "Node", "params": )" + params + "}]}]}");
    std::string error;
    auto staged = StageScene(w, "ok", &error);
    ASSERT_TRUE(staged) << error;
    // One more pair of brackets makes 129 levels, the smallest depth that is refused. The same
    // file is overwritten, so the second load has to read it again.
    Write("scenes/ok.json", R"({"objects": [{"name": "A", "components": [{"type": "Node", "params": [)" + params + "]}]}]}");
    EXPECT_FALSE(StageScene(w, "ok", &error));
    EXPECT_NE(error.find("nests deeper than 128 levels"), std::string::npos) << error;
}

TEST_F(DataFiles, MethodArgumentsOutsideTheParameterAreRefused) {
    GameObject* go = w.CreateObject("n");
    Node* n = go->AddComponent<Node>();
    struct Case {
        const char* what;
        Value arg;
        bool takes;
    } cases[] = {
        {"a whole float", Value(3.0f), true},
        {"a fraction", Value(2.5f), false},
        {"a float beyond int", Value(1e10f), false},
        {"infinity", Value(std::numeric_limits<float>::infinity()), false},
        {"NaN", Value(std::numeric_limits<float>::quiet_NaN()), false},
    };
    // The counter is cleared before each call. If it is still 0 after a refusal, the method was
    // never entered with a converted or cut-off value; 3.0 is accepted and arrives as 3.
    for (const Case& c : cases) {
        n->got = 0;
        EXPECT_EQ(CallMethod(n, "Hit", c.arg), c.takes) << c.what;
        EXPECT_EQ(n->got, c.takes ? 3 : 0) << c.what;
    }
    // The narrow type shows that the target's own range counts: 300 does not fit between -128 and
    // 127, while -128 itself is accepted.
    int8_t small = 0;
    EXPECT_FALSE(detail::ConvertArg(Value(300), small));
    EXPECT_TRUE(detail::ConvertArg(Value(-128), small));
    EXPECT_EQ(small, -128);
    Kind k = Kind::Food;
    EXPECT_FALSE(detail::ConvertArg(Value(7), k)) << "not a value of the registered Kind";
    EXPECT_TRUE(detail::ConvertArg(Value(2), k));
    EXPECT_EQ(k, Kind::Ally);
    // A float could hold infinity, but the conversion refuses it here as well.
    float f = 0;
    EXPECT_FALSE(detail::ConvertArg(Value(std::numeric_limits<float>::infinity()), f));
}

}  // namespace
}  // namespace bf
