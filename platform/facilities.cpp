/*
 * Drives the engine's facilities from one constant table: registering types, joining a world and
 * resetting are three walks over the same entries in the same order, each skipping null hooks.
 * Separately, an applier pushes the player's preferences into sound, screen effects and key
 * bindings, remembering the last bindings it used so that other changes leave them alone.
 */
#include "platform/facilities.h"

#include <array>
#include <memory>

#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/debug_draw.h"
#include "platform/render/sprite_atlas.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/storage/preferences.h"
#include "platform/ui/ui.h"
#include "platform/web/web.h"

namespace bf {

namespace {
// The size is written out: a twelfth entry does not compile until 11 is raised, and too high a
// number leaves a blank entry whose null hooks the walks skip.
const std::array<Facility, 11> kFacilities{{
    {"core", RegisterCoreTypes, nullptr, Time::Reset},
    // The store is the runner's: it opens and hands it over; the preferences are read by the runner too.
    {"storage", nullptr, nullptr, Preferences::Reset},
    {"input", RegisterInputTypes, Input::Attach,
     [] {
         Input::Reset();
         KeyBindings::Reset();
     }},
    {"ui", RegisterUiTypes, nullptr, [] { UI::SetScreenCover(nullptr); }},
    {"physics", RegisterPhysicsTypes, [](World& w) { Physics::Attach(w); }, nullptr},
    {"animation", RegisterAnimationTypes, [](World& w) { Animation::Attach(w); }, nullptr},
    {"audio", RegisterAudioTypes, Audio::Attach, Audio::Reset},
    {"ads", RegisterAdsTypes, AdSdk::Attach, AdSdk::Reset},
    {"render", RegisterRenderTypes, nullptr,
     [] {
         RenderSettings::Reset();
         Material::UnloadAll();
         TextureAtlas::UnloadAll();
         DebugDraw::Reset();
         // FollowPreferences writes this flag too, so an effect turned off in one test would
         // otherwise stay off in the next.
         ScreenEffect::allowed = true;
     }},
    {"services", RegisterServicesTypes, nullptr,
     [] {
         RatePrompt::ResetForTests();
         Services::ClearQuit();
         Services::SetDevelopment(false);
         Services::SetEditing(false);
     }},
    {"web", nullptr, Web::Attach, Web::Reset},
}};
}  // namespace

std::span<const Facility> Facilities() {
    return kFacilities;
}

void RegisterFacilityTypes() {
    for (const Facility& f : kFacilities)
        if (f.registerTypes) f.registerTypes();
}

void AttachFacilities(World& world) {
    for (const Facility& f : kFacilities)
        if (f.attach) f.attach(world);
}

int FollowPreferences() {
    struct Applied {
        Json keys, gamepad;
        bool first = true;
    };
    // A lambda's captured copies are const in its body, so the memory sits behind a shared
    // pointer, where it can change and outlive this call.
    auto applied = std::make_shared<Applied>();
    return Preferences::AddApplier([applied](const PreferenceValues& p) {
        Audio::SetBusVolume(AudioBus::Music, p.musicVolume);
        Audio::SetBusVolume(AudioBus::Effects, p.effectsVolume);
        Audio::SetMuted(p.mute);
        ScreenEffect::allowed = p.underwaterEffect;
        // Keys only when they changed: a moved volume slider does not read the table again.
        if (applied->first || applied->keys != p.keys || applied->gamepad != p.gamepad) {
            // Without this flag, bindings equal to a default Json would look unchanged on the
            // first run and not be applied. Refused values are remembered too, so a bad key is not
            // warned about again at each volume change.
            applied->first = false;
            applied->keys = p.keys;
            applied->gamepad = p.gamepad;
            for (const std::string& refused : KeyBindings::Apply(p.keys, p.gamepad))
                Log::Warningf("{}: {}; the default is used", Preferences::File().string(), refused);
        }
    });
}

void ResetProcessState() {
    for (const Facility& f : kFacilities)
        if (f.reset) f.reset();
}

}  // namespace bf
