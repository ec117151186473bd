/*
 * Plays AudioSource components in a small world and reads back what sounds from
 * Audio::PlayingVoices, the source itself and the trace. Time, Audio and the current world are
 * shared by the whole process, so the Sources fixture sets them up anew for every test and
 * attaches Audio to its world. Frames then moves real time on in steps of 1/60 s, after which
 * ended clips and changed volumes, mutes or buses are looked at. The effects of Play, Stop and
 * one-shots are also checked straight after the call.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "tests/platform/audio/audio_test_support.h"

namespace bf {
namespace {

constexpr double kFrame = 1.0 / 60;

class Sources : public ::testing::Test {
protected:
    // The resets come first, so bus volumes, muting or a time scale left by an earlier test do not
    // reach the world attached here.
    void SetUp() override {
        Time::Reset();
        Audio::Reset();
        World::SetCurrent(&w);
        RegisterAudioTypes();
        Audio::Attach(w);
    }
    // w is a member and is destroyed after this runs, so the current-world pointer is cleared
    // while it still points to a live object.
    void TearDown() override {
        Time::Reset();
        World::SetCurrent(nullptr);
    }
    // playOnAwake is off so that a test decides itself when sound starts. The world owns the
    // source, so the pointer is good until its object is destroyed. A null clip is allowed.
    AudioSource* MakeSource(const std::string& name, std::shared_ptr<AudioClip> clip,
                            Transform* parent = nullptr) {
        auto* s = w.CreateObject(name, parent)->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = std::move(clip);
        return s;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            w.Frame(kFrame);
    }
    World w;
};

// Half a second is 30 frames of 1/60 s, paused or not: the simulated device counts real time.
class RealTimeLength : public Sources, public ::testing::WithParamInterface<float> {};

TEST_P(RealTimeLength, ANonLoopingSourceStopsAfterItsClipsLength) {
    // If the device followed the time scale, 0 would never end the clip and 3 would end it after
    // 10 frames. In real time 29 frames are 0.483 s, still short of 0.5 s, and the thirtieth
    // reaches it.
    Time::timeScale = GetParam();
    auto* s = MakeSource("Speaker", test::MakeClip("half", 0.5f));
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Frames(29);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 29 * kFrame, 1e-4);
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(Audio::PlayingVoices().empty());
    // The clip stays assigned.
    EXPECT_EQ(s->clip->name(), "half");
}
INSTANTIATE_TEST_SUITE_P(TimeScales, RealTimeLength, ::testing::Values(1.0f, 0.0f, 3.0f));

TEST_F(Sources, ALoopingSourceKeepsPlaying) {
    auto* s = MakeSource("Music", test::MakeClip("round", 0.5f));
    s->loop = true;
    s->Play();
    // 200 frames are 3.333 s: six full rounds of 0.5 s and 0.333 s of the seventh, which is what
    // time() reports instead of the total.
    Frames(200);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GE(s->time(), 0.0f);
    EXPECT_LT(s->time(), 0.5f);
    EXPECT_NEAR(s->time(), 200 * kFrame - 6 * 0.5, 1e-3);
}

TEST_F(Sources, ALoopSwitchedOffPlaysOutItsCurrentRound) {
    auto* s = MakeSource("Music", test::MakeClip("round", 0.5f));
    s->loop = true;
    s->Play();
    Frames(40);  // 0.667 s: a sixth into the second round
    // More than one clip length has passed since Play, so an end counted from the start of
    // playback would fall at once. It has to be the end of the round now playing.
    s->loop = false;
    Frames(1);
    EXPECT_TRUE(s->isPlaying());
    Frames(18);  // 59 frames: still within the second round
    EXPECT_TRUE(s->isPlaying());
    Frames(1);  // 60 frames, 1 s: the second round ends
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Sources, PlayRestartsAndStopEndsEverything) {
    auto* s = MakeSource("Speaker", test::MakeClip("long", 2));
    s->Play();
    Frames(30);
    // Play on a sounding source replaces its own voice, so the count stays at one; a one-shot adds
    // a voice.
    s->Play();
    EXPECT_FLOAT_EQ(s->time(), 0);
    EXPECT_EQ(Audio::PlayingVoices().size(), 1u);
    s->PlayOneShot(test::MakeClip("extra", 2));
    EXPECT_EQ(Audio::PlayingVoices().size(), 2u);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(Audio::PlayingVoices().empty());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Sources, OneShotsPlayOnTopAndDoNotCountAsPlaying) {
    auto* s = MakeSource("Speaker", test::MakeClip("main", 1));
    s->PlayOneShot(test::MakeClip("shot", 0.1f));
    // isPlaying answers for the clip started by Play alone, even though the one-shot was started
    // before.
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    s->PlayOneShot(test::MakeClip("shot", 0.1f));
    EXPECT_EQ(Audio::PlayingVoices().size(), 3u);
    // Six frames are 0.1 s, the length of both shots, so just the main clip is left.
    Frames(6);
    ASSERT_EQ(Audio::PlayingVoices().size(), 1u);
    EXPECT_EQ(Audio::PlayingVoices()[0].clip, "main");
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(Sources, VolumeAndMuteSetTheGainWithoutStopping) {
    struct Case {
        float volume;
        bool mute;
        float oneShotScale;
        float gain;
        float oneShotGain;
    };
    // The limit to 0..1 applies to the product, not to the one-shot scale: 0.8 * 3 = 2.4 is heard
    // at 1, while a scale cut to 1 first would give 0.8. A volume of -1 gives 0, and 0.3 * 0.5
    // gives 0.15.
    const Case cases[] = {
        {1, false, 1, 1, 1},  {0.3f, false, 0.5f, 0.3f, 0.15f}, {0.3f, true, 1, 0, 0}, {2, false, 1, 1, 1},
        {-1, false, 1, 0, 0}, {0.8f, false, 3, 0.8f, 1},
    };
    for (const Case& c : cases) {
        auto* s = MakeSource("Speaker", test::MakeClip("main", 10));
        s->Play();
        s->PlayOneShot(test::MakeClip("shot", 10), c.oneShotScale);
        s->volume = c.volume;
        s->mute = c.mute;
        Frames(1);
        EXPECT_TRUE(s->isPlaying());
        auto voices = Audio::PlayingVoices();
        ASSERT_EQ(voices.size(), 2u);
        EXPECT_FLOAT_EQ(voices[0].gain, c.gain) << c.volume << (c.mute ? " muted" : "");
        EXPECT_FLOAT_EQ(voices[1].gain, c.oneShotGain) << c.volume << " scale " << c.oneShotScale;
        // Both clips last 10 s and would outlive the case; destroying their source keeps the count
        // at two for the next one.
        w.DestroyImmediate(s->gameObject());
    }
}

TEST_F(Sources, UnmutingALoopingSourceMakesItHeardAgain) {
    auto* s = MakeSource("Steps", test::MakeClip("swim", 1));
    s->loop = true;
    s->mute = true;
    s->Play();
    // Two seconds are two rounds of the clip. Muting leaves the voice in the list at gain 0, so
    // unmuting needs no new Play.
    Frames(120);
    ASSERT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(Audio::PlayingVoices()[0].gain, 0);
    s->mute = false;
    Frames(1);
    EXPECT_FLOAT_EQ(Audio::PlayingVoices()[0].gain, 1);
}

TEST_F(Sources, PlayOnAwakeStartsTheClipWhenTheSourceBecomesActive) {
    auto clip = test::MakeClip("ambience", 1);
    for (bool playOnAwake : {true, false}) {
        GameObject* go = w.CreateObject("Ambience");
        // The component is filled in while its object is inactive, so clip and playOnAwake are set
        // before SetActive(true) acts on them.
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->clip = clip;
        s->playOnAwake = playOnAwake;
        EXPECT_FALSE(s->isPlaying());
        go->SetActive(true);
        EXPECT_EQ(s->isPlaying(), playOnAwake);
        w.DestroyImmediate(go);
    }
}

TEST_F(Sources, DeactivatingDisablingOrDestroyingEndsTheSound) {
    auto clip = test::MakeClip("long", 5);
    auto* parent = w.CreateObject("Group");
    auto* a = MakeSource("A", clip, parent->transform());
    auto* b = MakeSource("B", clip);
    auto* c = MakeSource("C", clip);
    for (auto* s : {a, b, c})
        s->Play();
    parent->SetActive(false);
    b->SetEnabled(false);
    // The object may be gone once the frame has run, so c is not asked afterwards; the empty voice
    // list speaks for it.
    w.Destroy(c->gameObject());
    Frames(1);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    EXPECT_TRUE(Audio::PlayingVoices().empty());
}

TEST_F(Sources, PlayRefusesWithAReasonWhenItCannotPlay) {
    test::TraceRecorder trace;
    auto* noClip = MakeSource("Silent", nullptr);
    noClip->Play();
    EXPECT_EQ(trace.WarningsMentioning("Silent: Play without a clip"), 1);

    auto* off = MakeSource("Off", test::MakeClip("beep", 1));
    off->SetEnabled(false);
    off->Play();
    // The refused Play and the refused one-shot warn separately, hence the count of 2, and neither
    // leaves a sound event.
    off->PlayOneShot(off->clip);
    EXPECT_FALSE(off->isPlaying());
    EXPECT_EQ(trace.WarningsMentioning("Off: cannot play \"beep\""), 2);
    EXPECT_TRUE(Audio::PlayingVoices().empty());
    EXPECT_TRUE(trace.Events("sound").empty());
}

TEST_F(Sources, EveryPlayGoesToTheTrace) {
    test::TraceRecorder trace;
    auto* holder = w.CreateObject("Sounder");
    auto* s = MakeSource("Source1", test::MakeClip("BtnDown", 0.1f), holder->transform());
    s->Play();
    s->Play();
    s->PlayOneShot(test::MakeClip("event", 0.5f), 0.5f);
    // No frame has run, so the events come from the calls themselves. A Play that restarts the
    // clip is an event of its own.
    auto sounds = trace.Events("sound");
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0]["clip"], "BtnDown");
    EXPECT_EQ(sounds[0]["source"], "Sounder/Source1");
    EXPECT_EQ(sounds[2]["clip"], "event");
    EXPECT_EQ(sounds[2]["source"], "Sounder/Source1");
}

// The player's volumes scale what the game sets on its sources; the game's own volumes stay.
TEST_F(Sources, ASourceIsHeardAtItsVolumeTimesItsBusAndNotAtAllWhileTheGameIsMuted) {
    struct Case {
        const char* what;
        AudioBus bus;
        float volume;
        float music, effects;
        bool muted;
        float gain;
    };
    // Gain is volume times bus: 0.8 * 0.5 = 0.4 for music, 0.6 * 0.25 = 0.15 for effects. A bus is
    // held to 1 before the product is taken, or 0.5 * 7 would come out at 1 instead of 0.5.
    const Case cases[] = {
        {"music under water", AudioBus::Music, 0.8f, 0.5f, 0.9f, false, 0.4f},
        {"music above water", AudioBus::Music, 0.05f, 0.5f, 0.9f, false, 0.025f},
        {"an effect", AudioBus::Effects, 0.6f, 0.5f, 0.25f, false, 0.15f},
        {"an effect, the game muted", AudioBus::Effects, 0.6f, 0.5f, 0.25f, true, 0},
        {"music at a bus of nothing", AudioBus::Music, 0.8f, 0, 1, false, 0},
        {"a bus past its end", AudioBus::Effects, 0.5f, 1, 7, false, 0.5f},
    };
    for (const Case& c : cases) {
        auto* s = MakeSource("Speaker", test::MakeClip("main", 10));
        s->bus = c.bus;
        s->volume = c.volume;
        // The voice starts before the bus volumes are set, so a running voice has to follow them.
        s->Play();
        Audio::SetBusVolume(AudioBus::Music, c.music);
        Audio::SetBusVolume(AudioBus::Effects, c.effects);
        Audio::SetMuted(c.muted);
        Frames(1);
        auto voices = Audio::PlayingVoices();
        ASSERT_EQ(voices.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(voices[0].gain, c.gain) << c.what;
        EXPECT_EQ(voices[0].bus, c.bus) << c.what;
        EXPECT_FLOAT_EQ(s->volume, c.volume) << c.what << ": the source's own volume is kept";
        w.DestroyImmediate(s->gameObject());
    }
    Audio::Reset();
    EXPECT_FLOAT_EQ(Audio::BusVolume(AudioBus::Music), 1);
    EXPECT_FALSE(Audio::Muted());
}

TEST_F(Sources, RegisteredFieldsAndMethods) {
    auto clip = test::MakeClip("beep", 1);
    Audio::Add(clip);
    auto* s = MakeSource("Speaker", clip);
    EXPECT_TRUE(CallMethod(s, "Play", Value()));
    Json dump = DumpComponent(s);
    EXPECT_EQ(dump["clip"], "beep");
    EXPECT_EQ(dump["isPlaying"], true);
    EXPECT_EQ(dump["playOnAwake"], false);
    EXPECT_EQ(dump["bus"], "Effects");
    EXPECT_TRUE(CallMethod(s, "Stop", Value()));
    EXPECT_FALSE(s->isPlaying());
    // Animation tracks drive the volume.
    float* volume = s->type()->FindField("volume")->floatAddress(s, "");
    // The address must lead to the member itself: what is written through it is read back from
    // s->volume.
    ASSERT_NE(volume, nullptr);
    *volume = 0.25f;
    EXPECT_FLOAT_EQ(s->volume, 0.25f);
}

TEST_F(Sources, TheSimulatedDeviceIsTheDefault) {
    EXPECT_TRUE(Audio::UsingSimulatedDevice());
    EXPECT_EQ(Audio::DeviceName(), "simulated");
    // Selecting the simulated device again while it is in use is allowed.
    Audio::UseSimulatedDevice();
    EXPECT_TRUE(Audio::UsingSimulatedDevice());
}

TEST_F(Sources, SpatialSourcesReportTheirKind) {
    auto* listenerObject = w.CreateObject("Camera");
    listenerObject->AddComponent<AudioListener>();
    auto* s = MakeSource("Shark", test::MakeClip("bite", 1));
    s->spatial = true;
    s->Play();
    Frames(1);
    ASSERT_EQ(Audio::PlayingVoices().size(), 1u);
    EXPECT_TRUE(Audio::PlayingVoices()[0].spatial);
}

}  // namespace
}  // namespace bf
