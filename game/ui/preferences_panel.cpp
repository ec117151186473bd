/*
 * Shows the stored preferences and writes each edit straight back to them. A control's handler
 * goes through Change, which edits a copy of all the values and sets it, and the labels are then
 * redrawn from what is stored. Key rows are built once from the KeyBindings table and share its
 * index, so a row number identifies an action. Rebinding takes two steps: Choose marks the row and
 * starts a capture, and Chosen later handles the press. Closing the panel cancels a waiting
 * capture and saves the preferences.
 */
#include "game/ui/preferences_panel.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/key_bindings.h"
#include "platform/storage/preferences.h"

namespace bf {

namespace {

// Rounds to the nearest whole number, so 0.796 reads "80 %" where cutting off the decimals would
// give 79.
std::string Percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + " %";
}

std::string OnOff(bool v) {
    return v ? "On" : "Off";
}

std::string FrameCapText(int cap) {
    return cap > 0 ? std::to_string(cap) + " per second" : "Unlimited";
}

void Show(const Ref<Text>& label, const std::string& text) {
    // Update comes through here every frame, so the label is set only when its text really
    // differs.
    if (Text* t = label.get(); t && t->text() != text) t->SetText(text);
}

template <class F>
void Change(F&& edit) {
    // A full copy is edited and set as a whole, so the preferences that the edit does not touch
    // keep their values.
    PreferenceValues p = Preferences::Get();
    edit(p);
    Preferences::Set(p);
}

Text* TextAt(GameObject& row, std::string_view path) {
    Transform* t = row.transform()->Find(path);
    // Null when either the path or the component is missing; callers check before use.
    return t ? t->gameObject()->GetComponent<Text>() : nullptr;
}

Button* ButtonAt(GameObject& row, std::string_view path) {
    Transform* t = row.transform()->Find(path);
    return t ? t->gameObject()->GetComponent<Button>() : nullptr;
}

const char* kWaiting = "...";

}  // namespace

void PreferencesPanel::Awake() {
    if (Slider* s = music_volume.get())
        s->onValueChanged.Add(this, [this](float v) {
            Change([v](PreferenceValues& p) { p.musicVolume = v; });
            Show(music_value, Percent(v));
        });
    if (Slider* s = effects_volume.get())
        s->onValueChanged.Add(this, [this](float v) {
            Change([v](PreferenceValues& p) { p.effectsVolume = v; });
            Show(effects_value, Percent(v));
            // Heard while it moves: a short sound at the new level, not one on top of another.
            if (AudioSource* a = effects_preview.get(); a && a->isActiveAndEnabled() && !a->isPlaying())
                a->Play();
        });
    BuildRows();
}

void PreferencesPanel::OnEnable() {
    Say("");
    Refresh();
    if (ControlNavigator* n = navigator.get()) n->Focus(0);
}

void PreferencesPanel::OnDisable() {
    // A capture still waiting would otherwise take the next press made after the panel has closed
    // and rebind a key with it.
    Input::CancelCapture();
    Preferences::Save();
}

void PreferencesPanel::Update() {
    // Keys may change outside the panel (the fullscreen key, a loaded table).
    if (shownRevision_ != KeyBindings::Revision()) RefreshRows();
    const PreferenceValues& p = Preferences::Get();
    Show(screen_value, p.fullscreen ? "Fullscreen" : "Window");
}

void PreferencesPanel::BuildRows() {
    GameObject* templ = row_template.get();
    RectTransform* parent = rows.get();
    // built_ keeps a second call from adding the rows again. It stays false while the template or
    // the parent is missing, so nothing counts as built then.
    if (built_ || !templ || !parent) return;
    built_ = true;
    const auto& table = KeyBindings::All();
    for (size_t i = 0; i < table.size(); ++i) {
        GameObject* row = Instantiate(*templ, parent->transform());
        row->name = "Row" + std::to_string(i + 1);
        if (auto* rt = row->GetComponent<RectTransform>())
            rt->anchoredPosition.y = -row_height * static_cast<float>(i);
        // The template is inactive, so its copy is switched on here.
        row->SetActive(true);
        if (Text* label = TextAt(*row, "Label")) label->SetText(table[i].label);
        // The handlers run long after the loop, so each captures its own row's index by value.
        const auto index = static_cast<int32_t>(i);
        Button* key = ButtonAt(*row, "Key");
        Button* pad = ButtonAt(*row, "Pad");
        if (key) key->onClick.Add(this, [this, index] { ChooseKey(index); });
        if (pad) pad->onClick.Add(this, [this, index] { ChooseGamepadButton(index); });
        if (ControlNavigator* n = navigator.get()) {
            // Added key first, then pad, row by row, in the order of the table.
            n->Add(key);
            n->Add(pad);
        }
        // Pushed even when a label is missing, so that rows_[i] stays in step with table[i].
        rows_.push_back({TextAt(*row, "Key/Label"), TextAt(*row, "Pad/Label")});
    }
}

