// Registers every game component and record with the type registry.
#pragma once

namespace bf {
void RegisterGameTypes();
}
