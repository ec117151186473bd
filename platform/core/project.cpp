#include "platform/core/project.h"

#include <fstream>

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
ProjectSettings& Current() {
    static ProjectSettings s = DefaultSettings();
    return s;
}
}  // namespace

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
const ProjectSettings& Get() {
    return Current();
}
void Set(ProjectSettings settings) {
    Current() = std::move(settings);
}

bool Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path);
    if (!in) return fail("cannot be opened");
    Json j;
    try {
        j = Json::parse(in);
    } catch (const std::exception& e) {
        return fail(std::string("is not valid JSON: ") + e.what());
    }
    if (!j.is_object()) return fail("expected an object");
    ProjectSettings s = DefaultSettings();
    try {
        if (j.contains("layers")) {
            auto& l = j.at("layers");
            if (!l.is_array() || l.size() > 32) return fail("layers: expected an array of at most 32 names");
            s.layers.assign(32, "");
            for (size_t i = 0; i < l.size(); ++i)
                s.layers[i] = l[i].get<std::string>();
        }
        if (j.contains("tags")) {
            s.tags = {"Untagged"};
            for (auto& t : j.at("tags"))
                if (t.get<std::string>() != "Untagged") s.tags.push_back(t.get<std::string>());
        }
        if (j.contains("fixedDeltaTime")) s.fixedDeltaTime = j.at("fixedDeltaTime").get<float>();
        if (s.fixedDeltaTime <= 0) return fail("fixedDeltaTime: must be above 0");
        if (j.contains("packageId")) s.packageId = j.at("packageId").get<std::string>();
        if (j.contains("firstScene")) s.firstScene = j.at("firstScene").get<std::string>();
    } catch (const std::exception& e) {
        return fail(std::string("wrong value type: ") + e.what());
    }
    s.raw = std::move(j);
    Current() = std::move(s);
    return true;
}
}  // namespace Project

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
    if (j.is_number_integer()) {
        out.value = static_cast<uint32_t>(j.get<int64_t>());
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

Json Serializer<LayerMask>::Write(const LayerMask& m, WriteContext&) {
    Json a = Json::array();
    const auto& layers = Project::Get().layers;
    for (int i = 0; i < 32; ++i)
        if (m.Contains(i) && i < static_cast<int>(layers.size()) && !layers[i].empty())
            a.push_back(layers[i]);
    return a;
}

}  // namespace bf
