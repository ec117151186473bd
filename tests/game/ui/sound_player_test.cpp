/*
 * Tests the sound player against a fixed set of silent clips. MakeSounder activates a player with
 * a chosen number of sources; the tests then call Play and read the result from the sources, from
 * IsPlaying and from the sound events in the trace. Clips are looked up by name in the shared
 * StaticData::Audio, which SetUp fills before a player exists, and the last created player is
 * reached through the static Sounder::Instance.
 */
#include "game/ui/sound_player.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/flow/static_data.h"
#include "platform/core/random.h"
#include "tests/game/support/trace_capture.h"
#include "tests/game/ui/hud_fixture.h"

namespace bf {
namespace {

// One second of silence at 1000 frames per second, so lengths are exact.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds = 1) {
    return AudioClip::Create(name, 1, 1000, std::vector<int16_t>(static_cast<size_t>(seconds * 1000), 0));
}

class SounderTest : public test::HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        // Play finds clips by these names. The names growl and roar, used further down, are absent
        // and so count as unknown.
        for (const char* name : {"BtnDown", "event", "bite", "c1", "c2", "c3", "c4", "c5", "c6"})
            StaticData::Audio[name] = Clip(name);
        StaticData::Audio["short"] = Clip("short", 0.25f);
    }
    // Built inactive so that the scene's SourcesCount is in place before creation runs.
    Sounder* MakeSounder(int32_t count, int existingChildren = 0, bool withSources = true) {
        GameObject* obj = w.CreateObject("Sounder");
        obj->SetActive(false);
        for (int i = 0; i < existingChildren; ++i) {
            GameObject* child = w.CreateObject("Kept" + std::to_string(i), obj->transform());
            if (withSources) child->AddComponent<AudioSource>()->playOnAwake = false;
        }
        auto* s = obj->AddComponent<Sounder>();
        s->SourcesCount = count;
        obj->SetActive(true);
        return s;
    }
    static std::vector<std::string> ChildNames(const Sounder* s) {
        std::vector<std::string> out;
        for (Transform* c : s->transform()->children())
            out.push_back(c->gameObject()->name);
        return out;
    }
};

// Existing children are adopted when their number equals SourcesCount, as with 2 and 2, where the
// Kept names survive. With 5 wanted and 3 or 7 present they give way to new Source1 to Source5. A
// count of 0 removes them, and -1 also ends with an empty list.
TEST_F(SounderTest, CreationBuildsOrAdoptsTheSources) {
    struct Case {
        int32_t count;
        int existing;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {5, 0, {"Source1", "Source2", "Source3", "Source4", "Source5"}},
        {5, 3, {"Source1", "Source2", "Source3", "Source4", "Source5"}},
        {5, 7, {"Source1", "Source2", "Source3", "Source4", "Source5"}},
        {2, 2, {"Kept0", "Kept1"}},
        {0, 2, {}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", children " + std::to_string(c.existing));
        Sounder* s = MakeSounder(c.count, c.existing);
        EXPECT_EQ(Sounder::Instance.get(), s);
        EXPECT_EQ(ChildNames(s), c.names);
        ASSERT_EQ(s->sources.size(), c.names.size());
        EXPECT_EQ(DumpComponent(s).at("sources").size(), c.names.size());
        for (size_t i = 0; i < s->sources.size(); ++i) {
            AudioSource* src = s->sources[i].get();
            ASSERT_NE(src, nullptr);
            // sources[i] must sit on child i, because Play fills the list in order and the trace
            // names the child.
            EXPECT_EQ(src->gameObject(), s->transform()->GetChild(static_cast<int>(i))->gameObject());
            EXPECT_FALSE(src->playOnAwake);
            EXPECT_FALSE(src->loop);
            EXPECT_EQ(src->transform()->localPosition, (Vector3{0, 0, 0}));
        }
        w.DestroyImmediate(s->gameObject());
    }
}

TEST_F(SounderTest, SixPlaysInOneFrameFillTheSourcesInOrderThenInterruptOne) {
    test::TraceCapture trace;
    Random::InitState(7);
    Sounder* s = MakeSounder(5);
    for (const char* name : {"c1", "c2", "c3", "c4", "c5", "c6"})
        s->Play(name);

    std::vector<Json> sounds = trace.Events("sound");
    ASSERT_EQ(sounds.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sounds[i].at("clip"), "c" + std::to_string(i + 1));
        EXPECT_EQ(sounds[i].at("source"), "Sounder/Source" + std::to_string(i + 1));
    }
    EXPECT_EQ(sounds[5].at("clip"), "c6");
    const std::string victim = sounds[5].at("source");
    int replaced = -1;
    // Turns the traced name back into an index: Sounder/Source3 gives 2, whose old clip was c3. It
    // stays -1 if no source matches, and the assertion then stops the test before the index is
    // used.
    for (int i = 0; i < 5; ++i)
        if (victim == "Sounder/Source" + std::to_string(i + 1)) replaced = i;
    ASSERT_GE(replaced, 0) << victim;
    EXPECT_EQ(s->sources[replaced]->clip->name(), "c6");
    EXPECT_TRUE(s->IsPlaying("c6"));
    EXPECT_FALSE(s->IsPlaying("c" + std::to_string(replaced + 1)));
    int playing = 0;
    for (auto& src : s->sources)
        playing += src->isPlaying() ? 1 : 0;
    EXPECT_EQ(playing, 5);
}

