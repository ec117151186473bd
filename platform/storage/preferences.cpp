/*
 * Reads, holds and saves the player's settings as a JSON file that may be damaged or edited by
 * hand. Open feeds the text to Parse, where PartialReader rescues what comes before a fault and
 * the Read helpers replace defaults only with valid values. Set changes the shared State, marks it
 * dirty and runs the appliers; Save then passes the values to Write, which replaces the file by
 * way of a temporary one. Open keeps registered appliers and calls them too, so they may be added
 * before or after it.
 */
#include "platform/storage/preferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/core/log.h"

namespace bf {

namespace fs = std::filesystem;

namespace {

// Builds what a JSON text holds up to the first fault: values are added to their container only
// once read whole, and at a fault every open container keeps the members it had finished, so a
// file cut short keeps everything before the cut.
class PartialReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return Add(Json()); }
    bool boolean(bool v) { return Add(Json(v)); }
    bool number_integer(number_integer_t v) { return AddNumber(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return AddNumber(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return AddNumber(Json(v)); }
    bool string(string_t& v) { return Add(Json(v)); }
    bool binary(binary_t&) { return Add(Json()); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    // The key waits in the open object until its value is complete, even while nested containers
    // are read. Add then stores the value under it, so a repeated key keeps its last value.
    bool key(string_t& k) {
        open_.back().key = k;
        return true;
    }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // The order matters: the doubtful number is dropped and the key path gathered while the
    // containers are still open, then they are closed from the inside out. For
    // {"keys":{"Jump":"Space","Fire":"X cut off there, errorKey becomes "keys.Fire" and root still
    // holds Jump.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        errorAt = position;
        // A number just before the fault may have been cut short itself ("3" of "30").
        if (lastWasNumber_ && !open_.empty()) {
            // With "musicVolume":0 cut from 0.5, keeping the 0 would silence the music.
            Json& c = open_.back().value;
            if (c.is_object())
                c.erase(open_.back().key);
            else if (!c.empty())
                c.erase(c.size() - 1);
        }
        for (const Container& c : open_)
            if (c.value.is_object() && !c.key.empty()) errorKey += (errorKey.empty() ? "" : ".") + c.key;
        while (!open_.empty())
            Close();
        return false;
    }

    Json root;
    bool haveRoot = false;
    std::size_t errorAt = 0;  // 0: no fault
    std::string errorKey;     // the setting being read there, "keys.Jump"; empty before the first

private:
    struct Container {
        Json value;
        std::string key;
    };
    // The flag is set after Add, because Add clears it for every value, closed containers
    // included.
    bool AddNumber(Json v) {
        Add(std::move(v));
        lastWasNumber_ = true;
        return true;
    }
    bool Add(Json v) {
        lastWasNumber_ = false;
        if (open_.empty()) {
            root = std::move(v);
            haveRoot = true;
        } else if (open_.back().value.is_object()) {
            open_.back().value[open_.back().key] = std::move(v);
        } else {
            open_.back().value.push_back(std::move(v));
        }
        return true;
    }
    bool Open(Json v) {
        // At most kMaxJsonDepth containers are open at once; returning false stops the parser.
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
        open_.push_back({std::move(v), {}});
        return true;
    }
    bool Close() {
        // Moved out before the pop destroys the container; Add then puts it into the parent, now
        // at the back.
        Json v = std::move(open_.back().value);
        open_.pop_back();
        return Add(std::move(v));
    }
    std::vector<Container> open_;
    bool lastWasNumber_ = false;
};

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

void ReadVolume(const Json& j, std::string_view key, float& out, std::vector<std::string>& warnings) {
    // Tested as a double before narrowing, so 1.00000001 is refused rather than rounded to 1. On
    // refusal, out keeps the default it came with.
    if (j.is_number() && j.get<double>() >= 0 && j.get<double>() <= 1) {
        out = static_cast<float>(j.get<double>());
        return;
    }
    warnings.push_back(Quoted(key) + " is not a number from 0 to 1; the default is used");
}

void ReadBool(const Json& j, std::string_view key, bool& out, std::vector<std::string>& warnings) {
    if (j.is_boolean()) {
        out = j.get<bool>();
        return;
    }
    warnings.push_back(Quoted(key) + " is not true or false; the default is used");
}

void ReadFrameCap(const Json& j, int& out, std::vector<std::string>& warnings) {
    // 60.0 is refused, as a JSON number with a decimal point is read as a float.
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        for (int cap : PreferencesFile::kFrameCaps)
            if (v == cap) {
                out = cap;
                return;
            }
    }
    warnings.push_back("\"frameCap\" is not 30, 60, 120 or 0 (no cap); the default is used");
}

// Action → name; entries that are not texts are dropped one by one.
void ReadNames(const Json& j, std::string_view key, Json& out, std::vector<std::string>& warnings) {
    if (!j.is_object()) {
        warnings.push_back(Quoted(key) + " is not an object of actions; the default keys are used");
        return;
    }
    for (const auto& [action, name] : j.items()) {
        if (name.is_string())
            out[action] = name;
        else
            warnings.push_back(Quoted(std::string(key) + "." + action) +
                               " is not a text; the default is used");
    }
}

// Makes a rename in the directory last through a power cut; an empty path means the current
// directory.
bool SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The shortest decimal that reads back as the same float: 0.3, not 0.30000001192092896.
Json Volume(float v) {
    // A volume of 1 prints as "1" and becomes an integer, which ReadVolume accepts. The value must
    // be finite: "nan" is not JSON, and parse would throw.
    return Json::parse(fmt::format("{}", v));
}

}  // namespace

