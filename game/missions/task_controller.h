// Runs the current mission of the level: shows it in the mission box and as a popup, counts the
// kills and meals the spawner reports against its keys, keeps the destination zone (the sphere
// trigger on this object) on the mission's point, turns the arrow toward it and raises OnComplete
// when the mission is done. It never moves on to another mission: the level is loaded afresh for
// that.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/missions/task.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace bf {

class Food;
class NPCBehaviour;
class PopupInfo;

// The on-screen mission box: the mission's text and how far it has come.
class MissionBox : public Behaviour {
public:
    Ref<Text> task;
    Ref<Text> progress;

    void SetText(const std::string& text);
    // "Completed: {now}/{req}".
    void SetProgress(int32_t now, int32_t req);
    void HideProgress();

    static void Bind(TypeBuilder<MissionBox>& t);
};

class TaskController : public Behaviour {
public:
    Event<> OnComplete;
    // The chain. Mission number n is entry n; numbers start at 1, so entry 0 is never played.
    std::vector<Task> tasks;
    Ref<PopupInfo> popup;
    Ref<MissionBox> task_box;
    Ref<Transform> arrow;
    // The Euler angles last given to the arrow.
    Vector3 tmpVect3{0, 0, 0};

    // Subscribes to the kills and meals of the level's spawner.
    void Init();
    // Starts mission `ID`. A number past the chain (after its last mission) leaves the level free
    // roaming: no mission, an empty box, no arrow, and nothing ever completes.
    void SetTask(int32_t ID);
    // Shows the count and raises OnComplete when nothing is missing.
    void Progress();
    // An eaten quest item.
    void ItemEated(Food* obj);

    const Task& Current_task() const { return current_task; }
    // A mission is running (false when free roaming).
    bool HasTask() const { return has_task; }
    // The count the running mission needed at its start.
    int32_t TotalReqAtStart() const { return total_req; }
    // The player is inside the destination zone.
    bool InZone() const { return correct_zone; }

    Routine cr_FollowDestination();

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void Bind(TypeBuilder<TaskController>& t);

private:
    void OnKill(NPCBehaviour* npc);
    void OnEat(Food* obj);
    // The counting rule shared by kills, spawner meals and quest items.
    void Count(const Food* obj, TaskAction kind);
    void MoveZoneToPoint();

    Task current_task;
    bool has_task = false;
    int32_t total_req = 0;
    bool correct_zone = false;
};

// The rule of every mission arrow: it looks at `centre` with its pitch fixed at 60 degrees,
// keeping the look's yaw and roll. Returns the Euler angles it gave the arrow.
Vector3 PointMissionArrow(Transform& arrow, const Vector3& centre);
// A destination zone reacts only to the dolphin's volumes, tagged "Player".
bool IsPlayerVolume(const Collider& other);

// MissionBox, TaskController, the mission records, the second zone, quest items and the radar.
void RegisterMissionTypes();

}  // namespace bf
