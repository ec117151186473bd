// Sources, the listener and the frame hook, over whichever device the runner chose.
#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/audio/audio_device.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/trace.h"

namespace bf {

using audio_detail::AudioDevice;
using audio_detail::VoiceParams;

namespace {

// Everything the sources share. The source pointers are not owned: each source adds itself when
// constructed and removes itself when destroyed.
struct State {
    // Starting with a simulated device means Device() has something to return before the runner
    // picks one.
    std::unique_ptr<AudioDevice> device = audio_detail::MakeSimulatedDevice();
    std::vector<AudioSource*> sources;
    Ref<AudioListener> listener;
    AudioSystem system;
    bool silenceReported = false;
    float busVolume[2] = {1, 1};
    bool muted = false;
    ~State();
};

// Sources that outlive the state (statics torn down at exit) must not reach back into it.
bool g_stateGone = false;
// The body runs before the members are destroyed, so the flag is already up when the device goes.
// The flag lives outside State to stay readable afterwards.
State::~State() {
    g_stateGone = true;
}

// Built on first use, so a source constructed during static initialisation finds it ready.
State& S() {
    static State state;
    return state;
}

// Fetch this anew for each use; replacing the device leaves earlier references dangling.
AudioDevice& Device() {
    return *S().device;
}

}  // namespace

namespace audio_detail {
// One counter serves all devices, so an id a source still holds from a replaced device cannot
// match a voice of the new one.
VoiceId NextVoiceId() {
    static VoiceId next = 1;
    return next++;
}
}  // namespace audio_detail

namespace Audio {

void UseSimulatedDevice() {
    // A device that is already simulated is kept, along with the voices playing on it.
    if (!Device().Simulated()) S().device = audio_detail::MakeSimulatedDevice();
}

bool TryOpenDevice() {
    if (!Device().Simulated()) return true;
    std::string error;
    auto device = audio_detail::OpenOpenAlDevice(&error);
    if (!device) {
        if (!S().silenceReported) {
            Log::Warningf("Audio: no sound device ({}); the game runs silently", error);
            S().silenceReported = true;
        }
        return false;
    }
    // Logged before the move, which leaves the local pointer null.
    Log::Infof("Audio: playing through {}", device->Name());
    S().device = std::move(device);
    return true;
}

bool UsingSimulatedDevice() {
    return Device().Simulated();
}

std::string DeviceName() {
    return Device().Name();
}

namespace {
int BusIndex(AudioBus bus) {
    return bus == AudioBus::Music ? 1 : 0;
}
}  // namespace

void SetBusVolume(AudioBus bus, float volume) {
    // The finite test is needed because clamp lets NaN through. 1.5 becomes 1, but infinity
    // becomes 0.
    S().busVolume[BusIndex(bus)] = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float BusVolume(AudioBus bus) {
    return S().busVolume[BusIndex(bus)];
}

void SetMuted(bool muted) {
    S().muted = muted;
}

bool Muted() {
    return S().muted;
}

void Attach(World& world) {
    // All worlds share this one system, so the end of a frame in any attached world syncs every
    // source, not just those of that world.
    world.AddSystem(&S().system);
}

std::vector<VoiceInfo> PlayingVoices() {
    return Device().Voices();
}

// Live sources stay registered and keep their voice ids, which name nothing on the new device. The
// record that silence was reported also survives.
void Reset() {
    UnloadAll();
    S().device = audio_detail::MakeSimulatedDevice();
    S().listener = nullptr;
    S().busVolume[0] = S().busVolume[1] = 1;
    S().muted = false;
}

}  // namespace Audio

AudioSource::AudioSource() {
    oneShots_.reserve(4);
    S().sources.push_back(this);
}

AudioSource::~AudioSource() {
    if (g_stateGone) return;
    Stop();
    std::erase(S().sources, this);
}

namespace {
VoiceParams ParamsOf(const AudioSource& s, float scale) {
    VoiceParams p;
    const float own = std::clamp(std::clamp(s.volume, 0.0f, 1.0f) * scale, 0.0f, 1.0f);
    // Muting only zeroes the gain; the voice runs on, so unmuting resumes further into the clip.
    p.gain = s.mute || Audio::Muted() ? 0.0f : own * Audio::BusVolume(s.bus);
    p.bus = s.bus;
    p.loop = s.loop;
    p.spatial = s.spatial;
    if (s.gameObject()) p.position = s.transform()->position();
    p.minDistance = s.minDistance;
    p.maxDistance = s.maxDistance;
    return p;
}
}  // namespace

// Gatekeeper for Play and PlayOneShot: a refusal logs the reason and leaves whatever is already
// sounding untouched.
bool AudioSource::CanPlay(const AudioClip* what, const char* operation) const {
    if (what && isActiveAndEnabled()) return true;
    const std::string who = gameObject() ? gameObject()->Path() : std::string("an audio source");
    if (!what) {
        Log::Warningf("{}: {} without a clip", who, operation);
    } else {
        Log::Warningf("{}: cannot play \"{}\": the audio source is disabled or its object inactive", who,
                      what->name());
    }
    return false;
}

void AudioSource::Announce(const AudioClip& what) const {
    if (Trace::Enabled()) Trace::Emit("sound", {{"clip", what.name()}, {"source", gameObject()->Path()}});
}

void AudioSource::Play() {
    if (!CanPlay(clip.get(), "Play")) return;
    // Only the previous clip is cut; one-shots play on. The id may be 0 here, which the device
    // ignores.
    Device().Stop(voice_);
    voice_ = Device().Start(clip, ParamsOf(*this, 1));
    Announce(*clip);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!CanPlay(oneShot.get(), "PlayOneShot")) return;
    // Finished one-shots are dropped here, so the list does not grow with each shot fired.
    std::erase_if(oneShots_, [](const OneShot& o) { return !Device().IsPlaying(o.voice); });
    const auto voice = Device().Start(oneShot, ParamsOf(*this, volumeScale));
    // The scale is kept because Sync recomputes the gain from it every frame.
    if (voice != 0) oneShots_.push_back({voice, volumeScale});
    Announce(*oneShot);
}

void AudioSource::Stop() {
    Device().Stop(voice_);
    // Zero makes isPlaying, time and Sync treat the source as having no clip voice. This also
    // makes repeated stops harmless, as when disabling, destroying and the destructor follow one
    // another.
    voice_ = 0;
    for (const OneShot& o : oneShots_)
        Device().Stop(o.voice);
    oneShots_.clear();
}

bool AudioSource::isPlaying() const {
    // A clip that ran to its end leaves its id behind, so the device has to be asked as well.
    return voice_ != 0 && Device().IsPlaying(voice_);
}

float AudioSource::time() const {
    return voice_ != 0 ? static_cast<float>(Device().Time(voice_)) : 0.0f;
}

void AudioSource::OnEnable() {
    // Testing the clip first spares a source without one the warning Play would log.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

// Resends the full settings whether or not they changed, which is how field edits, bus volumes,
// the game's mute and object movement reach running voices.
void AudioSource::Sync() {
    if (voice_ != 0) Device().Set(voice_, ParamsOf(*this, 1));
    for (const OneShot& o : oneShots_)
        Device().Set(o.voice, ParamsOf(*this, o.scale));
}

void AudioSource::Bind(TypeBuilder<AudioSource>& t) {
    t.base<Behaviour>()
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("bus", &AudioSource::bus)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop)
        .getter("isPlaying", &AudioSource::isPlaying);
}

void AudioListener::OnEnable() {
    S().listener = this;
}

void AudioListener::OnDisable() {
    // Only the current listener clears the slot: if A then B were enabled, disabling A leaves B in
    // place.
    if (S().listener.get() == this) S().listener = nullptr;
}

void AudioListener::Bind(TypeBuilder<AudioListener>& t) {
    t.base<Behaviour>();
}

void AudioSystem::Input() {
    Device().Update();
}

void AudioSystem::EndOfFrame() {
    // Inactive sources are visited too, but without voices they send nothing.
    for (AudioSource* s : S().sources)
        s->Sync();
    if (AudioListener* l = S().listener.get(); l && l->isActiveAndEnabled()) {
        const Transform* t = l->transform();
        Device().SetListener(t->position(), t->forward(), t->up());
    }
}

void RegisterAudioTypes() {
    RegisterCoreTypes();
    // The enum goes in ahead of AudioSource, whose bus field uses it.
    RegisterEnum<AudioBus>("AudioBus", {{"Effects", AudioBus::Effects}, {"Music", AudioBus::Music}});
    Registry::Register<AudioSource>("AudioSource");
    Registry::Register<AudioListener>("AudioListener");
}

}  // namespace bf
