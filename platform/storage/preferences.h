// The player's preferences (sound, screen, the under-water look, keys), kept apart from the game's
// progress in preferences.json of the configuration folder, so that clearing the progress leaves
// them alone. The file is plain JSON a person may edit: what of it is valid is used, every other
// setting takes its default with one warning naming it, and keys this version does not know are
// kept and written back as they were.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"

namespace bf {

struct PreferenceValues {
    float musicVolume = 0.8f;  // 0..1
    float effectsVolume = 1.0f;
    bool mute = false;
    bool fullscreen = false;
    int frameCap = 60;  // 30, 60, 120, or 0 for no cap
    bool vsync = true;
    bool underwaterEffect = true;
    // Action → key name, and action → gamepad button, as the key bindings name them. Only what the
    // file or the player set; the rest keeps the table's defaults.
    Json keys = Json::object();
    Json gamepad = Json::object();
    // Top-level keys this version does not know, kept as they were.
    Json unknown = Json::object();

    bool operator==(const PreferenceValues&) const = default;
};

namespace PreferencesFile {

inline constexpr std::string_view kFileName = "preferences.json";
inline constexpr int kFrameCaps[] = {30, 60, 120, 0};

// `option` when given, else $XDG_CONFIG_HOME/brinefall when that is an absolute path, else
// $HOME/.config/brinefall. Empty when no home folder can be found.
std::filesystem::path ResolveConfigDir(const std::string& option);

struct ReadResult {
    PreferenceValues values;
    // One line per setting that was not used, naming it ("musicVolume", "keys.Jump").
    std::vector<std::string> warnings;
};
// Reads as much of `text` as is valid: a file cut short keeps every setting read before the cut.
ReadResult Parse(std::string_view text);
Json ToJson(const PreferenceValues& values);
// Writes the whole file anew beside the old one, flushes it to the disk and renames it over the
// old one, so a crash leaves either the old file or the new one, never a mix. Creates the folder.
bool Write(const std::filesystem::path& file, const PreferenceValues& values, std::string* error);

}  // namespace PreferencesFile

// The preferences of the running game: read once at start-up, changed by the preferences panel,
// applied to the facilities that carry them (sound, keys, screen effects, the window) through
// the appliers, and written back to the file.
class Preferences {
public:
    // Reads `folder`/preferences.json (a missing file is a first start: the defaults, no warning);
    // each warning goes to the log with the file's name. Then applies them.
    static void Open(const std::filesystem::path& folder);
    static const std::filesystem::path& File();
    static const PreferenceValues& Get();
    // Changes the running preferences and applies them at once; the file is written by Save.
    static void Set(const PreferenceValues& values);
    static bool Dirty();
    // Writes the file when something changed since it was read or last written. False (and the
    // reason, logged) when it cannot be written; the preferences stay in effect.
    static bool Save(std::string* error = nullptr);

    using Applier = std::function<void(const PreferenceValues&)>;
    // Called with the preferences now and at every change; returns an id for RemoveApplier.
    static int AddApplier(Applier applier);
    static void RemoveApplier(int id);

    // Back to the defaults, no file, no appliers (tests).
    static void Reset();
};

}  // namespace bf
