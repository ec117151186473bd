#include "platform/facilities.h"

#include <array>

#include "platform/ads/ad_sdk.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/debug_draw.h"
#include "platform/render/sprite_atlas.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {
const std::array<Facility, 10> kFacilities{{
    {"core", RegisterCoreTypes, nullptr, Time::Reset},
    {"storage", nullptr, nullptr, nullptr},  // the store is the runner's: it opens and hands it over
    {"input", RegisterInputTypes, Input::Attach, Input::Reset},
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
     }},
    {"services", RegisterServicesTypes, nullptr,
     [] {
         RatePrompt::ResetForTests();
         Services::ClearQuit();
         Services::SetDevelopment(false);
         Services::SetEditing(false);
     }},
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

void ResetProcessState() {
    for (const Facility& f : kFacilities)
        if (f.reset) f.reset();
}

}  // namespace bf
