// The rate-this-app prompt: an overlay offering "Rate now" (opens this app's store page),
// "Later" and "Never" (remembered in the settings store, so it is not offered again). A renderer
// draws the overlay from IsShowing(); headless runs see it in the trace ("rate_prompt").
#pragma once
#include <string>

#include "platform/core/object.h"

namespace bf {

template <class T>
class TypeBuilder;

namespace RatePrompt {
inline constexpr const char* kRateNow = "Rate now";
inline constexpr const char* kLater = "Later";
inline constexpr const char* kNever = "Never";
// Settings-store key that is 1 once the player chose "Never" or rated.
inline constexpr const char* kDeclinedKey = "RatePromptDeclined";

// Shows the overlay unless the player declined or rated before.
void Show();
bool IsShowing();
// The three choices; each hides the overlay. Ignored while it is not showing.
void RateNow();
void Later();
void Never();
// "market://details?id=" and the package id of the project.
std::string StorePageUrl();
// Tests: hidden again (the settings store is the test's own).
void ResetForTests();
}  // namespace RatePrompt

// The overlay in a scene: shows `panel` while the prompt is showing, and lets the panel's buttons
// reach the prompt through click bindings in scene data.
class RatePromptChoices : public Behaviour {
public:
    Ref<GameObject> panel;

    void Update() override;
    void RateNow() { RatePrompt::RateNow(); }
    void Later() { RatePrompt::Later(); }
    void Never() { RatePrompt::Never(); }

    static void Bind(TypeBuilder<RatePromptChoices>& t);
};

// Registers RatePromptChoices and DevelopmentOnly (and the core types first); may be called more
// than once.
void RegisterServicesTypes();

}  // namespace bf