namespace PreferencesFile {

// The first usable source wins: the option as given, then XDG_CONFIG_HOME, HOME and the account's
// home directory. A relative XDG_CONFIG_HOME is skipped. Passed to Preferences::Open, an empty
// result means there is no file.
fs::path ResolveConfigDir(const std::string& option) {
    if (!option.empty()) return fs::path(option);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "brinefall";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".config" / "brinefall";
    const struct passwd* account = getpwuid(getuid());
    if (account && account->pw_dir && *account->pw_dir)
        return fs::path(account->pw_dir) / ".config" / "brinefall";
    return {};
}

ReadResult Parse(std::string_view text) {
    ReadResult r;
    PartialReader reader;
    // The two flags make text after the closing brace a fault and let comments pass. With such
    // trailing text, root is already complete and is used in full.
    Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, true, true);
    if (reader.errorAt != 0)
        r.warnings.push_back((reader.errorKey.empty() ? std::string() : Quoted(reader.errorKey) + ": ") +
                             "the file is damaged from byte " + std::to_string(reader.errorAt) +
                             " on; the settings from there on take their defaults");
    if (!reader.haveRoot) return r;
    if (!reader.root.is_object()) {
        r.warnings.push_back("the file does not hold an object of settings; every setting takes its default");
        return r;
    }
    PreferenceValues& v = r.values;
    // Unknown keys are kept so that ToJson can write them back and a save does not drop them.
    for (const auto& [key, value] : reader.root.items()) {
        if (key == "musicVolume")
            ReadVolume(value, key, v.musicVolume, r.warnings);
        else if (key == "effectsVolume")
            ReadVolume(value, key, v.effectsVolume, r.warnings);
        else if (key == "mute")
            ReadBool(value, key, v.mute, r.warnings);
        else if (key == "fullscreen")
            ReadBool(value, key, v.fullscreen, r.warnings);
        else if (key == "frameCap")
            ReadFrameCap(value, v.frameCap, r.warnings);
        else if (key == "vsync")
            ReadBool(value, key, v.vsync, r.warnings);
        else if (key == "underwaterEffect")
            ReadBool(value, key, v.underwaterEffect, r.warnings);
        else if (key == "keys")
            ReadNames(value, key, v.keys, r.warnings);
        else if (key == "gamepad")
            ReadNames(value, key, v.gamepad, r.warnings);
        else
            v.unknown[key] = value;
    }
    return r;
}