void PreferencesPanel::Refresh() {
    const PreferenceValues& p = Preferences::Get();
    if (Slider* s = music_volume.get()) s->SetValue(p.musicVolume);
    if (Slider* s = effects_volume.get()) s->SetValue(p.effectsVolume);
    Show(music_value, Percent(p.musicVolume));
    Show(effects_value, Percent(p.effectsVolume));
    Show(mute_value, p.mute ? "Muted" : "Sound on");
    Show(screen_value, p.fullscreen ? "Fullscreen" : "Window");
    Show(frame_cap_value, FrameCapText(p.frameCap));
    Show(vsync_value, OnOff(p.vsync));
    Show(underwater_value, OnOff(p.underwaterEffect));
    RefreshRows();
}

void PreferencesPanel::RefreshRows() {
    // Update compares this with the current revision and leaves the rows alone until the bindings
    // change again.
    shownRevision_ = KeyBindings::Revision();
    const auto& table = KeyBindings::All();
    for (size_t i = 0; i < rows_.size() && i < table.size(); ++i) {
        // An action without a key shows "-" rather than an empty button.
        Show(rows_[i].key, table[i].key.empty() ? "-" : table[i].key);
        Show(rows_[i].pad, table[i].gamepad.empty() ? "-" : table[i].gamepad);
    }
}

void PreferencesPanel::ToggleMute() {
    Change([](PreferenceValues& p) { p.mute = !p.mute; });
    // Redraws from the stored values, so the label shows what the preferences hold after the
    // change.
    Refresh();
}

void PreferencesPanel::ToggleFullscreen() {
    Change([](PreferenceValues& p) { p.fullscreen = !p.fullscreen; });
    Refresh();
}

void PreferencesPanel::NextFrameCap() {
    Change([](PreferenceValues& p) {
        const auto& caps = PreferencesFile::kFrameCaps;
        const size_t n = std::size(caps);
        size_t at = 0;
        // The bound stops the scan at the end of the list if the cap is not in it. From the last
        // entry, n - 1, the step below gives n % n = 0, so the choice wraps round to the first.
        while (at < n && caps[at] != p.frameCap)
            ++at;
        p.frameCap = caps[(at + 1) % n];
    });
    Refresh();
}

void PreferencesPanel::ToggleVsync() {
    Change([](PreferenceValues& p) { p.vsync = !p.vsync; });
    Refresh();
}

void PreferencesPanel::ToggleUnderwaterEffect() {
    Change([](PreferenceValues& p) { p.underwaterEffect = !p.underwaterEffect; });
    Refresh();
}

void PreferencesPanel::ResetKeys() {
    // A press still awaited would otherwise bind its action again after the reset.
    Input::CancelCapture();
    Change([](PreferenceValues& p) {
        // Chosen stores its changes in these two objects by action, so emptying them drops every
        // stored choice.
        p.keys = Json::object();
        p.gamepad = Json::object();
    });
    Say("Every key and button is back to its default");
    Refresh();
}

void PreferencesPanel::ChooseKey(int32_t index) {
    Choose(index, false);
}

void PreferencesPanel::ChooseGamepadButton(int32_t index) {
    Choose(index, true);
}

