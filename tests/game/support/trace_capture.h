// Game tests record what game code sends to the trace without echoing the errors they provoke.
#pragma once
#include "tests/support/trace_recorder.h"

namespace bf::test {
class TraceCapture : public TraceRecorder {
public:
    TraceCapture() : TraceRecorder(true) {}
};
}  // namespace bf::test
