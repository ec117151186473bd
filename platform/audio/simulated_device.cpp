// The device of headless runs and tests: it plays nothing, but keeps every voice for exactly
// its clip's length of real (unscaled) time, measured on the engine's clock, so a headless run
// with a fixed frame length behaves the same every time, paused or not.
#include <algorithm>
#include <cmath>

#include "platform/audio/audio_device.h"
#include "platform/core/time.h"

namespace bf::audio_detail {

namespace {

// Elapsed times within this of the clip's length count as the end (sums of frame times).
constexpr double kEndTolerance = 1e-9;

class SimulatedDevice final : public AudioDevice {
public:
    SimulatedDevice() { voices_.reserve(32); }

    std::string Name() const override { return "simulated"; }
    bool Simulated() const override { return true; }

    VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override {
        if (!clip) return 0;
        Voice v{NextVoiceId(), std::move(clip), params, Now()};
        voices_.push_back(std::move(v));
        return voices_.back().id;
    }

    void Stop(VoiceId voice) override {
        std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
    }

    bool IsPlaying(VoiceId voice) const override {
        const Voice* v = Find(voice);
        return v && !Ended(*v);
    }

    double Time(VoiceId voice) const override {
        const Voice* v = Find(voice);
        if (!v || Ended(*v)) return 0;
        const double elapsed = Elapsed(*v);
        const double length = LengthOf(*v);
        return v->params.loop && length > 0 ? std::fmod(elapsed, length) : elapsed;
    }

    void Set(VoiceId voice, const VoiceParams& params) override {
        Voice* v = Find(voice);
        if (!v || Ended(*v)) return;
        const double length = LengthOf(*v);
        // A loop switched off plays out its current round, not the whole time it has looped.
        if (v->params.loop && !params.loop && length > 0) v->start = Now() - std::fmod(Elapsed(*v), length);
        v->params = params;
    }

    void SetListener(const Vector3&, const Vector3&, const Vector3&) override {}

    void Update() override {
        std::erase_if(voices_, Ended);
    }

    std::vector<Audio::VoiceInfo> Voices() const override {
        std::vector<Audio::VoiceInfo> out;
        for (const Voice& v : voices_)
            if (!Ended(v))
                out.push_back({v.clip->name(), v.params.gain, v.params.bus, v.params.loop, v.params.spatial,
                               Time(v.id)});
        return out;
    }

private:
    struct Voice {
        VoiceId id;
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        double start;
    };

    static double Now() { return Time::unscaledTimeAsDouble; }
    // From the sample count: the float `length` of a 0.1 s clip is a little over 0.1 s.
    static double LengthOf(const Voice& v) {
        const int rate = v.clip->sampleRate();
        return rate > 0 ? static_cast<double>(v.clip->frames()) / rate : 0.0;
    }
    // The clock goes back only when a test resets it; a voice then counts from there.
    static double Elapsed(const Voice& v) { return std::max(0.0, Now() - v.start); }
    static bool Ended(const Voice& v) { return !v.params.loop && Elapsed(v) >= LengthOf(v) - kEndTolerance; }

    const Voice* Find(VoiceId id) const {
        for (const Voice& v : voices_)
            if (v.id == id) return &v;
        return nullptr;
    }
    Voice* Find(VoiceId id) {
        return const_cast<Voice*>(static_cast<const SimulatedDevice*>(this)->Find(id));
    }

    std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeSimulatedDevice() {
    return std::make_unique<SimulatedDevice>();
}

}  // namespace bf::audio_detail
