// The scene's sound-effect player: a fixed set of audio sources on child objects, each effect
// addressed by the file name of its clip. Every component reaches it through Instance.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class Sounder : public Behaviour {
public:
    // The sound player created last. A weak handle: it reads as null once its scene is gone,
    // so a caller from a later scene without a player gets null instead of a dangling object.
    static Ref<Sounder> Instance;

    int32_t SourcesCount = 5;
    // One source per child object, in child order, after Refresh.
    std::vector<Ref<AudioSource>> sources;

    // Creation: becomes Instance, then builds or adopts the sources.
    void Awake() override;

    // Keeps exactly SourcesCount children named Source1, Source2, ... each with a source that
    // neither starts by itself nor loops; children already there in that number are adopted.
    void Refresh();
    void Play(const std::string& name);
    // On the first free source, or on a random one when all are busy (cutting its sound off).
    // A name without a clip logs "Sound clip not found: <name>" once per name and plays nothing.
    void Play(const std::string& name, float volume);
    // Some source holds that clip and is playing it.
    bool IsPlaying(const std::string& name) const;
    // "BtnDown" at full volume; bound to the screens' buttons in scene data.
    void PlayButtonSound();

    static void Bind(TypeBuilder<Sounder>& t);

private:
    // Null, reported once per name, for a name that is not a clip.
    const std::shared_ptr<AudioClip>* FindClip(const std::string& name) const;
    mutable std::set<std::string> reportedMissing_;
};

}  // namespace bf
