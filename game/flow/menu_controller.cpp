#include "game/flow/menu_controller.h"

#include <algorithm>

#include "game/flow/static_data.h"
#include "platform/core/world.h"
#include "platform/storage/settings_store.h"

namespace bf {

void MenuController::Awake() {
    StaticData::Init();
}

void MenuController::Open(Button* button, const Sprite& look) {
    if (!button) return;
    button->SetInteractable(true);
    if (Image* image = button->GetComponent<Image>()) image->sprite = look;
}

void MenuController::OpenLevels() {
    // A damaged store can hold no highest mission (read as 0): mission 1 is always open, so the
    // menu never leaves nothing to play.
    const int32_t h = std::max(StaticData::HigestLevel, 1);
    const auto count = static_cast<int32_t>(lvl_buttons.size());
    // Past the last button every mission has been played: none of them is the open one.
    const int32_t completed = std::clamp(h - 1, 0, count);
    for (int32_t i = 0; i < completed; ++i)
        Open(lvl_buttons[static_cast<size_t>(i)].get(), lvl_completed);
    if (h <= count) Open(lvl_buttons[static_cast<size_t>(h - 1)].get(), lvl_opened);
}

void MenuController::LoadLevel(int32_t lvl) {
    StaticData::MissionLevel = lvl;
    SceneManager::LoadScene(kLevelScene);
}

void MenuController::ClearData() {
    if (SettingsStore* store = SettingsStore::Current()) store->DeleteAll();
}

void MenuController::Bind(TypeBuilder<MenuController>& t) {
    t.base<Behaviour>()
        .field("lvl_opened", &MenuController::lvl_opened)
        .field("lvl_completed", &MenuController::lvl_completed)
        .field("lvl_buttons", &MenuController::lvl_buttons)
        .method("OpenLevels", &MenuController::OpenLevels)
        .method("LoadLevel", &MenuController::LoadLevel)
        .method("ClearData", &MenuController::ClearData);
}

}  // namespace bf
