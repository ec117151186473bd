// A development panel exists only in development runs.
#include "platform/services/development.h"

#include <gtest/gtest.h>

#include "platform/core/loader.h"
#include "platform/core/world.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"

namespace bf {
namespace {

// Counts frames, so that a switched-off panel can be seen to do nothing.
class FrameCounter : public Behaviour {
public:
    int frames = 0;
    void Update() override { ++frames; }
    static void Bind(TypeBuilder<FrameCounter>& t) { t.base<Behaviour>(); }
};

// Runs the same scene once in a development run and once in a player run; the bool parameter is
// the flag.
class DevelopmentPanel : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        World::SetCurrent(&w);
        RegisterServicesTypes();
        Registry::Register<FrameCounter>("DevTestFrameCounter");
    }
    // The flag is set through a static call and would otherwise carry over into later tests of the
    // same process.
    void TearDown() override { Services::SetDevelopment(false); }
    World w;
};

TEST_P(DevelopmentPanel, ShowsOnlyInADevelopmentRun) {
    const bool development = GetParam();
    // Set before the scene is staged, so the flag is already in place when the panel's component
    // comes to life.
    Services::SetDevelopment(development);
    std::string error;
    auto staged = StageSceneJson(w, Json::parse(R"({"objects": [
        {"name": "Panel", "components": [{"type": "DevelopmentOnly"}],
         "children": [{"name": "Button", "components": [{"type": "DevTestFrameCounter"}]}]},
        {"name": "Game", "components": [{"type": "DevTestFrameCounter"}]}]})"),
                                 "scenes/dev.json", &error);
    ASSERT_TRUE(staged) << error;
    CommitStaged(w, *staged);
    w.Frame(1.0 / 60);
    w.Frame(1.0 / 60);

    // The lookup must find the panel even when it is switched off: the player run expects an
    // object that exists but is not active.
    GameObject* panel = w.FindByPath("Panel", true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->activeSelf(), development);
    // Two frames have run, so the button counts 2 under an active panel. Under a panel that is off
    // it must count 0, which shows that the switch reaches the children and acts before their
    // first Update.
    EXPECT_EQ(w.FindByPath("Panel/Button", true)->GetComponent<FrameCounter>()->frames, development ? 2 : 0);
    EXPECT_EQ(w.Find("Game")->GetComponent<FrameCounter>()->frames, 2) << "the rest of the scene runs either way";
}

INSTANTIATE_TEST_SUITE_P(Runs, DevelopmentPanel, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Development" : "Player"; });

}  // namespace
}  // namespace bf
