// The JSON type of every data file, script and trace line: keys keep the order they were written in.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bf {
using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest in what the game reads (scenes, prefabs, controllers,
// project settings, script lines). Copying, comparing and writing JSON recurse once per level, so
// deeper input is refused while it is parsed, before any of it is built.
constexpr int kMaxJsonDepth = 128;

// Parses outside input strictly: besides the grammar it refuses a NUL byte (the parser would stop
// there and ignore the rest), a key given twice in one object (the parser would keep the last)
// and nesting past kMaxJsonDepth. On failure false with a short reason that names the place
// ("line 3, column 7: ..." or "settings.fog: ...").
bool ParseJson(std::string_view text, Json& out, std::string* error);

// Whether a value built in memory nests deeper than `maxDepth` levels; walks without recursing.
bool JsonDeeperThan(const Json& j, int maxDepth);

// A text from outside input cut to at most `max` bytes (on a character boundary, "…" added), for
// echoing in one-line messages; control characters come out as escapes ("\n", "\u0001").
std::string Clip(std::string_view text, size_t max = 60);

}  // namespace bf
