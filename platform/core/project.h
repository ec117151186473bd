// Project settings from assets/project.json: layers, tags, the fixed step, the package id,
// the first scene and the facilities' own sections (ads, promotion).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/serialize.h"

namespace bf {

struct ProjectSettings {
    std::vector<std::string> layers;  // index = layer number, up to 32; "" for unused
    std::vector<std::string> tags;
    float fixedDeltaTime = 0.02f;
    std::string packageId = "com.brinefall.game";
    std::string firstScene;
    Json raw = Json::object();  // every section, for facilities that read their own

    int LayerIndex(std::string_view name) const;  // -1 when unknown
    bool HasTag(std::string_view tag) const;
};

namespace Project {
const ProjectSettings& Get();
// Reads the file; on failure keeps the current settings and says why.
bool Load(const std::string& path, std::string* error);
// The same from text already read; `name` names it in messages.
bool LoadText(std::string_view text, const std::string& name, std::string* error);
void Set(ProjectSettings settings);
}  // namespace Project

// A set of physics layers, written in data as a list of layer names.
struct LayerMask {
    uint32_t value = 0xffffffffu;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    static LayerMask Everything() { return {}; }
    static LayerMask Nothing() { return {0}; }
    static LayerMask FromNames(const std::vector<std::string>& names, std::string* error = nullptr);
};

template <>
struct Serializer<LayerMask> {
    static void Read(const Json& j, LayerMask& out, ReadContext& ctx);
    static Json Write(const LayerMask& m, WriteContext&);
};

}  // namespace bf
