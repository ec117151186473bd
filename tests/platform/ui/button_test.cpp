// Button clicks configured in scene data, listeners added and removed by code, refused data.
#include <gtest/gtest.h>

#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "tests/platform/ui/ui_fixture.h"

namespace bf {
namespace {

// Keeps every call as text in one list, so a test can compare the order of calls across different
// methods as well as their arguments. The names given in Bind are the ones the scene data uses
// under "method".
class Counter : public Behaviour {
public:
    std::vector<std::string> calls;
    void Add(int v) { calls.push_back("Add " + std::to_string(v)); }
    void Say(std::string s) { calls.push_back("Say " + s); }
    void Ping() { calls.push_back("Ping"); }
    static void Bind(TypeBuilder<Counter>& t) {
        t.base<Behaviour>()
            .method("Add", &Counter::Add)
            .method("Say", &Counter::Say)
            .method("Ping", &Counter::Ping);
    }
};

// A square of 100 by 100 at the lower left corner of its parent, so a tap at (50, 50) lands in its
// middle. It is a fragment without braces, to be spliced into the JSON of a RectTransform.
const char* kCorner = R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [100, 100])";

// A scene with a Counter on "Logic", a bare "Panel" and a canvas "Hud" that holds the button
// "Jump". `buttonCalls` is the whole onClick array. Both indexes below are positions in the
// literals: components[2] is the Button and objects[2] is the Hud, so a new entry placed before
// either one shifts them.
Json Hud(const Json& buttonCalls) {
    Json button = Json::parse(std::string(R"({"name": "Jump", "components": [{"type": "RectTransform", )") +
                              kCorner + R"(}, {"type": "Image"}, {"type": "Button"}]})");
    button["components"][2]["onClick"] = buttonCalls;
    Json scene = Json::parse(R"({"objects": [
        {"name": "Logic", "components": [{"type": "UiTestCounter"}]},
        {"name": "Panel"},
        {"name": "Hud", "components": [{"type": "RectTransform"}, {"type": "Canvas"}]}]})");
    scene["objects"][2]["children"] = Json::array({button});
    return scene;
}

class ButtonData : public test::UiFixture {
protected:
    // The type has to be registered before a scene names it, or the load is refused as an unknown
    // component type.
    void SetUp() override {
        UiFixture::SetUp();
        Registry::Register<Counter>("UiTestCounter");
    }
    // Loads a scene; the error when it is refused.
    std::string Load(const Json& scene) {
        std::string error;
        // Loading takes two steps: staging checks the data and may refuse it, and the commit runs
        // just for a scene that passed. A good scene leaves `error` empty, which is why the tests
        // compare the result with "".
        auto staged = StageSceneJson(w, scene, "scenes/hud.json", &error);
        if (staged) CommitStaged(w, *staged);
        return error;
    }
};

// The data calls cover a whole number, a string and a boolean argument. SetActive leaves no entry
// in the counter's list, so its effect is checked on the panel itself.
TEST_F(ButtonData, AClickRunsTheDataCallsInOrderThenTheListeners) {
    ASSERT_EQ(Load(Hud(Json::parse(R"([
        {"target": "Logic", "component": "UiTestCounter", "method": "Add", "arg": 3},
        {"target": "Logic", "component": "UiTestCounter", "method": "Say", "arg": "hi"},
        {"target": "Panel", "component": "GameObject", "method": "SetActive", "arg": false}])"))),
              "");
    auto* counter = w.Find("Logic")->GetComponent<Counter>();
    auto* button = w.Find("Hud/Jump")->GetComponent<Button>();
    GameObject* panel = w.Find("Panel");
    // There are two ways to take a listener off again: a lambda by the id that Add returned, a
    // method by the same object and method pointer it was added with. Both are used below.
    auto id = button->onClick.Add([counter] { counter->calls.push_back("listener"); });
    button->onClick.Add(counter, &Counter::Ping);

    Frame();
    Tap({50, 50});
    EXPECT_EQ(counter->calls, (std::vector<std::string>{"Add 3", "Say hi", "listener", "Ping"}));
    EXPECT_FALSE(panel->activeSelf());

    // The list is emptied so that the second tap stands alone. Taking off both listeners must
    // leave the calls from the scene data in place.
    counter->calls.clear();
    button->onClick.Remove(id);
    button->onClick.Remove(counter, &Counter::Ping);
    Tap({50, 50});
    EXPECT_EQ(counter->calls, (std::vector<std::string>{"Add 3", "Say hi"}));
}

// One onClick entry as JSON, and a part of the error it must produce.
struct RefusedCase {
    const char* call;
    const char* message;
};

// An error must say what is wrong and also where: the path of the button and the index of the
// call, here 0 because each case holds a single call.
TEST_F(ButtonData, CallsThatCannotWorkAreRefusedWhenTheSceneLoads) {
    const RefusedCase cases[] = {
        {R"({"target": "Logic", "component": "UiTestCounter", "method": "Jmp"})", "has no method \"Jmp\""},
        {R"({"target": "Logic", "component": "UiTestCounter", "method": "Add", "arg": "three"})",
         "takes a whole number"},
        {R"({"target": "Logic", "component": "UiTestCounter", "method": "Ping", "arg": 1})",
         "takes no argument"},
        {R"({"target": "Logic", "component": "Nope", "method": "Ping"})", "unknown component type \"Nope\""},
        {R"({"target": "Lost", "component": "UiTestCounter", "method": "Ping"})",
         "\"Lost\" points at nothing"},
        {R"({"component": "UiTestCounter", "method": "Ping"})", "needs a \"target\""},
        {R"({"target": "Panel", "component": "GameObject", "method": "SetActive", "arg": "yes"})",
         "SetActive takes true or false"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.call);
        // Logic, Panel and Hud are valid in themselves, so an unchanged count shows that one bad
        // call keeps the whole scene out and not just its button.
        size_t before = w.objects().size();
        std::string error = Load(Hud(Json::array({Json::parse(c.call)})));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("Hud/Jump"), std::string::npos) << error;
        EXPECT_NE(error.find("onClick[0]"), std::string::npos) << error;
        EXPECT_EQ(w.objects().size(), before);
    }
}

