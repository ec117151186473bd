// A world with the animation types registered, the fixture controllers as the asset folder, a
// registered receiver component and recorded log lines.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/core/world.h"

namespace bf::test {

// Receives animation events and carries a colour for property tracks.
class Fader : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    bool hideOnEvent = false;
    int hides = 0;
    int starts = 0;
    int countSum = 0;
    int countCalls = 0;
    void AE_Hide() {
        ++hides;
        if (hideOnEvent) gameObject()->SetActive(false);
    }
    void AE_Start() { ++starts; }
    void AE_Count(int n) {
        countSum += n;
        ++countCalls;
    }
    static void Bind(TypeBuilder<Fader>& t) {
        t.base<Behaviour>()
            .field("color", &Fader::color)
            .method("AE_Hide", &Fader::AE_Hide)
            .method("AE_Start", &Fader::AE_Start)
            .method("AE_Count", &Fader::AE_Count);
    }
};

// Records its callbacks as "enter:State:label@time" and the like.
class RecorderSMB : public StateMachineBehaviour {
public:
    std::string label;
    static std::vector<std::string>& Log();
    void OnStateEnter(Animator&, const StateInfo& s) override { Note("enter", s); }
    void OnStateUpdate(Animator&, const StateInfo& s) override { Note("update", s); }
    void OnStateExit(Animator&, const StateInfo& s) override { Note("exit", s); }
    static void Bind(TypeBuilder<RecorderSMB>& t) {
        t.base<StateMachineBehaviour>().field("label", &RecorderSMB::label);
    }

private:
    void Note(const char* what, const StateInfo& s);
};

// Makes the playback speed follow the float parameter "Speed" while its state plays.
class SpeedFollowerSMB : public StateMachineBehaviour {
public:
    void OnStateUpdate(Animator& a, const StateInfo&) override { a.speed = a.GetFloat("Speed"); }
    void OnStateExit(Animator& a, const StateInfo&) override { a.speed = 1; }
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // An active object with an Animator using the fixture controller `name`.
    Animator* MakeAnimator(const std::string& name, const std::string& controller);
    // Log lines at warning level and above that contain every one of `parts`.
    int CountLog(std::initializer_list<std::string> parts) const;

    World world;
    std::vector<std::string> logLines;

private:
    std::vector<std::filesystem::path> savedRoots_;
};

}  // namespace bf::test
