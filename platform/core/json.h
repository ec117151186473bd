// The JSON type of every data file, script and trace line: keys keep the order they were written in.
#pragma once
#include <nlohmann/json.hpp>

namespace bf {
using Json = nlohmann::ordered_json;
}
