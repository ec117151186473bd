/*
 * Links what happens in the level to the stored progress. Awake subscribes to the spawner's deaths
 * and the mission's completion; their handlers pay gold through StaticData, which also saves it,
 * and then show the result. The mission number lives in StaticData, outside the scene, so a method
 * that leaves the level sets it there and the freshly loaded scene picks it up in Awake.
 */
#include "game/flow/level_controller.h"

#include <string>

#include "game/creatures/npc_behaviour.h"
#include "game/flow/static_data.h"
#include "game/missions/tutorial_controller.h"
#include "game/monetisation/ads_manager.h"
#include "game/ui/popups.h"
#include "game/ui/sound_player.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/storage/settings_store.h"

namespace bf {

namespace {
constexpr Color kRewardColour{1, 0.9215686f, 0.0156863f, 1};
// The floating reward text appears this far ahead of the dolphin, in its own frame.
constexpr Vector3 kRewardOffset{0, 0, 12};
constexpr const char* kPopupKey = "Popup";

// Judged by the mission just finished, so it must be asked before NextLevel raises MissionLevel.
bool AsksForRating(int32_t mission) {
    return mission == 1 || mission == 3 || mission == 5;
}
}  // namespace

Ref<MainConroller> MainConroller::Instance;

void MainConroller::Awake() {
    // Set before the Init calls below, so code they run can already reach this controller.
    Instance = this;
    StaticData::Init();
    // pull and player are used without a null check, so the scene must assign both; the components
    // tested with an if are optional.
    pull->Init();
    if (spawn_controller) {
        spawn_controller->Init();
        spawn_controller->OnDeath.Add(this, &MainConroller::RewardForKill);
    }
    player->Init();
    // The roster reads the player, so it comes after it.
    if (ally_controller) ally_controller->Init();
    // The handler is added after SetTask, so only completions raised after the task is set pay a
    // reward.
    if (task_controller) {
        task_controller->Init();
        task_controller->SetTask(StaticData::MissionLevel);
        task_controller->OnComplete.Add(this, &MainConroller::OnTaskComplete);
    }
    ShowGold();
    // Read from the store as the saved progress reads it: anything but 1 is not completed.
    if (SettingsStore::Current()->GetInt("TutorialCompleted", 0) != 1 && tutorialObj)
        if (auto* tutorial = tutorialObj->GetComponent<TutorialController>()) tutorial->Show();
}

// Hides the joystick by making its images transparent; the objects themselves stay active.
void MainConroller::Pause() {
    Time::timeScale = 0;
    SetJoystickColour(Color{0, 0, 0, 0});
}

void MainConroller::Play() {
    Time::timeScale = 1;
    SetJoystickColour(Color{1, 1, 1, 1});
    ShowGold();
}

// Play comes first because the time scale is global: left at 0 by a pause, it would carry over
// into the loaded scene. MissionLevel is untouched, so the same mission runs again.
void MainConroller::Restart() {
    Play();
    SceneManager::LoadScene(kLevelScene);
}

void MainConroller::Menu() {
    Play();
    SceneManager::LoadScene(kMenuScene);
}

// Saves first, so progress changed only in memory is stored too.
void MainConroller::Quit() {
    StaticData::Save();
    Services::Quit();
}

void MainConroller::NextLevel() {
    Play();
    // Compared before MissionLevel moves on. Finishing mission 3 with 3 as the highest makes both
    // 4; replaying 2 with 5 as the highest moves on to 3 and leaves 5.
    if (StaticData::MissionLevel == StaticData::HigestLevel) StaticData::HigestLevel += 1;
    StaticData::MissionLevel += 1;
    StaticData::Save();
    SceneManager::LoadScene(kLevelScene);
}

void MainConroller::LoadLast() {
    StaticData::MissionLevel = StaticData::HigestLevel;
    SceneManager::LoadScene(kLevelScene);
}

void MainConroller::RewardForKill(NPCBehaviour* sender) {
    if (!sender) return;
    const int32_t reward = sender->reward;
    // Taken before AddGold, which may raise it. At level 1 with GoldTotal 90, a reward of 20 gives
    // 110, above the threshold of 100, so the level becomes 2 and 10 is left over.
    const int32_t level = StaticData::PlayerLevel;
    StaticData::AddGold(reward);
    if (StaticData::PlayerLevel > level && popup) popup->Show("Level UP!");
    if (Sounder* sounder = Sounder::Instance.get()) sounder->Play("event");
    ShowGold();
    GameObject* text = pull->Pop(kPopupKey);
    // The gold is already paid and saved here, so without a pooled text only the floating number
    // is lost.
    if (!text) return;
    if (auto* floating = text->GetComponent<InGamePopup>())
        floating->Show(player->position(), kRewardColour, "+" + std::to_string(reward), 0);
    // Done after Show, which is given the player's own position; the offset follows the player's
    // axes, not the world's.
    text->transform()->Translate(kRewardOffset, player->transform());
}

void MainConroller::TaskCompleted(int32_t reward) {
    // The win screen pauses the game; the gold label is refreshed when play resumes.
    if (win_screen) win_screen->Show(reward);
    if (AsksForRating(StaticData::MissionLevel)) RatePrompt::Show();
    StaticData::AddGold(reward);
    StaticData::Save();
    if (KoAdsManager* ads = KoAdsManager::Instance.get()) ads->ShowInterstitial();
}

// Needs no null check on task_controller, since the subscription is made only when it is set.
void MainConroller::OnTaskComplete() {
    TaskCompleted(task_controller->Current_task().reward);
}

void MainConroller::ShowGold() {
    if (gold) gold->SetText(std::to_string(StaticData::GoldCurrent));
}

void MainConroller::SetJoystickColour(const Color& c) {
    // The knob first, then its background.
    for (const Ref<GameObject>& part : {joystick, joystickBack})
        if (part)
            if (auto* image = part->GetComponent<Image>()) image->color = c;
}

void MainConroller::Bind(TypeBuilder<MainConroller>& t) {
    t.base<Behaviour>()
        .instance(&MainConroller::Instance)
        .field("player", &MainConroller::player)
        .field("pull", &MainConroller::pull)
        .field("spawn_controller", &MainConroller::spawn_controller)
        .field("task_controller", &MainConroller::task_controller)
        .field("popup", &MainConroller::popup)
        .field("gold", &MainConroller::gold)
        .field("ally_controller", &MainConroller::ally_controller)
        .field("win_screen", &MainConroller::win_screen)
        .field("lose_screen", &MainConroller::lose_screen)
        .field("tutorialObj", &MainConroller::tutorialObj)
        .field("joystickBack", &MainConroller::joystickBack)
        .field("joystick", &MainConroller::joystick)
        .field("water", &MainConroller::water)
        .method("Pause", &MainConroller::Pause)
        .method("Play", &MainConroller::Play)
        .method("Restart", &MainConroller::Restart)
        .method("Menu", &MainConroller::Menu)
        .method("Quit", &MainConroller::Quit)
        .method("NextLevel", &MainConroller::NextLevel)
        .method("LoadLast", &MainConroller::LoadLast)
        .method("TaskCompleted", &MainConroller::TaskCompleted);
}

}  // namespace bf
