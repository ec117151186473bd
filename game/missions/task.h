// One mission of the level's chain: what kind it is, what counts toward it and how many are still
// needed, where it leads and what it pays. The chain itself is level data, kept by the mission
// controller; the code holds no mission of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/copy.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/core/serialize.h"

namespace bf {

enum class TaskAction : int32_t { Eat = 0, Kill = 1, Reach = 2 };

// One counted kind: objects whose task_keys hold `task_key` count, `value` of them still needed.
struct TaskKeyValuePair {
    std::string task_key;
    int32_t value = 0;

    static void Bind(TypeBuilder<TaskKeyValuePair>& t);
};

// A mission's pairs are shared between the level's list entry and the running copy (see Copy), so
// the list holds them by shared ownership; in data each is an ordinary record.
using TaskKeyValuePairs = std::vector<std::shared_ptr<TaskKeyValuePair>>;

struct Task {
    TaskAction action_req = TaskAction::Eat;
    TaskKeyValuePairs task_keys_values;
    // The destination, and the object the mission switches on when it starts.
    Ref<Transform> point;
    float radius = 0;
    std::string description;
    int32_t reward = 0;

    // Kills and meals count only inside the zone, and only then does the zone move and the arrow show.
    bool ZoneReq() const { return point && radius > 0; }
    // What is still missing; at the start, the whole count.
    int32_t TotalReq() const;
    // The same mission holding the same pair records: counting the copy down counts the list entry
    // down too. Each mission starts with a fresh load of the level, so it starts from the level's
    // numbers all the same.
    Task Copy() const;

    static void Bind(TypeBuilder<Task>& t);
};

template <>
struct Serializer<std::shared_ptr<TaskKeyValuePair>> {
    static void Read(const Json& j, std::shared_ptr<TaskKeyValuePair>& out, ReadContext& ctx) {
        out = std::make_shared<TaskKeyValuePair>();
        Serializer<TaskKeyValuePair>::Read(j, *out, ctx);
    }
    static Json Write(const std::shared_ptr<TaskKeyValuePair>& p, WriteContext& ctx) {
        return p ? Serializer<TaskKeyValuePair>::Write(*p, ctx) : Json();
    }
};

// A copied scene object gets pairs of its own: only Task::Copy shares them.
template <>
struct Copier<std::shared_ptr<TaskKeyValuePair>> {
    static void Copy(const std::shared_ptr<TaskKeyValuePair>& from, std::shared_ptr<TaskKeyValuePair>& to,
                     CopyContext&) {
        to = from ? std::make_shared<TaskKeyValuePair>(*from) : nullptr;
    }
};

// TaskAction by name, TaskKeyValuePair and Task.
void RegisterTaskTypes();

}  // namespace bf