// With an even draw over five sources, a given source is missed in all 200 rounds with a chance of
// 0.8 to the power 200, about 4e-20, so a missing name means that the draw leaves a source out.
TEST_F(SounderTest, TheInterruptedSourceIsDrawnOverAllOfThem) {
    Sounder* s = MakeSounder(5);
    std::set<std::string> victims;
    for (int round = 0; round < 200; ++round) {
        // Stopping everything lets c1 to c5 take all five sources again. This also overwrites the
        // c6 of the round before, so the search below finds the new victim and not an old one.
        for (auto& src : s->sources)
            src->Stop();
        for (const char* name : {"c1", "c2", "c3", "c4", "c5"})
            s->Play(name);
        s->Play("c6");
        for (auto& src : s->sources)
            if (src->clip->name() == "c6") victims.insert(src->gameObject()->name);
    }
    EXPECT_EQ(victims.size(), 5u);
}

TEST_F(SounderTest, TheSameClipTwiceStartsASecondCopyAndVolumeIsKept) {
    test::TraceCapture trace;
    Sounder* s = MakeSounder(5);
    s->Play("bite", 0.25f);
    s->Play("bite");
    // Two frames are 0.25 s here, so both one-second copies are still running.
    Frames(2);
    ASSERT_EQ(trace.Events("sound").size(), 2u);
    EXPECT_TRUE(s->sources[0]->isPlaying());
    EXPECT_TRUE(s->sources[1]->isPlaying());
    EXPECT_FLOAT_EQ(s->sources[0]->volume, 0.25f);
    EXPECT_FLOAT_EQ(s->sources[1]->volume, 1.0f);
    EXPECT_EQ(s->sources[1]->clip->name(), "bite");
    EXPECT_EQ(Audio::PlayingVoices().size(), 2u);
}

TEST_F(SounderTest, AFinishedClipIsNotPlayingAndItsSourceIsFreeAgain) {
    Sounder* s = MakeSounder(2);
    s->Play("short");
    Frames(1);
    EXPECT_TRUE(s->IsPlaying("short"));
    Frames(3);  // 0.5 s: well past its quarter second
    // The clip stays assigned after it ends, so IsPlaying can't go by the clip alone.
    EXPECT_EQ(s->sources[0]->clip->name(), "short");
    EXPECT_FALSE(s->IsPlaying("short"));
    s->Play("event");
    EXPECT_EQ(s->sources[0]->clip->name(), "event");
    EXPECT_FALSE(s->sources[1]->isPlaying());
}

TEST_F(SounderTest, AnUnknownNameIsReportedOncePlaysNothingAndTheGameGoesOn) {
    test::TraceCapture trace;
    Sounder* s = MakeSounder(3);
    s->Play("growl");
    s->Play("growl", 0.5f);
    EXPECT_FALSE(s->IsPlaying("growl"));
    s->Play("roar");
    EXPECT_TRUE(trace.Events("sound").empty());
    for (auto& src : s->sources)
        EXPECT_EQ(src->clip, nullptr);
    // Growl was asked for three times, twice by Play and once by IsPlaying, yet one warning is
    // expected. Roar gets its own, so the limit applies by name.
    EXPECT_EQ(trace.WarningsMentioning("Sound clip not found: growl"), 1);
    EXPECT_EQ(trace.WarningsMentioning("Sound clip not found: roar"), 1);
    s->PlayButtonSound();
    Frames(1);
    std::vector<Json> sounds = trace.Events("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].at("clip"), "BtnDown");
    EXPECT_TRUE(s->IsPlaying("BtnDown"));
}

// c1 and c2 are known clips, so the silence comes from the empty list of sources. Neither the
// search for a free source nor the draw of a victim may fail on it.
TEST_F(SounderTest, WithoutSourcesPlayIsSilent) {
    test::TraceCapture trace;
    Sounder* s = MakeSounder(0);
    s->Play("c1");
    s->Play("c2");
    EXPECT_TRUE(trace.Events("sound").empty());
    EXPECT_FALSE(s->IsPlaying("c1"));
}

TEST_F(SounderTest, TheLastCreatedPlayerIsTheInstanceAndButtonsReachItByName) {
    test::TraceCapture trace;
    Sounder* first = MakeSounder(1);
    Sounder* second = MakeSounder(1);
    EXPECT_EQ(Sounder::Instance.get(), second);
    ASSERT_TRUE(CallMethod(second, "PlayButtonSound", Value()));
    EXPECT_TRUE(second->IsPlaying("BtnDown"));
    EXPECT_FALSE(first->IsPlaying("BtnDown"));
    w.DestroyImmediate(second->gameObject());
    // The first player is still alive, but Instance does not fall back to it.
    EXPECT_EQ(Sounder::Instance.get(), nullptr);
}

}  // namespace
}  // namespace bf
