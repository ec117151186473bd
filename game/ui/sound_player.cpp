/*
 * Plays sounds by name on a small set of audio sources held as child objects. Awake publishes the
 * instance and calls Refresh, which adopts the existing children or builds new ones. Play looks
 * the clip up in StaticData::Audio, takes the first idle source, and interrupts a random one when
 * all are busy. Playing and asking whether a name is playing share the same lookup, and so the
 * same record of names already reported missing.
 */
#include "game/ui/sound_player.h"

#include <string>

#include "game/flow/static_data.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"

namespace bf {

Ref<Sounder> Sounder::Instance;

void Sounder::Awake() {
    Instance = this;
    Refresh();
}

void Sounder::Refresh() {
    Transform* own = transform();
    // A matching number of children is taken as a finished set and kept; any other number is torn
    // down and rebuilt below.
    if (own->childCount() == SourcesCount) {
        sources.clear();
        for (AudioSource* s : gameObject()->GetComponentsInChildren<AudioSource>(false))
            sources.emplace_back(s);
        return;
    }
    // At once rather than at the end of the frame, so the new children are the only ones.
    World* world = gameObject()->world();
    // Backwards, because removing a child moves the later ones down; the indices still to come
    // stay valid.
    for (int i = own->childCount() - 1; i >= 0; --i)
        world->DestroyImmediate(own->GetChild(i)->gameObject());
    sources.clear();
    if (SourcesCount <= 0) return;
    sources.reserve(static_cast<size_t>(SourcesCount));
    for (int32_t i = 1; i <= SourcesCount; ++i) {
        GameObject* child = world->CreateObject("Source" + std::to_string(i), own);
        child->transform()->localPosition = Vector3{0, 0, 0};
        auto* source = child->AddComponent<AudioSource>();
        source->playOnAwake = false;
        source->loop = false;
        sources.emplace_back(source);
    }
}

const std::shared_ptr<AudioClip>* Sounder::FindClip(const std::string& name) const {
    auto it = StaticData::Audio.find(name);
    // An entry that holds a null clip counts as missing too. The result points into the map, so it
    // is good only while the entry stays there.
    if (it != StaticData::Audio.end() && it->second) return &it->second;
    // A clip missing from the build must not end the game: say so once and stay silent.
    if (reportedMissing_.insert(name).second) Log::Error("Sound clip not found: " + name);
    return nullptr;
}

void Sounder::Play(const std::string& name) {
    Play(name, 1);
}

void Sounder::Play(const std::string& name, float volume) {
    const std::shared_ptr<AudioClip>* clip = FindClip(name);
    if (!clip) return;
    AudioSource* chosen = nullptr;
    for (const Ref<AudioSource>& s : sources) {
        if (s && !s->isPlaying()) {
            chosen = s.get();
            break;
        }
    }
    if (!chosen) {
        // Drawn over the sources actually held: an adopted set may differ from SourcesCount, and
        // an empty one has nothing to interrupt.
        if (sources.empty()) return;
        int index = Random::Range(0, static_cast<int>(sources.size()));
        chosen = sources[static_cast<size_t>(index)].get();
        // The search above skips empty references, so the random pick can still land on one.
        if (!chosen) return;
    }
    if (chosen->clip != *clip) chosen->clip = *clip;
    chosen->volume = volume;
    chosen->Play();
}

bool Sounder::IsPlaying(const std::string& name) const {
    const std::shared_ptr<AudioClip>* clip = FindClip(name);
    if (!clip) return false;
    // Compares the clip object, not its name, so a source counts only if it holds the very clip
    // the table has now.
    for (const Ref<AudioSource>& s : sources)
        if (s && s->clip == *clip && s->isPlaying()) return true;
    return false;
}

void Sounder::PlayButtonSound() {
    Play("BtnDown", 1);
}

void Sounder::Bind(TypeBuilder<Sounder>& t) {
    t.base<Behaviour>()
        .instance(&Sounder::Instance)
        .field("SourcesCount", &Sounder::SourcesCount)
        .field("sources", &Sounder::sources)
        .method("Refresh", &Sounder::Refresh)
        .method("Play", static_cast<void (Sounder::*)(const std::string&)>(&Sounder::Play))
        .method("PlayButtonSound", &Sounder::PlayButtonSound);
}

}  // namespace bf