Json ToJson(const PreferenceValues& v) {
    Json j = Json::object();
    j["musicVolume"] = Volume(v.musicVolume);
    j["effectsVolume"] = Volume(v.effectsVolume);
    j["mute"] = v.mute;
    j["fullscreen"] = v.fullscreen;
    j["frameCap"] = v.frameCap;
    j["vsync"] = v.vsync;
    j["underwaterEffect"] = v.underwaterEffect;
    j["keys"] = v.keys;
    j["gamepad"] = v.gamepad;
    // Known settings win: an unknown entry never replaces a key written above.
    for (const auto& [key, value] : v.unknown.items())
        if (!j.contains(key)) j[key] = value;
    return j;
}

bool Write(const fs::path& file, const PreferenceValues& values, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "cannot write " + file.string() + ": " + what;
        return false;
    };
    std::error_code ec;
    const fs::path dir = file.parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    const std::string text = ToJson(values).dump(2) + "\n";
    fs::path temp = file;
    // Beside the target, so the rename stays in one directory and replaces the file in one step.
    // O_TRUNC clears what an interrupted save left behind.
    temp += ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::strerror(errno));
    size_t done = 0;
    // write may take only part of the text, so done advances by what was accepted; a call
    // interrupted by a signal is tried again.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Copied first, since close and remove may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            fs::remove(temp, ec);
            return fail(why);
        }
        done += static_cast<size_t>(n);
    }
    // On the disk before the rename, so the name never points at a file still being written.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        fs::remove(temp, ec);
        return fail(why);
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail(ec.message());
    }
    // The new file is already in place, so a failure here does not fail the save.
    SyncDirectory(dir);
    return true;
}

}  // namespace PreferencesFile

namespace {

struct State {
    PreferenceValues values;
    // Empty when the settings live in memory only.
    fs::path file;
    // Set by a change since the last Open or successful write, even if the values were changed
    // back.
    bool dirty = false;
    int nextId = 1;
    std::vector<std::pair<int, Preferences::Applier>> appliers;
};

State& S() {
    static State s;
    return s;
}

void ApplyAll() {
    // A copy: an applier may add or remove appliers.
    const auto appliers = S().appliers;
    // Values are read afresh for each applier, so if one calls Set, the later ones get the new
    // values.
    for (const auto& [id, apply] : appliers)
        apply(S().values);
}

}  // namespace

void Preferences::Open(const fs::path& folder) {
    State& s = S();
    // Cleared first, so a missing file gives the defaults and not the previous folder's values.
    s.values = {};
    s.dirty = false;
    s.file = folder.empty() ? fs::path() : folder / PreferencesFile::kFileName;
    if (!s.file.empty()) {
        std::ifstream in(s.file, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            auto r = PreferencesFile::Parse(text.str());
            for (const std::string& w : r.warnings)
                Log::Warningf("{}: {}", s.file.string(), w);
            s.values = std::move(r.values);
        }
    }
    ApplyAll();
}

const fs::path& Preferences::File() {
    return S().file;
}

const PreferenceValues& Preferences::Get() {
    return S().values;
}

void Preferences::Set(const PreferenceValues& values) {
    // Equal values end here, so an applier that sets the same values again does not loop.
    if (values == S().values) return;
    S().values = values;
    S().dirty = true;
    ApplyAll();
}

bool Preferences::Dirty() {
    return S().dirty;
}

bool Preferences::Save(std::string* error) {
    State& s = S();
    // Having no file counts as success, but dirty stays set.
    if (!s.dirty || s.file.empty()) return true;
    std::string why;
    if (!PreferencesFile::Write(s.file, s.values, &why)) {
        Log::Warning(why);
        if (error) *error = why;
        return false;
    }
    // Reached only after a successful write; after a failure dirty stays, so the next Save tries
    // again.
    s.dirty = false;
    return true;
}

int Preferences::AddApplier(Applier applier) {
    const int id = S().nextId++;
    S().appliers.emplace_back(id, std::move(applier));
    // Called at once, so a late applier need not wait for the next change.
    S().appliers.back().second(S().values);
    return id;
}

void Preferences::RemoveApplier(int id) {
    std::erase_if(S().appliers, [id](const auto& a) { return a.first == id; });
}

// Also drops the appliers and restarts ids at 1, so an id from before may then name another
// applier.
void Preferences::Reset() {
    S() = State{};
}

}  // namespace bf
