// One sound of a screen or an effect that no game rule plays: a clip played through the scene's
// sound player when its object is shown (the lose screen) or when an animation event asks for it
// (each damage flash).
#pragma once
#include <memory>

#include "platform/audio/audio.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class SoundCue : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool play_on_enable = true;

    void OnEnable() override;
    // Plays the clip now; nothing without a clip or a sound player.
    void AE_Play();

    static void Bind(TypeBuilder<SoundCue>& t);
};

}  // namespace bf
