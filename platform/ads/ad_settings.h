// Inside the ad SDK: where the simulation settings and the publisher key come from.
#pragma once
#include <string_view>

#include "platform/ads/ad_sdk.h"

namespace bf::ad_detail {

// The "ads" section of the project settings with the environment's overrides applied. A value
// that does not fit is reported in the log, naming its source, and the default is kept.
AdSimulation ReadSimulation();

// The configured publisher key and where it came from; `key` is empty when there is none. The
// view points into the environment or the project settings, so nothing copies the key.
struct KeySource {
    std::string_view key;
    const char* origin;  // for messages: never the key itself
};
KeySource ConfiguredKey();

}  // namespace bf::ad_detail
