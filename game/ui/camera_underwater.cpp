/*
 * Switches fog, water surface, music, tagged objects and effect components between two looks as
 * the player's dolphin crosses a depth just below the water level. Update compares the present
 * answer with that of the previous frame and calls SetUnderwaterEffect only when they differ, so
 * the music is not restarted every frame. The tagged objects are collected once in Start, and
 * later switches work on those lists.
 */
#include "game/ui/camera_underwater.h"

#include "game/player/player_controller.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/render/components.h"

namespace bf {

namespace {
// The tagged objects that are active now; objects made or shown later stay out of the switch.
std::vector<Ref<GameObject>> ActiveTagged(const char* tag) {
    // With no current world the list stays empty and the switch has no tagged objects to toggle.
    std::vector<Ref<GameObject>> out;
    if (World* w = World::Current())
        for (GameObject* o : w->FindGameObjectsWithTag(tag))
            out.emplace_back(o);
    return out;
}
}  // namespace

bool CameraUnderwater::IsUnderwater() const {
    const PlayerController* player = PlayerController::Instance();
    // With a water level of 10 the view changes below 9.5. Exactly 9.5 still counts as above,
    // which matches PlayerController::OnSurface, so the two are never true together. Without a
    // player the answer is false.
    return player && player->position().y < player->water_level - 0.5f;
}

void CameraUnderwater::SetUnderwaterEffect(bool value) {
    RenderSettings::fog = value;
    if (anim) anim->Play(value ? "ToUnderWater" : "ToAboveWater");
    if (water_trans) {
        Vector3 scale = water_trans->localScale;
        // A y scale of -1 turns the water upside down for the view from below. The scale's x and z
        // are kept, but a y size set in the scene is replaced by 1 or -1.
        scale.y = value ? -1.0f : 1.0f;
        water_trans->localScale = scale;
    }
    if (music) {
        // The old track is stopped before the clip is exchanged, and Play then starts the new one,
        // at volume 0.8 below the surface and 0.05 above it.
        music->Stop();
        music->clip = value ? underwater_music : abovewater_music;
        music->volume = value ? 0.8f : 0.05f;
        music->Play();
    }
    for (const Ref<GameObject>& o : under_water_objects)
        if (o) o->SetActive(value);
    for (const Ref<GameObject>& o : above_water_objects)
        if (o) o->SetActive(!value);
    for (const Ref<Behaviour>& s : shaders)
        if (s) s->SetEnabled(value);
}

void CameraUnderwater::Start() {
    // Both lists are overwritten, including anything the scene data put in these bound fields.
    above_water_objects = ActiveTagged("AboveWater");
    under_water_objects = ActiveTagged("UnderWater");
}

void CameraUnderwater::Update() {
    const bool u = IsUnderwater();
    // The first frame is compared with the field's starting value: if that is false and the
    // dolphin begins under water, the effect is applied at once; if both agree, nothing is
    // switched.
    if (u != underwater_prev_frame) SetUnderwaterEffect(u);
    underwater_prev_frame = u;
}

void CameraUnderwater::Bind(TypeBuilder<CameraUnderwater>& t) {
    t.base<Behaviour>()
        .field("water_trans", &CameraUnderwater::water_trans)
        .field("anim", &CameraUnderwater::anim)
        .field("shaders", &CameraUnderwater::shaders)
        .field("underwater_prev_frame", &CameraUnderwater::underwater_prev_frame)
        .field("above_water_objects", &CameraUnderwater::above_water_objects)
        .field("under_water_objects", &CameraUnderwater::under_water_objects)
        .field("music", &CameraUnderwater::music)
        .field("underwater_music", &CameraUnderwater::underwater_music)
        .field("abovewater_music", &CameraUnderwater::abovewater_music)
        .method("SetUnderwaterEffect", &CameraUnderwater::SetUnderwaterEffect)
        .getter("IsUnderwater", &CameraUnderwater::IsUnderwater);
}

}  // namespace bf
