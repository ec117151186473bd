/*
 * Gives the animation tests a common starting state and puts the shared parts back afterwards.
 * SetUp resets the clock, registers the test types by name and points the asset roots at the
 * fixtures; MakeAnimator then loads controllers by name, while a trace listener collects messages
 * for CountLog to search.
 */
#include "tests/platform/animation/animation_test_support.h"

#include <fmt/format.h>

#include "platform/core/assets.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"

namespace bf::test {

std::vector<std::string>& RecorderSMB::Log() {
    static std::vector<std::string> log;
    return log;
}

void RecorderSMB::Note(const char* what, const StateInfo& s) {
    Log().push_back(fmt::format("{}:{}:{}@{:g}", what, s.name, label, s.normalizedTime));
}

void AnimationTest::SetUp() {
    Time::Reset();
    World::SetCurrent(&world);
    RegisterAnimationTypes();
    Registry::Register<Fader>("Fader");
    RegisterStateMachineBehaviour<RecorderSMB>("RecorderSMB");
    RegisterStateMachineBehaviour<SpeedFollowerSMB>("SpeedFollowerSMB");
    // The recorder log is static and outlives a test, so entries of an earlier one would still be
    // there.
    RecorderSMB::Log().clear();
    savedRoots_ = Assets::Roots();
    Assets::SetRoots({BF_ANIMATION_FIXTURES});
    AnimatorController::ClearCache();
    Trace::SetListener([this](const Json& line) {
        if (line.value("ev", "") == "log") logLines.push_back(line.value("msg", ""));
    });
}

void AnimationTest::TearDown() {
    // The listener captures this and must be gone before the fixture is destroyed.
    Trace::SetListener(nullptr);
    Assets::SetRoots(savedRoots_);
    AnimatorController::ClearCache();
}

Animator* AnimationTest::MakeAnimator(const std::string& name, const std::string& controller) {
    GameObject* go = world.CreateObject(name);
    go->AddComponent<Fader>();
    auto* a = go->AddComponent<Animator>();
    EXPECT_TRUE(a->SetController(controller));
    return a;
}

int AnimationTest::CountLog(std::initializer_list<std::string> parts) const {
    int n = 0;
    for (const std::string& line : logLines) {
        bool all = true;
        // Plain substring search, in any order; all parts must occur in the same line.
        for (const std::string& p : parts)
            all = all && line.find(p) != std::string::npos;
        n += all;
    }
    return n;
}

}  // namespace bf::test
