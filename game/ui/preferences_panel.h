// The preferences panel of the menu and the pause menu: music and effects volume (heard while the
// sliders move), mute, fullscreen or window, the frame cap, vsync, the under-water screen effect,
// and every key and gamepad button of the key bindings, each changed by pressing the new one. A
// change applies at once; the file is written when the panel closes.
#pragma once
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace bf {

class PreferencesPanel : public Behaviour {
public:
    Ref<Slider> music_volume;
    Ref<Slider> effects_volume;
    Ref<Text> music_value;  // "80 %"
    Ref<Text> effects_value;
    Ref<Text> mute_value;  // the labels of the buttons that change them
    Ref<Text> screen_value;
    Ref<Text> frame_cap_value;
    Ref<Text> vsync_value;
    Ref<Text> underwater_value;
    Ref<Text> message;             // what a key change did, or why it was refused
    Ref<GameObject> row_template;  // inactive: "Label" text, "Key" and "Pad" buttons with a "Label" text each
    Ref<RectTransform> rows;       // where the rows go, one under another
    float row_height = 30;
    Ref<ControlNavigator> navigator;
    Ref<AudioSource> effects_preview;  // played while the effects slider moves

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void ToggleMute();
    void ToggleFullscreen();
    void NextFrameCap();
    void ToggleVsync();
    void ToggleUnderwaterEffect();
    // Every key and gamepad button back to the defaults.
    void ResetKeys();
    // Waits for the next key (or gamepad button) for action number `index` of the key bindings.
    void ChooseKey(int32_t index);
    void ChooseGamepadButton(int32_t index);
    // The controls as the preferences have them now.
    void Refresh();

    static void Bind(TypeBuilder<PreferencesPanel>& t);

private:
    struct Row {
        Ref<Text> key;
        Ref<Text> pad;
    };
    void BuildRows();
    void RefreshRows();
    void Choose(int32_t index, bool gamepad);
    void Chosen(const std::string& action, bool gamepad, const std::string& name, bool fromGamepad);
    void Say(const std::string& text);
    std::vector<Row> rows_;
    unsigned shownRevision_ = 0;
    bool built_ = false;
};

}  // namespace bf
