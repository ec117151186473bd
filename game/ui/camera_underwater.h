// The switch between the above-water and the under-water look of the level: when the player's
// dolphin sinks half a unit below its water level the fog comes on, the camera plays its dive,
// the surface turns over to be seen from below, the music changes, the under-water objects show
// and the surface world's hide, and the screen effects come on; rising back turns it all round.
// The work is done only on a change of side; the scene starts in the above-water look.
#pragma once
#include <memory>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class Animator;
class AudioClip;
class AudioSource;

class CameraUnderwater : public Behaviour {
public:
    Ref<Transform> water_trans;
    Ref<Animator> anim;
    std::vector<Ref<Behaviour>> shaders;
    bool underwater_prev_frame = false;
    std::vector<Ref<GameObject>> above_water_objects;
    std::vector<Ref<GameObject>> under_water_objects;
    Ref<AudioSource> music;
    std::shared_ptr<AudioClip> underwater_music;
    std::shared_ptr<AudioClip> abovewater_music;

    // Below the player's water level - 0.5 (false while there is no player).
    bool IsUnderwater() const;
    void SetUnderwaterEffect(bool value);

    void Start() override;
    void Update() override;

    static void Bind(TypeBuilder<CameraUnderwater>& t);
};

}  // namespace bf
