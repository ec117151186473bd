// The sound card through OpenAL: voices are AL sources drawn from a pool, clips become AL
// buffers the first time they play and are let go once nothing holds the clip any more.
#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <unordered_map>

#include "platform/audio/audio_device.h"
#include "platform/core/log.h"

namespace bf::audio_detail {

namespace {

// Far below what OpenAL Soft mixes; a game that needs more has a bug worth hearing about.
constexpr int kMaxSources = 64;

// OpenAL's axes are right-handed: the world's forward +z is its -z.
void ToAl(const Vector3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

class OpenAlDevice final : public AudioDevice {
public:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
        name_ = name ? name : "OpenAL";
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        voices_.reserve(kMaxSources);
    }

    ~OpenAlDevice() override {
        for (Voice& v : voices_)
            alSourceStop(v.source);
        for (Voice& v : voices_)
            alDeleteSources(1, &v.source);
        if (!freeSources_.empty())
            alDeleteSources(static_cast<ALsizei>(freeSources_.size()), freeSources_.data());
        for (auto& [id, b] : buffers_)
            alDeleteBuffers(1, &b.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::string Name() const override { return name_; }
    bool Simulated() const override { return false; }

    VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override {
        if (!clip || clip->frames() == 0) return 0;
        const ALuint buffer = BufferFor(clip);
        if (buffer == 0) return 0;
        const ALuint source = TakeSource();
        if (source == 0) {
            WarnOnce(noSourceWarned_,
                     "no free sound source; \"" + clip->name() + "\" and later sounds are dropped");
            return 0;
        }
        alGetError();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        Apply(source, params);
        alSourcePlay(source);
        if (const ALenum err = alGetError(); err != AL_NO_ERROR) {
            Log::Warningf("Audio: \"{}\" cannot be played ({})", clip->name(), alGetString(err));
            ReturnSource(source);
            return 0;
        }
        voices_.push_back({NextVoiceId(), source, std::move(clip), params.bus});
        return voices_.back().id;
    }

    void Stop(VoiceId voice) override {
        auto it =
            std::find_if(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
        if (it == voices_.end()) return;
        alSourceStop(it->source);
        ReturnSource(it->source);
        voices_.erase(it);
    }

    bool IsPlaying(VoiceId voice) const override {
        const Voice* v = Find(voice);
        return v && State(v->source) == AL_PLAYING;
    }

    double Time(VoiceId voice) const override {
        const Voice* v = Find(voice);
        if (!v) return 0;
        ALfloat seconds = 0;
        alGetSourcef(v->source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }

    void Set(VoiceId voice, const VoiceParams& params) override {
        if (Voice* v = FindMutable(voice)) {
            v->bus = params.bus;
            Apply(v->source, params);
        }
    }

    void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) override {
        ALfloat p[3], orientation[6];
        ToAl(position, p);
        ToAl(forward, orientation);
        ToAl(up, orientation + 3);
        alListenerfv(AL_POSITION, p);
        alListenerfv(AL_ORIENTATION, orientation);
    }

    void Update() override {
        for (size_t i = 0; i < voices_.size();) {
            if (State(voices_[i].source) == AL_STOPPED) {
                ReturnSource(voices_[i].source);
                voices_.erase(voices_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        // A buffer outlives its clip only until the clip's last voice has ended.
        std::erase_if(buffers_, [](auto& entry) {
            if (!entry.second.clip.expired()) return false;
            alDeleteBuffers(1, &entry.second.buffer);
            return true;
        });
    }

    std::vector<Audio::VoiceInfo> Voices() const override {
        std::vector<Audio::VoiceInfo> out;
        for (const Voice& v : voices_) {
            if (State(v.source) != AL_PLAYING) continue;
            ALfloat gain = 0;
            ALint looping = 0, relative = 0;
            alGetSourcef(v.source, AL_GAIN, &gain);
            alGetSourcei(v.source, AL_LOOPING, &looping);
            alGetSourcei(v.source, AL_SOURCE_RELATIVE, &relative);
            out.push_back({v.clip->name(), gain, v.bus, looping == AL_TRUE, relative != AL_TRUE, Time(v.id)});
        }
        return out;
    }

private:
    struct Voice {
        VoiceId id;
        ALuint source;
        std::shared_ptr<const AudioClip> clip;
        AudioBus bus;
    };
    struct Buffer {
        std::weak_ptr<const AudioClip> clip;
        ALuint buffer;
    };

    static ALint State(ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    static void Apply(ALuint source, const VoiceParams& p) {
        alSourcef(source, AL_GAIN, std::clamp(p.gain, 0.0f, 1.0f));
        alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        if (p.spatial) {
            ALfloat pos[3];
            ToAl(p.position, pos);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcefv(source, AL_POSITION, pos);
            alSourcef(source, AL_REFERENCE_DISTANCE, std::max(p.minDistance, 0.01f));
            alSourcef(source, AL_MAX_DISTANCE, std::max(p.maxDistance, p.minDistance));
            alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
        } else {
            // Flat: glued to the listener, no fading.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, 0, 0, 0);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        }
    }

    const Voice* Find(VoiceId id) const {
        for (const Voice& v : voices_)
            if (v.id == id) return &v;
        return nullptr;
    }
    Voice* FindMutable(VoiceId id) { return const_cast<Voice*>(std::as_const(*this).Find(id)); }

    ALuint BufferFor(const std::shared_ptr<const AudioClip>& shared) {
        const AudioClip& clip = *shared;
        if (auto it = buffers_.find(clip.id()); it != buffers_.end()) return it->second.buffer;
        // OpenAL takes mono or stereo; anything wider is folded down to mono.
        std::vector<int16_t> folded;
        const std::vector<int16_t>* pcm = &clip.samples();
        int channels = clip.channels();
        if (channels > 2) {
            folded.resize(static_cast<size_t>(clip.frames()));
            for (size_t f = 0; f < folded.size(); ++f) {
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += clip.samples()[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
                folded[f] = static_cast<int16_t>(sum / channels);
            }
            pcm = &folded;
            channels = 1;
        }
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm->data(),
                     static_cast<ALsizei>(pcm->size() * sizeof(int16_t)), clip.sampleRate());
        if (const ALenum err = alGetError(); err != AL_NO_ERROR) {
            Log::Warningf("Audio: \"{}\" cannot be handed to the sound card ({})", clip.name(),
                          alGetString(err));
            if (buffer != 0) alDeleteBuffers(1, &buffer);
            return 0;
        }
        buffers_.emplace(clip.id(), Buffer{shared, buffer});
        return buffer;
    }

    ALuint TakeSource() {
        if (!freeSources_.empty()) {
            const ALuint s = freeSources_.back();
            freeSources_.pop_back();
            return s;
        }
        if (sourceCount_ >= kMaxSources) return 0;
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return 0;
        ++sourceCount_;
        return s;
    }

    void ReturnSource(ALuint source) {
        alSourcei(source, AL_BUFFER, 0);
        freeSources_.push_back(source);
    }

    static void WarnOnce(bool& warned, const std::string& message) {
        if (warned) return;
        warned = true;
        Log::Warning("Audio: " + message);
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::string name_;
    std::vector<Voice> voices_;
    std::vector<ALuint> freeSources_;
    std::unordered_map<uint64_t, Buffer> buffers_;
    int sourceCount_ = 0;
    bool noSourceWarned_ = false;
};

}  // namespace

namespace {

// The ALSA library's error hook, as its public interface declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card, OpenAL Soft and the ALSA library it loads print nine lines of their own
// errors before the game's one-line notice says the same thing. The game keeps both quiet while
// it opens the device, unless the user asked for OpenAL Soft's log (ALSOFT_LOGLEVEL or
// ALSOFT_LOGFILE), in which case both libraries speak as they would.
class QuietDeviceOpening {
public:
    QuietDeviceOpening() {
        if (std::getenv("ALSOFT_LOGLEVEL") || std::getenv("ALSOFT_LOGFILE")) return;
        // Read once, when the library first starts up: the level stays for the whole run.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // The handle stays open, so that OpenAL Soft loads the same instance later on.
        static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa) setHandler_ = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (setHandler_) setHandler_(IgnoreAlsaError);
    }
    // Errors of a device that opened still reach the user.
    ~QuietDeviceOpening() {
        if (setHandler_) setHandler_(nullptr);
    }
    QuietDeviceOpening(const QuietDeviceOpening&) = delete;
    QuietDeviceOpening& operator=(const QuietDeviceOpening&) = delete;

private:
    AlsaSetErrorHandler setHandler_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenOpenAlDevice(std::string* error) {
    ALCdevice* device = nullptr;
    {
        QuietDeviceOpening quiet;
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        if (error) *error = "the default output device cannot be opened";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (error) *error = "the output device gives no mixing context";
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenAlDevice>(device, context);
}

}  // namespace bf::audio_detail
