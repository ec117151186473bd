/*
 * Sums and copies mission records, and binds them to the registry under the names level data uses.
 */
#include "game/missions/task.h"

namespace bf {

// Adds up what the pairs still need, skipping null entries. Pairs of 3 and 2 give 5; after one
// count on the first they give 4. The total is computed afresh, so it follows every change to the
// shared pairs.
int32_t Task::TotalReq() const {
    int32_t total = 0;
    for (const auto& pair : task_keys_values)
        if (pair) total += pair->value;
    return total;
}

Task Task::Copy() const {
    Task copy;
    copy.action_req = action_req;
    copy.point = point;
    copy.radius = radius;
    copy.description = description;
    copy.reward = reward;
    copy.task_keys_values = task_keys_values;  // the same pair records, not new ones
    return copy;
}

void TaskKeyValuePair::Bind(TypeBuilder<TaskKeyValuePair>& t) {
    t.field("task_key", &TaskKeyValuePair::task_key).field("value", &TaskKeyValuePair::value);
}

void Task::Bind(TypeBuilder<Task>& t) {
    t.field("action_req", &Task::action_req)
        .field("task_keys_values", &Task::task_keys_values)
        .field("point", &Task::point)
        .field("radius", &Task::radius)
        .field("description", &Task::description)
        .field("reward", &Task::reward);
}

void RegisterTaskTypes() {
    RegisterEnum<TaskAction>("TaskAction",
                             {{"Eat", TaskAction::Eat}, {"Kill", TaskAction::Kill}, {"Reach", TaskAction::Reach}});
    Registry::Register<TaskKeyValuePair>("TaskKeyValuePair");
    Registry::Register<Task>("Task");
}

}  // namespace bf
