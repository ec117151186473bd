// Inside the audio facility: the output devices behind one interface. A voice is one clip
// playing once or looping; sources own voices and hand them their settings.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/math.h"

namespace bf::audio_detail {

using VoiceId = uint64_t;  // 0 is no voice; ids are never reused, whichever device made them

struct VoiceParams {
    float gain = 1;
    AudioBus bus = AudioBus::Effects;  // already in `gain`; kept for what the device reports
    bool loop = false;
    bool spatial = false;
    Vector3 position{0, 0, 0};
    float minDistance = 1;
    float maxDistance = 500;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual std::string Name() const = 0;
    virtual bool Simulated() const = 0;
    // Plays the clip from its start; 0 when the device cannot play it.
    virtual VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) = 0;
    // Unknown or finished voices are ignored.
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual double Time(VoiceId voice) const = 0;
    virtual void Set(VoiceId voice, const VoiceParams& params) = 0;
    // World axes (left-handed, +z forward).
    virtual void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
    // Once a frame: forgets finished voices.
    virtual void Update() = 0;
    virtual std::vector<Audio::VoiceInfo> Voices() const = 0;
};

VoiceId NextVoiceId();
std::unique_ptr<AudioDevice> MakeSimulatedDevice();
// Nothing, and the reason, when there is no sound card.
std::unique_ptr<AudioDevice> OpenOpenAlDevice(std::string* error);

}  // namespace bf::audio_detail
