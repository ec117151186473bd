// The trace: JSON lines of what the game did at the platform's boundary, each stamped with the
// frame and the game time. Scenario tests and people read a run through it.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/core/json.h"

namespace bf {

namespace Trace {
// Output goes to the stream (not owned) when one is set; nothing is recorded otherwise.
void SetStream(std::ostream* out);
// Extra observer, used by tests and the runner to look at events as they happen.
void SetListener(std::function<void(const Json&)> listener);
bool Enabled();
// `fields` is an object; "frame", "t" and "ev" are added in front.
void Emit(std::string_view event, Json fields = Json::object());
}  // namespace Trace

}  // namespace bf