// The call's target is written as a path from the scene root, yet it lies inside Row, the part
// that gets copied. In the copy it has to mean the copy's own Score.
TEST_F(ButtonData, ACopiedButtonCallsTheCopyOfItsTarget) {
    Json scene = Json::parse(std::string(R"({"objects": [{"name": "Hud",
        "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
        "children": [{"name": "Row", "components": [{"type": "RectTransform", )") +
                             kCorner + R"(}], "children": [
            {"name": "Score", "components": [{"type": "UiTestCounter"}]},
            {"name": "Plus", "components": [{"type": "RectTransform", )" +
                             kCorner + R"(}, {"type": "Image"}, {"type": "Button", "onClick": [
                {"target": "Hud/Row/Score", "component": "UiTestCounter", "method": "Add", "arg": 1}]}]}]}]}]})");
    ASSERT_EQ(Load(scene), "");
    GameObject* row = w.Find("Hud/Row");
    // The copy goes under the same parent with the same rectangle, so both Plus buttons lie at the
    // tapped point.
    GameObject* copy = Instantiate(*row, row->transform()->parent());
    ASSERT_NE(copy, nullptr);
    Frame();

    Tap({50, 50});  // the copy is the later sibling, so it is on top
    // Score is looked up from each row's own transform, so the check does not depend on the name
    // the copy was given.
    EXPECT_EQ(copy->transform()->Find("Score")->gameObject()->GetComponent<Counter>()->calls,
              std::vector<std::string>{"Add 1"});
    EXPECT_TRUE(row->transform()->Find("Score")->gameObject()->GetComponent<Counter>()->calls.empty());
}

}  // namespace
}  // namespace bf

namespace bf {
namespace {

// Reads a value that its own Awake sets, as the saved progress is loaded by a component created
// with the scene.
class Loaded : public Behaviour {
public:
    // Stays 0 until Awake, so a Read that ran too early would show up as a 0 in `seen`.
    int value = 0;
    std::vector<int> seen;
    void Awake() override { value = 7; }
    void Read() { seen.push_back(value); }
    static void Bind(TypeBuilder<Loaded>& t) { t.base<Behaviour>().method("Read", &Loaded::Read); }
};

class StartEventData : public ButtonData {
protected:
    void SetUp() override {
        ButtonData::SetUp();
        Registry::Register<Loaded>("UiTestLoaded");
    }
};

// The start calls come first in the file and still see what an object later in the file set up
// as it was created; they run once, not again on later frames or when the object comes back.
TEST_F(StartEventData, RunsItsCallsOnceAfterEveryObjectOfTheSceneWasCreated) {
    // Starter is listed first on purpose: calls run while it was being created would come before
    // Logic's Awake.
    ASSERT_EQ(Load(Json::parse(R"({"objects": [
        {"name": "Starter", "components": [{"type": "StartEvent", "onStart": [
            {"target": "Logic", "component": "UiTestLoaded", "method": "Read"},
            {"target": "Panel", "component": "GameObject", "method": "SetActive", "arg": false}]}]},
        {"name": "Logic", "components": [{"type": "UiTestLoaded"}]},
        {"name": "Panel"}]})")),
              "");
    auto* logic = w.Find("Logic")->GetComponent<Loaded>();
    EXPECT_TRUE(logic->seen.empty()) << "nothing runs before the first frame";
    Frame();
    // A single 7 proves two things: a call made too early would have recorded 0, and a second run
    // would have given 7 twice.
    EXPECT_EQ(logic->seen, std::vector<int>{7});
    // Panel has been switched off by now, so this lookup must be able to return an inactive
    // object.
    EXPECT_FALSE(w.FindByPath("Panel", true)->activeSelf());
    Frame();
    GameObject* starter = w.Find("Starter");
    // The object goes off and on again between two frames; the list checked at the end covers this
    // as well as the plain extra frame before it.
    starter->SetActive(false);
    starter->SetActive(true);
    Frame();
    EXPECT_EQ(logic->seen, std::vector<int>{7});
}

}  // namespace
}  // namespace bf
