// Sound: clips decoded from the asset folder "sound" and addressed by name, the sources that play
// them, the listener on the camera, and the output device. The device is the sound card (through
// OpenAL) on desktop, or a simulated one in headless runs and tests, on which a clip plays for its
// length of real time; the runner picks one at start-up, game code never does.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/serialize.h"
#include "platform/core/world.h"

namespace bf {

template <class T>
class TypeBuilder;

// A decoded sound, shared by every source that plays it.
class AudioClip {
public:
    // `samples` are interleaved by channel.
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int sampleRate,
                                             std::vector<int16_t> samples);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    const std::vector<int16_t>& samples() const { return samples_; }
    int64_t frames() const { return channels_ > 0 ? static_cast<int64_t>(samples_.size()) / channels_ : 0; }
    // Seconds.
    float length() const { return length_; }
    // Unique among the clips made in this process; devices key their copies by it.
    uint64_t id() const { return id_; }

private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1;
    int sampleRate_ = 0;
    std::vector<int16_t> samples_;
    float length_ = 0;
    uint64_t id_ = 0;
};

// A clip field is written as the clip's name ("event"), or null for none; a name that no clip
// has fails the load.
template <>
struct Serializer<std::shared_ptr<AudioClip>> {
    static void Read(const Json& j, std::shared_ptr<AudioClip>& out, ReadContext& ctx);
    static Json Write(const std::shared_ptr<AudioClip>& clip, WriteContext& ctx);
};

class AudioSystem;

// Every source plays on one of two buses, so the player can set music and effects apart: a source
// is heard at its own volume times its bus's volume, and not at all while the game is muted.
enum class AudioBus { Effects, Music };

namespace Audio {

inline constexpr std::string_view kClipFolder = "sound";

// Decodes one file (WAV, OGG, FLAC and whatever else libsndfile reads); the clip is named
// after the file without its extension. Nothing, and a reason naming the file, when it cannot.
std::shared_ptr<AudioClip> LoadClip(const std::filesystem::path& file, std::string* error);
// Every clip of an asset folder by name. A file that does not decode is skipped with one log
// line naming it. The clips join the library that Find and data files read.
std::map<std::string, std::shared_ptr<AudioClip>> LoadAll(std::string_view folder = kClipFolder);
// A clip of the library by name; a name not loaded yet is looked for in the clip folder, so
// scenes can name clips before anything called LoadAll.
std::shared_ptr<AudioClip> Find(std::string_view name);
// Makes a clip built in code nameable in data (and so copied by Instantiate).
void Add(std::shared_ptr<AudioClip> clip);
void UnloadAll();

// The simulated device: nothing is heard; a clip plays for its length of real time.
void UseSimulatedDevice();
// Opens the default sound card. False when there is none: the game then runs silently on the
// simulated device, which the log says once.
bool TryOpenDevice();
bool UsingSimulatedDevice();
std::string DeviceName();

// A source's own volume (set by game code, such as the music's under-water level) is kept and
// scaled by its bus's volume, never replaced; changes reach the device at the end of the frame.
void SetBusVolume(AudioBus bus, float volume);  // clamped to 0..1
float BusVolume(AudioBus bus);
void SetMuted(bool muted);
bool Muted();

// The world's frames drive the device: finished sounds end, volume and placement changes
// reach it, the listener follows the camera. The runner attaches every world it runs.
void Attach(World& world);

// What the device plays now, for probes and tests.
struct VoiceInfo {
    std::string clip;
    float gain = 0;  // after volume, mute, the one-shot scale, the bus volume and the game's mute
    AudioBus bus = AudioBus::Effects;
    bool loop = false;
    bool spatial = false;
    double time = 0;  // seconds into the clip
};
std::vector<VoiceInfo> PlayingVoices();

// Between tests: an empty library, the simulated device, no listener.
void Reset();

}  // namespace Audio

// Plays clips from its object's place. `volume` 0..1; a muted source keeps playing unheard.
// Field changes reach the device at the end of the frame.
class AudioSource : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool mute = false;
    AudioBus bus = AudioBus::Effects;
    // Starts `clip` whenever the source becomes active and enabled, from its creation on.
    bool playOnAwake = true;
    // Heard from the object's place in the world; otherwise flat, as for interface sounds and music.
    bool spatial = false;
    float minDistance = 1;    // full volume within this distance (spatial only)
    float maxDistance = 500;  // no further fading beyond this distance

    AudioSource();
    ~AudioSource() override;

    // Starts `clip` from the beginning, cutting off what the source played before.
    void Play();
    // Ends the clip and every one-shot of the source.
    void Stop();
    // True while the clip started by Play sounds (muted or not); one-shots do not count.
    bool isPlaying() const;
    // Seconds into the clip started by Play.
    float time() const;
    // Plays `oneShot` once on top of whatever the source plays, at volume * volumeScale.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void Bind(TypeBuilder<AudioSource>& t);

private:
    friend class AudioSystem;
    struct OneShot {
        uint64_t voice;
        float scale;
    };
    bool CanPlay(const AudioClip* what, const char* operation) const;
    void Sync();
    void Announce(const AudioClip& what) const;
    uint64_t voice_ = 0;
    std::vector<OneShot> oneShots_;
};

// The ears of the scene, on the camera; the one enabled last is heard through.
class AudioListener : public Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
    static void Bind(TypeBuilder<AudioListener>& t);
};

class AudioSystem : public System {
public:
    void Input() override;
    void EndOfFrame() override;
};

// Registers AudioSource and AudioListener (and the core types first); may be called repeatedly.
void RegisterAudioTypes();

}  // namespace bf
