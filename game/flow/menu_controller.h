// The menu scene: the mission buttons with their completed and open looks, the choice of a mission
// (which starts the level at it) and the deletion of everything stored.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class MenuController : public Behaviour {
public:
    // The look of the highest unlocked mission's button.
    Sprite lvl_opened;
    // The look of a finished mission's button.
    Sprite lvl_completed;
    // Entry i starts mission i + 1. Buttons past the highest unlocked mission keep the scene's
    // state and look.
    std::vector<Ref<Button>> lvl_buttons;

    static constexpr const char* kLevelScene = "volcano_island";

    // The saved progress, before any frame of the menu.
    void Awake() override;

    // Every mission before the highest unlocked one takes clicks with the completed look, the
    // highest with the open look. Past the last button (the whole chain played) every button takes
    // clicks with the completed look.
    void OpenLevels();
    // Starts mission `lvl` in the level; the mission number is never stored.
    void LoadLevel(int32_t lvl);
    // Deletes every stored key at once. The progress in memory stays, and the next save writes it
    // back; what is read from the store itself (the companions, the tutorial's key) is gone.
    void ClearData();

    static void Bind(TypeBuilder<MenuController>& t);

private:
    void Open(Button* button, const Sprite& look);
};

}  // namespace bf
