// The smallest animator controller a creature of the game runs with: the parameters its
// behaviour drives, a swimming state and the death state, and no attack, so it never bites.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/animation/animator.h"
#include "platform/core/json.h"

namespace bf::test {

inline std::shared_ptr<const AnimatorController> QuietCreatureController(const std::string& name) {
    const Json j = {
        {"parameters",
         {{{"name", "Idle"}, {"type", "bool"}},
          {{"name", "Agrro"}, {"type", "bool"}},
          {{"name", "AttackRange"}, {"type", "bool"}},
          {{"name", "AttackEnable"}, {"type", "trigger"}},
          {{"name", "Rnd"}, {"type", "float"}}}},
        {"defaultState", "Swim"},
        {"states",
         {{{"name", "Swim"}, {"length", 1.0}, {"loop", true}}, {{"name", "Death"}, {"length", 1.0}}}}};
    std::string error;
    auto c = AnimatorController::FromJson(j, name, "animators/" + name + ".json", &error);
    EXPECT_TRUE(c) << error;
    return c;
}

}  // namespace bf::test
