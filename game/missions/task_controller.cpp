/*
 * SetTask copies a mission out of the chain, fills the box and places the zone. After that,
 * spawner events and eaten quest items meet in Count, which lowers a pair's value and calls
 * Progress, and Progress raises OnComplete at zero. Reach missions skip counting and complete from
 * the trigger instead. The trigger also keeps correct_zone, which decides whether counts in a
 * zoned mission are accepted. Init has to run for spawner kills and meals to arrive at all.
 */
#include "game/missions/task_controller.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/creatures/bot_controller.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_behaviour.h"
#include "game/missions/quest_item.h"
#include "game/missions/radar.h"
#include "game/missions/task_aux_script.h"
#include "game/ui/popups.h"
#include "platform/physics/physics.h"

namespace bf {

namespace {
constexpr float kArrowPitch = 60;
constexpr const char* kPlayerTag = "Player";
}  // namespace

// ---- MissionBox --------------------------------------------------------------------------------

void MissionBox::SetText(const std::string& text) {
    if (task) task->SetText(text);
}

void MissionBox::SetProgress(int32_t now, int32_t req) {
    if (progress) progress->SetText(fmt::format("Completed: {0}/{1}", now, req));
}

// Blanks the label and leaves its object active, so a later SetProgress shows again without
// further steps.
void MissionBox::HideProgress() {
    if (progress) progress->SetText("");
}

void MissionBox::Bind(TypeBuilder<MissionBox>& t) {
    t.base<Behaviour>()
        .field("task", &MissionBox::task)
        .field("progress", &MissionBox::progress)
        .method("SetText", &MissionBox::SetText)
        .method("HideProgress", &MissionBox::HideProgress);
}

// ---- TaskController ----------------------------------------------------------------------------

void TaskController::Init() {
    // Without a spawner nothing is subscribed; quest items still count, because they call
    // ItemEated directly.
    BotController* spawner = BotController::Instance.get();
    if (!spawner) return;
    spawner->OnDeath.Add(this, &TaskController::OnKill);
    spawner->OnEated.Add(this, &TaskController::OnEat);
}

void TaskController::SetTask(int32_t ID) {
    // Settled first, since Progress, Count, Update and the trigger all rely on has_task. With 4
    // entries, IDs 0 to 3 start a mission, while 4 or a negative number does not.
    has_task = ID >= 0 && static_cast<size_t>(ID) < tasks.size();
    if (!has_task) {
        // Past the end of the chain: free roaming.
        current_task = Task{};
        total_req = 0;
        if (task_box) {
            task_box->SetText("");
            task_box->HideProgress();
        }
        if (arrow) arrow->gameObject()->SetActive(false);
        return;
    }
    current_task = tasks[static_cast<size_t>(ID)].Copy();
    // Taken before Progress runs, which subtracts the remaining count from it. It stays fixed
    // while the shared pairs count down.
    total_req = current_task.TotalReq();
    if (task_box) task_box->SetText(current_task.description);
    // A Reach mission bypasses Progress: with no pairs its remaining count would be 0 and it would
    // complete at the start.
    if (current_task.action_req == TaskAction::Reach) {
        if (task_box) task_box->HideProgress();
    } else {
        Progress();
    }
    if (current_task.point) current_task.point->gameObject()->SetActive(true);
    if (current_task.ZoneReq()) {
        if (auto* zone = GetComponent<SphereCollider>()) zone->radius = current_task.radius;
        // Puts the zone in place at once, since the routine waits a second before its first move.
        MoveZoneToPoint();
        StartCoroutine("cr_FollowDestination");
        if (arrow) arrow->gameObject()->SetActive(true);
    }
    if (popup) popup->Show(current_task.description);
}

void TaskController::Progress() {
    if (!has_task) return;
    const int32_t remaining = current_task.TotalReq();
    // With 5 needed at the start and 2 still missing, the box shows "Completed: 3/5".
    if (task_box) task_box->SetProgress(total_req - remaining, total_req);
    if (remaining == 0) OnComplete();
}

void TaskController::ItemEated(Food* obj) {
    Count(obj, TaskAction::Eat);
}

void TaskController::OnKill(NPCBehaviour* npc) {
    Count(npc, TaskAction::Kill);
}

void TaskController::OnEat(Food* obj) {
    Count(obj, TaskAction::Eat);
}

// Only the action kind of the current mission counts, so a meal during a Kill mission is ignored.
void TaskController::Count(const Food* obj, TaskAction kind) {
    if (!has_task || !obj || current_task.action_req != kind) return;
    // The first pair, in the mission's order, whose key the object carries; a later pair never
    // stands in for it, even when it is already done.
    TaskKeyValuePair* candidate = nullptr;
    // With pairs A then B, an object carrying both keys counts for A. Once A is at 0, that object
    // counts for nothing, even if B still needs some.
    for (const auto& pair : current_task.task_keys_values) {
        if (!pair) continue;
        const auto& keys = obj->task_keys;
        if (std::find(keys.begin(), keys.end(), pair->task_key) != keys.end()) {
            candidate = pair.get();
            break;
        }
    }
    // Stops a finished pair from going below zero, which would offset what other pairs still need.
    // It also keeps further kills or meals from reaching Progress and raising OnComplete again.
    if (!candidate || candidate->value <= 0) return;
    // A mission without a zone counts anywhere in the level.
    if (current_task.ZoneReq() && !correct_zone) return;
    candidate->value -= 1;
    Progress();
}

void TaskController::MoveZoneToPoint() {
    if (current_task.point) transform()->SetPosition(current_task.point->position());
}

// Looks again every second, so the zone follows a point that moves. It loops without end; when
// free roaming there is no point and ZoneReq is false, so a pass only keeps the arrow hidden.
Routine TaskController::cr_FollowDestination() {
    const WaitForSeconds second(1);
    while (true) {
        co_await second;
        MoveZoneToPoint();
        if (arrow) arrow->gameObject()->SetActive(current_task.ZoneReq() && !correct_zone);
    }
}

void TaskController::Update() {
    if (!has_task || !current_task.ZoneReq() || !arrow) return;
    // Aims at this object's own position, which is the zone's centre, and not at the mission's
    // point directly.
    tmpVect3 = PointMissionArrow(*arrow, transform()->position());
}

// LookAt has to come first, because yaw and roll are read back from its result before the pitch is
// replaced. A look of (10, 135, 0) becomes (60, 135, 0).
Vector3 PointMissionArrow(Transform& arrow, const Vector3& centre) {
    arrow.LookAt(centre);
    const Vector3 look = arrow.eulerAngles();
    const Vector3 angles{kArrowPitch, look.y, look.z};
    arrow.SetEulerAngles(angles);
    return angles;
}

bool IsPlayerVolume(const Collider& other) {
    return other.gameObject()->CompareTag(kPlayerTag);
}

void TaskController::OnTriggerEnter(Collider& other) {
    if (!IsPlayerVolume(other)) return;
    correct_zone = true;
    // The flag above is already set, so a listener of OnComplete sees InZone as true. Eat and Kill
    // missions only note the entry.
    if (has_task && current_task.action_req == TaskAction::Reach) OnComplete();
}

void TaskController::OnTriggerExit(Collider& other) {
    if (!IsPlayerVolume(other)) return;
    correct_zone = false;
}

// The routine's name must match the string SetTask gives to StartCoroutine.
void TaskController::Bind(TypeBuilder<TaskController>& t) {
    t.base<Behaviour>()
        .field("tasks", &TaskController::tasks)
        .field("popup", &TaskController::popup)
        .field("task_box", &TaskController::task_box)
        .field("arrow", &TaskController::arrow)
        .field("tmpVect3", &TaskController::tmpVect3)
        .getter("current_task", &TaskController::Current_task)
        .getter("total_req", &TaskController::TotalReqAtStart)
        .getter("correct_zone", &TaskController::InZone)
        .method("Init", &TaskController::Init)
        .method("SetTask", &TaskController::SetTask)
        .method("Progress", &TaskController::Progress)
        .routine("cr_FollowDestination", &TaskController::cr_FollowDestination);
}

void RegisterMissionTypes() {
    RegisterTaskTypes();
    Registry::Register<MissionBox>("MissionBox");
    Registry::Register<TaskController>("TaskController");
    Registry::Register<TaskAuxScript>("TaskAuxScript");
    Registry::Register<QuestItem>("QuestItem");
    Registry::Register<Radar>("Radar");
}

}  // namespace bf
