/*
 * Holds the one process-wide set of project settings and turns layer names into bit masks for data
 * files. Loading parses text into a local copy that starts from the defaults, and replaces the
 * shared settings only after every check has passed, so a failed load changes nothing. Layer masks
 * look names up in those shared settings at the moment they are read or written, so the project
 * must be loaded before data that names its layers.
 */
#include "platform/core/project.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace bf {

namespace {
ProjectSettings DefaultSettings() {
    ProjectSettings s;
    s.layers.assign(32, "");
    s.layers[0] = "Default";
    s.layers[1] = "TransparentFX";
    s.layers[2] = "Ignore Raycast";
    s.layers[4] = "Water";
    s.layers[5] = "UI";
    s.tags = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    return s;
}
// Built on first use, so other static initialisers can already ask for settings and get the
// defaults.
ProjectSettings& Current() {
    static ProjectSettings s = DefaultSettings();
    return s;
}
}  // namespace

// Unused slots hold "", so an empty name gives -1 instead of the first free slot. With duplicate
// names the lowest index wins.
int ProjectSettings::LayerIndex(std::string_view name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (!layers[i].empty() && layers[i] == name) return static_cast<int>(i);
    return -1;
}

bool ProjectSettings::HasTag(std::string_view tag) const {
    for (auto& t : tags)
        if (t == tag) return true;
    return false;
}

namespace Project {
// The reference stays valid across loads, but Load and Set replace the strings and vectors inside
// it, so don't keep pointers to those.
const ProjectSettings& Get() {
    return Current();
}
void Set(ProjectSettings settings) {
    Current() = std::move(settings);
}

bool Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be opened";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return LoadText(text.str(), path, error);
}

bool LoadText(std::string_view text, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    Json j;
    std::string why;
    if (!ParseJson(text, j, &why)) return fail("is not valid JSON: " + why);
    if (!j.is_object()) return fail("expected an object");
    ProjectSettings s = DefaultSettings();
    // Each key through its field's reader, so that a message names the key ("tags[2]: expected a
    // text") rather than quoting the JSON library.
    ReadContext ctx;
    ctx.file = path;
    // An absent key leaves `out` untouched, which is how defaults survive a partial file.
    auto read = [&](const char* key, auto& out) {
        if (!j.contains(key)) return false;
        ctx.field = key;
        Serializer<std::decay_t<decltype(out)>>::Read(j.at(key), out, ctx);
        return true;
    };
    try {
        std::vector<std::string> layers;
        if (read("layers", layers)) {
            if (layers.size() > 32) return fail("layers: expected an array of at most 32 names");
            // The file's list replaces the default names instead of merging: ["A", "B"] names
            // layers 0 and 1 and leaves 2 to 31 unused.
            s.layers.assign(32, "");
            std::copy(layers.begin(), layers.end(), s.layers.begin());
        }
        std::vector<std::string> tags;
        if (read("tags", tags)) {
            // "Untagged" stays first and appears once, whether or not the file lists it.
            s.tags = {"Untagged"};
            for (auto& t : tags)
                if (t != "Untagged") s.tags.push_back(t);
        }
        read("fixedDeltaTime", s.fixedDeltaTime);
        // Written as a negation so that NaN is refused along with zero and negatives.
        if (!(s.fixedDeltaTime > 0)) return fail("fixedDeltaTime: must be above 0");
        read("packageId", s.packageId);
        read("firstScene", s.firstScene);
    } catch (const DataError& e) {
        if (error) *error = e.what();
        return false;
    }
    // Must follow the last read, since the move empties `j`.
    s.raw = std::move(j);
    Current() = std::move(s);
    return true;
}
}  // namespace Project

// Unknown names are skipped and the rest still count; `error` ends up with the last unknown one.
// With the default layers, {"Water", "UI"} sets bits 4 and 5, giving 0x30.
LayerMask LayerMask::FromNames(const std::vector<std::string>& names, std::string* error) {
    LayerMask m{0};
    for (auto& n : names) {
        int i = Project::Get().LayerIndex(n);
        if (i < 0) {
            if (error) *error = "\"" + n + "\" is not a layer";
            continue;
        }
        m.value |= 1u << i;
    }
    return m;
}

void Serializer<LayerMask>::Read(const Json& j, LayerMask& out, ReadContext& ctx) {
    // A number is taken as the raw bits, with no check against the named layers.
    if (j.is_number()) {
        out.value = serialize_detail::ReadWhole<uint32_t>(j, ctx);
        return;
    }
    if (!j.is_array()) ctx.Fail("expected a list of layer names, got " + serialize_detail::TypeOfJson(j));
    std::vector<std::string> names;
    for (auto& e : j) {
        if (!e.is_string()) ctx.Fail("expected layer names");
        names.push_back(e.get<std::string>());
    }
    std::string error;
    out = LayerMask::FromNames(names, &error);
    if (!error.empty()) ctx.Fail(error);
}

// Only named layers can be written, so with the defaults a full mask reads back as 0x37 (bits 0,
// 1, 2, 4 and 5).
Json Serializer<LayerMask>::Write(const LayerMask& m, WriteContext&) {
    Json a = Json::array();
    const auto& layers = Project::Get().layers;
    for (int i = 0; i < 32; ++i)
        if (m.Contains(i) && i < static_cast<int>(layers.size()) && !layers[i].empty())
            a.push_back(layers[i]);
    return a;
}

}  // namespace bf
