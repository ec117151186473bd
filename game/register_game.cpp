#include "game/register_game.h"

#include "game/creatures/object_pool.h"
#include "game/flow/static_data.h"
#include "game/player/stat_type.h"

namespace bf {

void RegisterGameTypes() {
    RegisterStatType();
    Registry::Register<StaticData::AllyInfo>("AllyInfo");
    Registry::Register<MonoPull::PullNode>("PullNode");
    Registry::Register<MonoPull>("MonoPull");
}

}  // namespace bf
