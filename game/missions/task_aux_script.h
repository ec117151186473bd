// A second destination zone with a table of its own: entry i is a zone centre, a radius (0: no
// zone) and a label for the debug line. The scene's bindings select an entry; the sphere trigger on
// this object is the zone, and OnZoneReached is raised when the dolphin swims in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class TaskAuxScript : public Behaviour {
public:
    Event<> OnZoneReached;
    Ref<Transform> arrow;
    // The dolphin is inside the zone, or the selected entry has no zone.
    bool correct_zone = false;
    std::vector<Ref<Transform>> positions;
    std::vector<float> radiuses;
    std::vector<std::string> special_names;
    // The Euler angles last given to the arrow.
    Vector3 tmpVect3{0, 0, 0};
    // The selected entry.
    int32_t ID = 0;

    // Selects entry `id`: a zone-less entry switches the zone and the arrow off and counts as
    // reached; any other moves the zone onto its centre with its radius.
    void SetMission(int32_t id);
    // Logs entry `id` and moves the zone there with its radius, whatever that is, leaving the
    // selection as it was.
    void DebugActivateTask(int32_t id);

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void Bind(TypeBuilder<TaskAuxScript>& t);

private:
    // `id` indexes all three tables; otherwise an error is logged and nothing changes.
    bool HasEntry(int32_t id, const char* caller) const;
    void PlaceZone(int32_t id);
};

// The debug line of an entry: "-" for the position and the radius of a zone-less one.
std::string ZoneEntryLine(int32_t id, const Transform* position, float radius, const std::string& special);

}  // namespace bf
