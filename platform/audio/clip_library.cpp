// Clips by name: decoded with libsndfile from the asset folders and kept for the whole run, so
// that every source, data file and dictionary naming a clip shares one decoded copy.
#include <sndfile.h>

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace bf {

namespace {

// Longer than any sound a game ships; a header claiming more is damaged or hostile.
constexpr sf_count_t kMaxSamples = sf_count_t{1} << 27;

// The path records where a clip came from: LoadAll reuses an entry only if both name and path
// match. An empty path matches no listed file, so a file with the same stem replaces a clip made
// in code.
struct Entry {
    std::shared_ptr<AudioClip> clip;
    std::filesystem::path file;  // empty for clips made in code
};

// Built on first use, so it is ready even for a call made during static initialization. The
// transparent std::less<> lets Find search with a string_view without building a string.
std::map<std::string, Entry, std::less<>>& Library() {
    static std::map<std::string, Entry, std::less<>> library;
    return library;
}

bool IsHidden(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    return name.empty() || name[0] == '.';
}

}  // namespace

// Channels and samples are set before frames() is asked for the length. The division runs in
// double and is narrowed only at the end; a rate of zero or less gives length 0 instead of a
// division by zero.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int sampleRate,
                                             std::vector<int16_t> samples) {
    static uint64_t nextId = 1;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->channels_ = channels > 0 ? channels : 1;
    clip->sampleRate_ = sampleRate;
    clip->samples_ = std::move(samples);
    clip->length_ =
        sampleRate > 0 ? static_cast<float>(static_cast<double>(clip->frames()) / sampleRate) : 0.0f;
    // Ids start at 1 and are not reused. The OpenAL device keys its buffers by id, so a clip
    // loaded again under an old name gets a buffer of its own.
    clip->id_ = nextId++;
    return clip;
}

namespace Audio {

// Decodes one file without touching the library; LoadAll and Find store the result themselves. On
// failure it returns null and, if error is given, fills it with the path and the reason.
std::shared_ptr<AudioClip> LoadClip(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        if (error) *error = file.string() + ": " + why;
        return nullptr;
    };
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return fail(sf_strerror(nullptr));
    // Closes the file on every return below. It is built after the null check, so sf_close only
    // gets an open handle.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{f};
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        return fail("not a sound file (no channels or sample rate)");
    // Dividing the limit avoids overflow in frames * channels, which the next line relies on. For
    // stereo the limit is 134217728 / 2 = 67108864 frames.
    if (info.frames > kMaxSamples / info.channels) return fail("too long to be a sound clip");
    std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(f, samples.data(), info.frames);
    // A file cut short keeps what was decoded: if 600 of 1000 stereo frames arrive, the vector
    // shrinks from 2000 to 1200 samples. A header that claims zero frames passes and gives an
    // empty clip.
    if (got < info.frames) {
        if (got <= 0 && info.frames > 0)
            return fail(std::string("samples cannot be read: ") + sf_strerror(f));
        Log::Warningf("{}: only {} of {} sample frames could be read", file.string(), got, info.frames);
        samples.resize(static_cast<size_t>(got * info.channels));
    }
    return AudioClip::Create(file.stem().string(), info.channels, info.samplerate, std::move(samples));
}

std::map<std::string, std::shared_ptr<AudioClip>> LoadAll(std::string_view folder) {
    std::map<std::string, std::shared_ptr<AudioClip>> out;
    // The asset lookup keeps file names inside its folders; folder names are held to the same.
    const std::filesystem::path relative{std::string(folder)};
    if (relative.is_absolute() || std::find(relative.begin(), relative.end(), "..") != relative.end()) {
        Log::Warningf("Sound clips cannot come from \"{}\": not a folder inside the assets", folder);
        return out;
    }
    auto& library = Library();
    for (const auto& file : Assets::List(folder)) {
        if (IsHidden(file)) continue;
        const std::string name = file.stem().string();
        // List sorts by file name, so hit.ogg comes before hit.wav and takes the name "hit". Had
        // hit.ogg failed to load, out would lack the name and hit.wav would get its turn.
        if (out.count(name)) {
            Log::Warningf("Sound clip {} skipped: another file of {} is already called \"{}\"", file.string(),
                          folder, name);
            continue;
        }
        // The path is compared too, because files in different folders can share a stem. On a
        // mismatch the new clip takes over the library entry, while holders of the old one keep it
        // alive.
        if (auto it = library.find(name); it != library.end() && it->second.file == file) {
            out[name] = it->second.clip;
            continue;
        }
        std::string error;
        auto clip = LoadClip(file, &error);
        if (!clip) {
            Log::Warningf("Sound clip skipped: {}", error);
            continue;
        }
        library[name] = {clip, file};
        out[name] = std::move(clip);
    }
    return out;
}

// The library comes first, so a clip from Add or from another folder wins over a file in
// kClipFolder. The name is only compared with stems, not used as a path. A failed load is not
// remembered: the next call tries the file again.
std::shared_ptr<AudioClip> Find(std::string_view name) {
    auto& library = Library();
    if (auto it = library.find(name); it != library.end()) return it->second.clip;
    for (const auto& file : Assets::List(kClipFolder)) {
        if (IsHidden(file) || file.stem().string() != name) continue;
        std::string error;
        auto clip = LoadClip(file, &error);
        if (!clip) {
            Log::Warningf("Sound clip skipped: {}", error);
            return nullptr;
        }
        library[std::string(name)] = {clip, file};
        return clip;
    }
    return nullptr;
}

void Add(std::shared_ptr<AudioClip> clip) {
    if (!clip) return;
    // Copied out before the clip is moved into the entry. An entry already under this name is
    // replaced.
    std::string name = clip->name();
    Library()[std::move(name)] = {std::move(clip), {}};
}

// Drops only the library's own references; clips held elsewhere live on, and a later Find decodes
// a fresh copy with a new id.
void UnloadAll() {
    Library().clear();
}

}  // namespace Audio

void Serializer<std::shared_ptr<AudioClip>>::Read(const Json& j, std::shared_ptr<AudioClip>& out,
                                                  ReadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
        out = nullptr;
        return;
    }
    if (!j.is_string()) ctx.Fail("expected the name of a sound clip, got " + serialize_detail::TypeOfJson(j));
    const auto& name = j.get_ref<const std::string&>();
    auto clip = Audio::Find(name);
    if (!clip) ctx.Fail("no sound clip is called \"" + name + "\"");
    out = std::move(clip);
}

// Only the name is saved, so reading it back needs a clip findable under that name. A null clip
// becomes JSON null, which Read turns back into a null clip.
Json Serializer<std::shared_ptr<AudioClip>>::Write(const std::shared_ptr<AudioClip>& clip, WriteContext&) {
    return clip ? Json(clip->name()) : Json();
}

}  // namespace bf
