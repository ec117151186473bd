#include "game/register_game.h"

namespace bf {

void RegisterGameTypes() {}

}  // namespace bf