void PreferencesPanel::Choose(int32_t index, bool gamepad) {
    const auto& table = KeyBindings::All();
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return;
    // Clears the "..." of an earlier choice on another row. It also brings shownRevision_ up to
    // date, so that Update does not overwrite the new "..." on the next frame.
    RefreshRows();
    // Copied because the callback needs it after this method has returned; label is used only
    // before that.
    const std::string action = table[static_cast<size_t>(index)].action;
    const std::string& label = table[static_cast<size_t>(index)].label;
    if (static_cast<size_t>(index) < rows_.size())
        Show(gamepad ? rows_[index].pad : rows_[index].key, kWaiting);
    Say(gamepad ? "Press the gamepad button for " + label + " (Escape keeps it)"
                : "Press the new key for " + label + " (Escape keeps it)");
    // The press may come when the panel is gone, so the callback holds a Ref and calls Chosen only
    // if it still leads to a panel.
    Ref<PreferencesPanel> self(this);
    Input::CaptureNextPress([self, action, gamepad](const std::string& name, bool fromGamepad) {
        if (PreferencesPanel* panel = self.get()) panel->Chosen(action, gamepad, name, fromGamepad);
    });
}

void PreferencesPanel::Chosen(const std::string& action, bool gamepad, const std::string& name,
                              bool fromGamepad) {
    // Looked up again by action, since the press arrives later than the choice.
    const KeyBinding* b = KeyBindings::Find(action);
    if (!b) return;
    const std::string label = b->label;
    std::string why;
    // Tested before the device check, so Escape on the keyboard also ends a wait for a gamepad
    // button. For the same reason Escape cannot be chosen as a key here.
    if (!fromGamepad && Keys::Equal(name, "Escape")) {
        Say(label + " keeps " + (gamepad ? (b->gamepad.empty() ? "no button" : b->gamepad) : b->key));
    } else if (gamepad != fromGamepad) {
        Say(gamepad ? name + " is a key: press a gamepad button for " + label
                    : name + " is a gamepad button: press a key for " + label);
    } else if (gamepad ? KeyBindings::SetGamepad(action, name, &why)
                       : KeyBindings::SetKey(action, name, &why)) {
        // Stored only after the bindings have accepted the name; a refused one leaves the
        // preferences as they were.
        Change([&](PreferenceValues& p) { (gamepad ? p.gamepad : p.keys)[action] = name; });
        Say(label + ": " + name);
    } else {
        Say("Refused: " + why);
    }
    // Each outcome above ends here, which replaces the "..." with the binding now in force.
    RefreshRows();
}

void PreferencesPanel::Say(const std::string& text) {
    Show(message, text);
}

void PreferencesPanel::Bind(TypeBuilder<PreferencesPanel>& t) {
    t.base<Behaviour>()
        .field("music_volume", &PreferencesPanel::music_volume)
        .field("effects_volume", &PreferencesPanel::effects_volume)
        .field("music_value", &PreferencesPanel::music_value)
        .field("effects_value", &PreferencesPanel::effects_value)
        .field("mute_value", &PreferencesPanel::mute_value)
        .field("screen_value", &PreferencesPanel::screen_value)
        .field("frame_cap_value", &PreferencesPanel::frame_cap_value)
        .field("vsync_value", &PreferencesPanel::vsync_value)
        .field("underwater_value", &PreferencesPanel::underwater_value)
        .field("message", &PreferencesPanel::message)
        .field("row_template", &PreferencesPanel::row_template)
        .field("rows", &PreferencesPanel::rows)
        .field("row_height", &PreferencesPanel::row_height)
        .field("navigator", &PreferencesPanel::navigator)
        .field("effects_preview", &PreferencesPanel::effects_preview)
        .method("ToggleMute", &PreferencesPanel::ToggleMute)
        .method("ToggleFullscreen", &PreferencesPanel::ToggleFullscreen)
        .method("NextFrameCap", &PreferencesPanel::NextFrameCap)
        .method("ToggleVsync", &PreferencesPanel::ToggleVsync)
        .method("ToggleUnderwaterEffect", &PreferencesPanel::ToggleUnderwaterEffect)
        .method("ResetKeys", &PreferencesPanel::ResetKeys)
        .method("ChooseKey", &PreferencesPanel::ChooseKey)
        .method("ChooseGamepadButton", &PreferencesPanel::ChooseGamepadButton)
        .method("Refresh", &PreferencesPanel::Refresh);
}

}  // namespace bf
