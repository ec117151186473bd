// The sound-card device, opened on OpenAL Soft's silent "null" output so that it runs on any
// machine and plays nothing aloud. The driver is chosen before the library's first call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "tests/platform/audio/audio_test_support.h"

namespace bf {
namespace {

// The initialiser sets the variable during static initialisation, ahead of the test bodies. The
// final 1 overwrites a value inherited from the shell, and the stored result lets SetUp stop if
// the call failed.
const bool kNullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

class OpenAlDevice : public ::testing::Test {
protected:
    // The world is made current and the audio types are registered before a test adds an
    // AudioSource. A fatal failure in here makes googletest skip the test body, so no test runs
    // without an open device.
    void SetUp() override {
        ASSERT_TRUE(kNullDriver);
        Time::Reset();
        Audio::Reset();
        World::SetCurrent(&w);
        RegisterAudioTypes();
        Audio::Attach(w);
        ASSERT_TRUE(Audio::TryOpenDevice());
    }
    // The world is a member and is destroyed after this returns, so the current-world pointer is
    // cleared while it is still valid.
    void TearDown() override {
        Audio::Reset();
        World::SetCurrent(nullptr);
    }
    // Builds a source that stays quiet until Play. The sample count is frames times channels: 30
    // seconds in stereo is 661500 frames and 1323000 samples.
    AudioSource* MakeSource(const std::string& name, float seconds, int channels = 1) {
        auto* s = w.CreateObject(name)->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip =
            AudioClip::Create(name, channels, 22050,
                              std::vector<int16_t>(static_cast<size_t>(seconds * 22050) * channels, 100));
        return s;
    }
    World w;
};

TEST_F(OpenAlDevice, OpensTheSoundCard) {
    EXPECT_FALSE(Audio::UsingSimulatedDevice());
    EXPECT_NE(Audio::DeviceName(), "simulated");
    EXPECT_FALSE(Audio::DeviceName().empty());
    // Opening again keeps the open device.
    EXPECT_TRUE(Audio::TryOpenDevice());
}

TEST_F(OpenAlDevice, PlaysStopsAndTakesSettings) {
    // Long clips: they are still sounding when the checks run.
    auto* music = MakeSource("Music", 30);
    music->loop = true;
    music->volume = 0.4f;
    music->Play();
    auto* effect = MakeSource("Effect", 30, 2);
    effect->spatial = true;
    effect->Play();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(effect->isPlaying());

    w.CreateObject("Camera")->AddComponent<AudioListener>();
    // Muting happens while the voice is sounding. The voice stays in the list with gain 0, and the
    // 0.4 seen after unmuting shows that the volume was kept.
    music->mute = true;
    w.Frame(1.0 / 60);
    // The voices come in the order they were started, music first and effect second.
    auto voices = Audio::PlayingVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].clip, "Music");
    EXPECT_FLOAT_EQ(voices[0].gain, 0);
    EXPECT_TRUE(voices[0].loop);
    EXPECT_FALSE(voices[0].spatial);
    EXPECT_FLOAT_EQ(voices[1].gain, 1);
    EXPECT_FALSE(voices[1].loop);
    EXPECT_TRUE(voices[1].spatial);

    music->mute = false;
    w.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(Audio::PlayingVoices()[0].gain, 0.4f);

    music->Stop();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(effect->isPlaying());
    // The one-shot sounds beside the effect's own clip, giving two voices although the music has
    // stopped. Stopping the source ends both.
    effect->PlayOneShot(music->clip, 0.5f);
    EXPECT_EQ(Audio::PlayingVoices().size(), 2u);
    effect->Stop();
    EXPECT_TRUE(Audio::PlayingVoices().empty());
}

// Playing a source that is already sounding restarts it instead of adding a voice, so 200 calls
// leave one.
TEST_F(OpenAlDevice, SourcesAreReusedAcrossManyPlays) {
    auto* s = MakeSource("Speaker", 30);
    for (int i = 0; i < 200; ++i)
        s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(Audio::PlayingVoices().size(), 1u);
}

TEST_F(OpenAlDevice, SwitchingToTheSimulatedDeviceEndsWhatPlayed) {
    auto* s = MakeSource("Speaker", 30);
    s->Play();
    Audio::UseSimulatedDevice();
    EXPECT_TRUE(Audio::UsingSimulatedDevice());
    EXPECT_FALSE(s->isPlaying());
    // The source itself survives the change of device and can be played again on the new one.
    s->Play();
    EXPECT_TRUE(s->isPlaying());
}

}  // namespace
}  // namespace bf
