// A machine without a sound card: OpenAL Soft is pointed at a driver that does not exist, so
// opening the device fails wherever the suite runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "tests/platform/audio/audio_test_support.h"

namespace bf {
namespace {

const bool kNoDriver = [] { return setenv("ALSOFT_DRIVERS", "no-such-driver", 1) == 0; }();

TEST(SilentDevice, WithoutASoundCardTheGameRunsOnTheSimulatedDeviceAndSaysSoOnce) {
    ASSERT_TRUE(kNoDriver);
    Time::Reset();
    Audio::Reset();
    test::TraceRecorder trace;
    EXPECT_FALSE(Audio::TryOpenDevice());
    EXPECT_FALSE(Audio::TryOpenDevice());
    EXPECT_TRUE(Audio::UsingSimulatedDevice());
    EXPECT_EQ(trace.WarningsMentioning("no sound device"), 1);

    World w;
    World::SetCurrent(&w);
    RegisterAudioTypes();
    Audio::Attach(w);
    auto* s = w.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->clip = test::MakeClip("beep", 0.05f);
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    for (int i = 0; i < 3; ++i)
        w.Frame(1.0 / 60);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(trace.Events("sound").size(), 1u);
    World::SetCurrent(nullptr);
}

}  // namespace
}  // namespace bf
