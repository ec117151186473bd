// Registers every game component and record with the type registry, and resets the game's
// process-wide state.
#pragma once

namespace bf {
void RegisterGameTypes();
// The saved progress, the ads manager's statics and every singleton `Instance` as a fresh
// process has them. For tests, between cases, beside the engine's ResetProcessState.
void ResetGameState();
}
