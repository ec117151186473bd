/*
 * Moves a trigger sphere to the table entry picked by SetMission and tracks whether the player is
 * inside it. Both entry points check the index with HasEntry before PlaceZone reads the tables.
 * The trigger callbacks then keep correct_zone up to date, while Update turns the arrow toward the
 * sphere.
 */
#include "game/missions/task_aux_script.h"

#include <fmt/format.h>

#include "game/missions/task_controller.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace bf {

// A non-zero radius with a null position still prints the size but keeps "-" for the place. Entry
// 2 with radius 5 and no centre gives "Position: -, Radius: 5.00".
std::string ZoneEntryLine(int32_t id, const Transform* position, float radius, const std::string& special) {
    std::string where = "-";
    std::string size = "-";
    if (radius != 0) {
        if (position) {
            const Vector3 p = position->position();
            where = fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
        }
        size = fmt::format("{:.2f}", radius);
    }
    return fmt::format("ID: {0}, Position: {1}, Radius: {2}, Special: {3}", id, where, size, special);
}

bool TaskAuxScript::HasEntry(int32_t id, const char* caller) const {
    // The sign is tested before the cast, because a negative id turned into size_t would become a
    // huge number.
    const auto fits = [id](size_t n) { return id >= 0 && static_cast<size_t>(id) < n; };
    if (fits(positions.size()) && fits(radiuses.size()) && fits(special_names.size())) return true;
    Log::Errorf("TaskAuxScript {}: {}({}): no such entry in positions ({}), radiuses ({}) and special_names ({})",
                gameObject()->Path(), caller, id, positions.size(), radiuses.size(), special_names.size());
    return false;
}

// The caller must have passed `id` through HasEntry, since the tables are indexed here without a
// check.
void TaskAuxScript::PlaceZone(int32_t id) {
    const size_t i = static_cast<size_t>(id);
    auto* zone = GetComponent<SphereCollider>();
    if (zone) zone->SetEnabled(true);
    // With no centre the zone stays where it is and still takes the entry's radius.
    if (const Transform* centre = positions[i].get()) transform()->SetPosition(centre->position());
    if (zone) zone->radius = radiuses[i];
    // The new place starts as not reached; the next player entry sets the flag.
    correct_zone = false;
}

void TaskAuxScript::SetMission(int32_t id) {
    if (!HasEntry(id, "SetMission")) return;
    ID = id;
    if (radiuses[static_cast<size_t>(id)] == 0) {
        if (auto* zone = GetComponent<SphereCollider>()) zone->SetEnabled(false);
        correct_zone = true;
        if (arrow) arrow->gameObject()->SetActive(false);
        return;
    }
    PlaceZone(id);
}

void TaskAuxScript::DebugActivateTask(int32_t id) {
    if (!HasEntry(id, "DebugActivateTask")) return;
    const size_t i = static_cast<size_t>(id);
    Log::Info(ZoneEntryLine(id, positions[i].get(), radiuses[i], special_names[i]));
    PlaceZone(id);
}

void TaskAuxScript::Update() {
    // ID is 0 before anything is selected, so empty tables have to be caught here as well.
    if (!arrow || ID < 0 || static_cast<size_t>(ID) >= radiuses.size() || radiuses[static_cast<size_t>(ID)] == 0)
        return;
    tmpVect3 = PointMissionArrow(*arrow, transform()->position());
}

void TaskAuxScript::OnTriggerEnter(Collider& other) {
    if (!IsPlayerVolume(other)) return;
    // Set before the event is raised, so a listener that reads the flag finds it true.
    correct_zone = true;
    OnZoneReached();
}

void TaskAuxScript::OnTriggerExit(Collider& other) {
    if (IsPlayerVolume(other)) correct_zone = false;
}

void TaskAuxScript::Bind(TypeBuilder<TaskAuxScript>& t) {
    t.base<Behaviour>()
        .field("arrow", &TaskAuxScript::arrow)
        .field("correct_zone", &TaskAuxScript::correct_zone)
        .field("positions", &TaskAuxScript::positions)
        .field("radiuses", &TaskAuxScript::radiuses)
        .field("special_names", &TaskAuxScript::special_names)
        .field("tmpVect3", &TaskAuxScript::tmpVect3)
        .field("ID", &TaskAuxScript::ID)
        .method("SetMission", &TaskAuxScript::SetMission)
        .method("DebugActivateTask", &TaskAuxScript::DebugActivateTask);
}

}  // namespace bf
