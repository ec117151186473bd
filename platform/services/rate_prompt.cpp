/*
 * Keeps one process-wide flag for whether the rating prompt is showing and lets scene objects
 * follow it. Show raises the flag unless the settings store holds a refusal; the three choices
 * lower it through Choose, and RateNow then hands the store address to Services::OpenUrl.
 * RatePromptChoices polls the flag in Update and forwards its clicks to the same functions.
 */
#include "platform/services/rate_prompt.h"

#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/trace.h"
#include "platform/services/development.h"
#include "platform/services/services.h"
#include "platform/storage/settings_store.h"

namespace bf {

namespace {

bool showing = false;

// Clears the flag, so a second click on the same panel is ignored.
void Choose(const char* choice) {
    showing = false;
    Trace::Emit("rate_prompt", {{"state", "hidden"}, {"choice", choice}});
}

}  // namespace

void RatePrompt::Show() {
    if (SettingsStore::Current()->GetInt(kDeclinedKey, 0) != 0) {
        Trace::Emit("rate_prompt", {{"state", "declined"}});
        return;
    }
    showing = true;
    Trace::Emit("rate_prompt", {{"state", "shown"}, {"choices", {kRateNow, kLater, kNever}}});
}

bool RatePrompt::IsShowing() {
    return showing;
}

void RatePrompt::RateNow() {
    if (!showing) return;
    Choose(kRateNow);
    // Someone who has rated is not asked again.
    SettingsStore::Current()->SetInt(kDeclinedKey, 1);
    Services::OpenUrl(StorePageUrl());
}

// Stores nothing, so a later Show can offer the prompt again.
void RatePrompt::Later() {
    if (!showing) return;
    Choose(kLater);
}

void RatePrompt::Never() {
    if (!showing) return;
    Choose(kNever);
    SettingsStore::Current()->SetInt(kDeclinedKey, 1);
}

std::string RatePrompt::StorePageUrl() {
    return "market://details?id=" + Project::Get().packageId;
}

void RatePrompt::ResetForTests() {
    showing = false;
}

void RatePromptChoices::Update() {
    // An unset panel is skipped, and SetActive is called only when the state differs.
    if (GameObject* p = panel.get(); p && p->activeSelf() != RatePrompt::IsShowing())
        p->SetActive(RatePrompt::IsShowing());
}

void RatePromptChoices::Bind(TypeBuilder<RatePromptChoices>& t) {
    t.base<Behaviour>()
        .field("panel", &RatePromptChoices::panel)
        .method("RateNow", &RatePromptChoices::RateNow)
        .method("Later", &RatePromptChoices::Later)
        .method("Never", &RatePromptChoices::Never);
}

void RegisterServicesTypes() {
    RegisterCoreTypes();
    Registry::Register<RatePromptChoices>("RatePromptChoices");
    Registry::Register<DevelopmentOnly>("DevelopmentOnly");
}

}  // namespace bf
