// Runs one level scene: starts the level's components in a fixed order when the scene is
// created, pays the gold for kills and for a completed mission, pauses and resumes the game and
// leaves the level (restart, menu, next or highest mission) by loading a scene afresh.
#pragma once
#include <cstdint>

#include "game/companions/ally_controller.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/object_pool.h"
#include "game/missions/task_controller.h"
#include "game/player/player_controller.h"
#include "game/ui/win_screen.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class NPCBehaviour;
class PopupInfo;

class MainConroller : public Behaviour {
public:
    static Ref<MainConroller> Instance;

    Ref<PlayerController> player;
    Ref<MonoPull> pull;
    Ref<BotController> spawn_controller;
    Ref<TaskController> task_controller;
    Ref<PopupInfo> popup;
    Ref<Text> gold;
    Ref<AllyController> ally_controller;
    Ref<WinScreen> win_screen;
    // Switched on by the player's death.
    Ref<GameObject> lose_screen;
    // Carries the tutorial.
    Ref<GameObject> tutorialObj;
    Ref<GameObject> joystickBack;
    Ref<GameObject> joystick;
    // The water surface; creatures compare their height with it.
    Ref<Transform> water;

    static constexpr const char* kLevelScene = "volcano_island";
    static constexpr const char* kMenuScene = "menu";

    // The start-up sequence, before any frame of the scene.
    void Awake() override;

    void Pause();
    void Play();
    void Restart();
    void Menu();
    void NextLevel();
    void LoadLast();
    // The pause menu's way out of the game: saves the progress and ends the application.
    void Quit();

    // The kill reward of a creature that died (the spawner's OnDeath): its reward in gold, a
    // possible level-up message, the sound "event" and a yellow floating "+reward" ahead of the
    // dolphin.
    void RewardForKill(NPCBehaviour* sender);
    // The answer to a completed mission paying `reward`.
    void TaskCompleted(int32_t reward);

    static void Bind(TypeBuilder<MainConroller>& t);

private:
    // OnComplete of the mission controller: the running mission's reward.
    void OnTaskComplete();
    void ShowGold();
    void SetJoystickColour(const Color& c);
};

}  // namespace bf
