/*
 * Passes its clip's name and volume to the scene's Sounder, on enable if play_on_enable is set or
 * when AE_Play is called; the Sounder finds the clip by that name.
 */
#include "game/ui/sound_cue.h"

#include "game/ui/sound_player.h"

namespace bf {

void SoundCue::OnEnable() {
    if (play_on_enable) AE_Play();
}

void SoundCue::AE_Play() {
    Sounder* sounder = Sounder::Instance.get();
    if (sounder && clip) sounder->Play(clip->name(), volume);
}

void SoundCue::Bind(TypeBuilder<SoundCue>& t) {
    t.base<Behaviour>()
        .field("clip", &SoundCue::clip)
        .field("volume", &SoundCue::volume)
        .field("play_on_enable", &SoundCue::play_on_enable)
        .method("AE_Play", &SoundCue::AE_Play);
}

}  // namespace bf
