/*
 * Feeds the animator controller reader one mistake at a time and checks that it returns null with
 * a message placing the mistake by file and key path. Broken patches mistakes into one valid text,
 * and AnimatorController::FromJson judges the result in memory. The later tests go through Load
 * and StageSceneJson, which take controllers by name. A staged scene reaches the world through
 * CommitStaged, so a refused one must leave no object behind. The last test follows two Animators
 * that share one parsed controller yet play separately.
 */
#include <gtest/gtest.h>

#include "platform/core/loader.h"
#include "tests/platform/animation/animation_test_support.h"

namespace bf::test {
namespace {

// A valid controller with one thing broken in each case.
Json Broken(const std::string& statePatch, const std::string& rootPatch = "") {
    // statePatch lands inside the Idle object, after its length, and rootPatch inside the root
    // object, after the states array. Each must therefore start with a comma and hold whole
    // key-value pairs: the patch for "lenght" gives {"name": "Idle", "length": 1, "lenght": 2}.
    // Without patches the text stays valid.
    const std::string text =
        R"({"parameters": [{"name": "LOW", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
        "states": [{"name": "Idle", "length": 1)" +
        statePatch + R"(}, {"name": "Warn", "length": 0.5}])" + rootPatch + "}";
    return Json::parse(text);
}

// Paths count from zero and point at the later of two clashing parts: a repeated name is reported
// at states[1].name, and curve times that fail to increase at curve[1].
TEST_F(AnimationTest, BrokenControllersAreRefusedNamingTheFileAndTheKey) {
    // Several number cases lie outside what the target type holds. 1e39 is above the largest
    // float, about 3.4e38; 4294967296 is 2 to the 32nd and would wrap to 0 in a 32-bit int; the
    // long row of nines does not fit 64 bits either. The range must be checked before the value is
    // narrowed.
    struct Case {
        Json json;
        const char* key;   // where the message points
        const char* what;  // and what it says
    } cases[] = {
        {Broken(R"(, "lenght": 2)"), "states[0].lenght", "unknown key"},
        {Broken(
             R"(, "transitions": [{"to": "Wran", "conditions": [{"parameter": "LOW", "mode": "equals", "value": true}]}])"),
         "states[0].transitions[0].to", "no state named \"Wran\""},
        {Broken(
             R"(, "transitions": [{"to": "Warn", "conditions": [{"parameter": "LOW", "mode": "greater", "value": 1}]}])"),
         "states[0].transitions[0].conditions[0].mode", "does not apply to the bool parameter"},
        {Broken(
             R"(, "transitions": [{"to": "Warn", "conditions": [{"parameter": "LOW", "mode": "equals", "value": 1}]}])"),
         "states[0].transitions[0].conditions[0].value", "expected true or false"},
        {Broken(R"(, "transitions": [{"to": "Warn", "conditions": [{"parameter": "Hit", "value": true}]}])"),
         "states[0].transitions[0].conditions[0].value", "a trigger condition takes no value"},
        {Broken(R"(, "transitions": [{"to": "Warn"}])"), "states[0].transitions[0]",
         "needs at least one condition"},
        {Broken(R"(, "transitions": [{"to": "Warn", "hasExitTime": true, "canTransitionToSelf": true}])"),
         "states[0].transitions[0].canTransitionToSelf", "unknown key"},
        {Broken(R"(, "events": [{"time": 1.5, "message": "AE_Hide"}])"), "states[0].events[0].time", "0..1"},
        {Broken(R"(, "events": [{"time": 1, "message": "AE_Hide", "int": 1, "string": "x"}])"),
         "states[0].events[0]", "at most one"},
        {Broken(R"(, "speedParameter": "LOW")"), "states[0].speedParameter", "is a bool, not a float"},
        {Broken(R"(, "behaviours": ["NoSuchSMB"])"), "states[0].behaviours[0]",
         "not a registered state machine"},
        {Broken(R"(, "behaviours": [{"type": "RecorderSMB", "lable": "x"}])"),
         "states[0].behaviours[0].lable", "unknown field of RecorderSMB"},
        {Broken(R"(, "tracks": [{"component": "Fader", "field": "color", "curve": [[1, 0], [0, 1]]}])"),
         "states[0].tracks[0].curve[1]", "key times must increase"},
        {Broken(R"(, "loop": "yes")"), "states[0].loop", "expected true or false"},
        {Json::parse(R"({"states": [{"name": "A", "length": 0}]})"), "states[0].length", "must lie in 0.001..3600 seconds"},
        {Broken("", R"(, "defaultState": "Hidden")"), "defaultState", "no state named \"Hidden\""},
        {Broken("", R"(, "anyState": [{"to": "Warn", "conditions": [{"parameter": "Lo"}]}])"),
         "anyState[0].conditions[0].parameter", "no parameter named \"Lo\""},
        {Json::parse(R"({"parameters": [{"name": "x", "type": "number"}], "states": []})"),
         "parameters[0].type", "is not one of bool, float, int, trigger"},
        {Json::parse(R"({"states": []})"), "states", "at least one state"},
        // Numbers a frame cannot step through or a field cannot hold.
        {Broken(R"(, "speed": 1e300)"), "states[0].speed", "must lie in 0..100"},
        {Json::parse(R"({"states": [{"name": "A", "length": 1e-300}]})"), "states[0].length",
         "must lie in 0.001..3600 seconds"},
        {Broken(R"(, "transitions": [{"to": "Warn", "hasExitTime": true, "exitTime": 1e300}])"),
         "states[0].transitions[0].exitTime", "must lie in 0..1000 passes"},
        {Broken(R"(, "transitions": [{"to": "Warn", "hasExitTime": true, "duration": 1e300}])"),
         "states[0].transitions[0].duration", "must lie in 0..3600 seconds"},
        {Json::parse(R"({"parameters": [{"name": "f", "type": "float", "default": 1e39}],
                         "states": [{"name": "A", "length": 1}]})"),
         "parameters[0].default", "must lie in"},
        {Json::parse(R"({"parameters": [{"name": "n", "type": "int", "default": 4294967296}],
                         "states": [{"name": "A", "length": 1}]})"),
         "parameters[0].default", "expected a whole number from -2147483648 to 2147483647"},
        {Json::parse(R"({"parameters": [{"name": "n", "type": "int", "default": 99999999999999999999999}],
                         "states": [{"name": "A", "length": 1}]})"),
         "parameters[0].default", "expected a whole number from"},
        {Broken(R"(, "events": [{"time": 1, "message": "AE_Count", "int": 1e300}])"), "states[0].events[0].int",
         "expected a whole number from"},
        {Broken(R"(, "events": [{"time": 1, "message": "AE_Count", "float": -1e39}])"),
         "states[0].events[0].float", "must lie in"},
        {Json::parse(R"({"states": [{"name": "A", "length": 1}, {"name": "A", "length": 1}]})"),
         "states[1].name", "a second state named \"A\""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto controller = AnimatorController::FromJson(c.json, "broken", "animators/broken.json", &error);
        EXPECT_EQ(controller, nullptr) << c.json.dump();
        // rfind with position 0 can match only at the very start, so this is a starts-with test:
        // the file must come first.
        EXPECT_EQ(error.rfind("animators/broken.json: ", 0), 0u) << error;
        // The colon ends the path, so an error reported deeper does not pass:
        // states[0].transitions[0] is not matched by a message about states[0].transitions[0].to.
        EXPECT_NE(error.find(std::string(c.key) + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

// Three refusals are told apart: a file that is there but wrong, a file that is not there, and a
// name that is not a plain name.
TEST_F(AnimationTest, BrokenOrMissingFilesAreRefusedByNameAndBySceneData) {
    std::string error;
    EXPECT_EQ(AnimatorController::Load("broken", &error), nullptr);
    EXPECT_EQ(error.rfind("animators/broken.json: states[0].lenght: unknown key", 0), 0u) << error;
    EXPECT_EQ(AnimatorController::Load("gone", &error), nullptr);
    EXPECT_EQ(error, "animators/gone.json: not found in the asset folders");
    EXPECT_EQ(AnimatorController::Load("../fixtures/animators/machine", &error), nullptr);
    // error still held the not-found text before this call, so the check passes only if Load wrote
    // a new message. The path with dots is refused as a name, not reported as missing.
    EXPECT_NE(error.find("not a valid controller name"), std::string::npos) << error;

    // The faulty controller hangs on a child. The message has to name every step from the scene
    // file down to the bad key, and Canvas, correct in itself, must not be created either.
    const Json scene = Json::parse(R"({"objects": [{"name": "Canvas", "children": [
        {"name": "Popup", "components": [{"type": "Animator", "controller": "broken"}]}]}]})");
    auto staged = StageSceneJson(world, scene, "scenes/hud.json", &error);
    EXPECT_EQ(staged, nullptr);
    for (const char* part :
         {"scenes/hud.json", "Canvas/Popup", "controller", "animators/broken.json", "lenght"})
        EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
    EXPECT_EQ(world.FindByPath("Canvas", true), nullptr) << "nothing of the file was created";
}

TEST_F(AnimationTest, SceneDataSetsAnimatorFieldsAndCopiesKeepThem) {
    const Json scene = Json::parse(R"({"objects": [{"name": "WinScreen", "components": [
        {"type": "Fader"},
        {"type": "Animator", "controller": "events", "updateMode": "UnscaledTime", "speed": 2}]}]})");
    std::string error;
    auto staged = StageSceneJson(world, scene, "scenes/menu.json", &error);
    ASSERT_NE(staged, nullptr) << error;
    CommitStaged(world, *staged);
    auto* a = world.Find("WinScreen")->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->updateMode, AnimatorUpdateMode::UnscaledTime);
    EXPECT_EQ(a->speed, 2);
    // At speed 2 a frame of 0.25 s plays 0.5 s of the state, which is the normalizedTime of 0.5
    // expected below for a state one second long.
    world.Frame(0.25);
    Json dump = DumpComponent(a);
    EXPECT_EQ(dump["controller"], "events");
    EXPECT_EQ(dump["updateMode"], "UnscaledTime");
    EXPECT_EQ(dump["state"], "Hidden");
    EXPECT_FLOAT_EQ(dump["normalizedTime"].get<float>(), 0.5f);

    GameObject* copy = Instantiate(*a->gameObject());
    auto* b = copy->GetComponent<Animator>();
    EXPECT_EQ(b->controller, a->controller) << "copies share the parsed controller";
    EXPECT_EQ(b->speed, 2);
    // Play goes to the copy alone, by its registered name. If the current state lived in the
    // shared controller, a would leave Hidden too.
    CallMethod(b, "Play", Value("Blink"));
    world.Frame(0.25);
    EXPECT_TRUE(b->IsInState("Blink"));
    EXPECT_TRUE(a->IsInState("Hidden"));
}

}  // namespace
}  // namespace bf::test
