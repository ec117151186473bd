#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/assets.h"
#include "platform/core/json.h"
#include "platform/render/renderer.h"

namespace bf::render {
namespace {

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* out, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "icon atlas file not found: " + path.string();
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

std::string IconAtlas::DefaultDirectory() {
    if (auto found = Assets::Find("ui/icons.json")) return found->parent_path().string();
    return std::string(BF_GENERATED_ASSET_DIR) + "/ui";
}

std::unique_ptr<IconAtlas> IconAtlas::Load(const std::string& directory, std::string* error) {
    const std::filesystem::path dir(directory);
    const std::filesystem::path pngPath = dir / "icons.png", jsonPath = dir / "icons.json";
    std::vector<uint8_t> bytes;
    if (!ReadFile(jsonPath, &bytes, error)) return nullptr;
    Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto bad = [&](const std::string& why) {
        if (error) *error = jsonPath.string() + ": " + why;
        return nullptr;
    };
    if (doc.is_discarded() || !doc.is_object()) return bad("not a JSON object");
    if (!doc.contains("width") || !doc["width"].is_number_integer() || !doc.contains("height") ||
        !doc["height"].is_number_integer())
        return bad("'width' and 'height' must be integers");
    if (!doc.contains("icons") || !doc["icons"].is_object()) return bad("'icons' must be an object");

    auto atlas = std::make_unique<IconAtlas>();
    atlas->directory_ = directory;
    if (!ReadFile(pngPath, &bytes, error)) return nullptr;
    std::string why;
    if (!DecodeImage(bytes.data(), bytes.size(), &atlas->image_, &why)) {
        if (error) *error = pngPath.string() + ": " + why;
        return nullptr;
    }
    const int w = atlas->image_.width, h = atlas->image_.height;
    if (doc["width"].get<int>() != w || doc["height"].get<int>() != h)
        return bad("its size does not match " + pngPath.string() + " (" + std::to_string(w) + "x" +
                   std::to_string(h) + ")");
    for (auto it = doc["icons"].begin(); it != doc["icons"].end(); ++it) {
        const Json& r = it.value();
        IconRect rect;
        bool ok = r.is_object();
        for (const char* k : {"x", "y", "w", "h"})
            ok = ok && r.contains(k) && r[k].is_number_integer();
        if (ok) {
            rect.x = r["x"].get<int>();
            rect.y = r["y"].get<int>();
            rect.width = r["w"].get<int>();
            rect.height = r["h"].get<int>();
            ok = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                 rect.x + rect.width <= w && rect.y + rect.height <= h;
        }
        if (!ok) return bad("icon '" + it.key() + "' needs integer x, y, w, h inside the picture");
        rect.uv = {static_cast<float>(rect.x) / static_cast<float>(w),
                   static_cast<float>(rect.y) / static_cast<float>(h),
                   static_cast<float>(rect.x + rect.width) / static_cast<float>(w),
                   static_cast<float>(rect.y + rect.height) / static_cast<float>(h)};
        atlas->icons_.emplace_back(it.key(), rect);
    }
    return atlas;
}

bool IconAtlas::Find(const std::string& name, IconRect* out, std::string* error) const {
    for (const auto& [n, rect] : icons_) {
        if (n == name) {
            if (out) *out = rect;
            return true;
        }
    }
    if (error) {
        std::string known;
        for (const auto& entry : icons_)
            known += (known.empty() ? "" : ", ") + entry.first;
        *error = "no icon named '" + name + "' in the atlas " + directory_ + " (known: " + known + ")";
    }
    return false;
}

std::vector<std::string> IconAtlas::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : icons_)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<Texture> IconAtlas::GetTexture(std::string* error) {
    if (!texture_) texture_ = Texture::FromImage(image_, error);
    return texture_;
}

}  // namespace bf::render
