/*
 * Loads an icon sheet from a directory holding icons.json and icons.png and answers lookups by
 * icon name with pixel and uv rectangles. Load reads and parses the description first, then
 * decodes the picture, and returns null with a message if a step fails or the two sizes differ.
 * The decoded picture stays in memory, so the texture can be made from it later, on the first
 * request.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/core/assets.h"
#include "platform/render/renderer.h"
#include "platform/ui/sprite.h"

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

// Falls back to BF_GENERATED_ASSET_DIR without checking that the files exist there; a missing file
// shows up as an error from Load.
std::string IconAtlas::DefaultDirectory() {
    if (auto found = Assets::Find("ui/icons.json")) return found->parent_path().string();
    return std::string(BF_GENERATED_ASSET_DIR) + "/ui";
}

std::unique_ptr<IconAtlas> IconAtlas::Load(const std::string& directory, std::string* error) {
    const std::filesystem::path dir(directory);
    const std::filesystem::path pngPath = dir / "icons.png", jsonPath = dir / "icons.json";
    std::vector<uint8_t> bytes;
    if (!ReadFile(jsonPath, &bytes, error)) return nullptr;
    AtlasDescription description;
    // The view points into bytes, which the PNG read below overwrites, so parsing has to come
    // before it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ParseAtlasDescription(text, jsonPath.string(), &description, error)) return nullptr;

    auto atlas = std::make_unique<IconAtlas>();
    atlas->directory_ = directory;
    if (!ReadFile(pngPath, &bytes, error)) return nullptr;
    std::string why;
    if (!DecodeImage(bytes.data(), bytes.size(), &atlas->image_, &why)) {
        if (error) *error = pngPath.string() + ": " + why;
        return nullptr;
    }
    const int w = atlas->image_.width, h = atlas->image_.height;
    if (description.width != w || description.height != h) {
        if (error)
            *error = jsonPath.string() + ": its size " + std::to_string(description.width) + "x" +
                     std::to_string(description.height) + " does not match " + pngPath.string() + " (" +
                     std::to_string(w) + "x" + std::to_string(h) + ")";
        return nullptr;
    }
    // Every rectangle lies inside the picture, so its corners divide into uv without overflow.
    for (const AtlasDescription::Icon& icon : description.icons) {
        IconRect rect;
        rect.x = icon.x;
        rect.y = icon.y;
        rect.width = icon.width;
        rect.height = icon.height;
        // The order is left, top, right, bottom: in a picture 128 pixels wide, an icon at x = 32
        // with width 32 spans u from 0.25 to 0.5.
        rect.uv = {static_cast<float>(rect.x) / static_cast<float>(w),
                   static_cast<float>(rect.y) / static_cast<float>(h),
                   static_cast<float>(rect.x + rect.width) / static_cast<float>(w),
                   static_cast<float>(rect.y + rect.height) / static_cast<float>(h)};
        atlas->icons_.emplace_back(icon.name, rect);
    }
    return atlas;
}

// If a name occurs twice, the earlier entry wins. A null out turns the call into a plain existence
// test, and on failure out keeps its old value.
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
    // While texture_ is null the upload is tried again on the next call, so a failure is not
    // remembered.
    if (!texture_) texture_ = Texture::FromImage(image_, error);
    return texture_;
}

}  // namespace bf::render
