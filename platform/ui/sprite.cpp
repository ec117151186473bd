// Sprites and the icon atlas that sprites are named in.
#include <filesystem>
#include <unordered_map>

#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/ui/sprite.h"

namespace bf {

namespace {
constexpr const char* kAtlasFile = "ui/icons.json";

struct Atlas {
    bool loaded = false;
    std::filesystem::path path;
    std::filesystem::file_time_type stamp;
    std::string error;  // why the file cannot be used; empty when it can
    std::string image;
    Vector2 size{0, 0};
    std::unordered_map<std::string, Rect> sprites;
    bool warnedAbsent = false;
};

Atlas& TheAtlas() {
    static Atlas a;
    return a;
}

bool ReadAtlas(const std::filesystem::path& path, Atlas& a) {
    std::string err;
    auto text = Assets::ReadText(path, &err);
    if (!text) return a.error = err, false;
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) return a.error = "not valid JSON", false;
    if (!j.is_object() || !j.contains("icons") || !j["icons"].is_object())
        return a.error = "expected an object with an \"icons\" object", false;
    if (!j.contains("image") || !j["image"].is_string()) return a.error = "expected an \"image\" text", false;
    if (!j.contains("width") || !j["width"].is_number() || !j.contains("height") || !j["height"].is_number())
        return a.error = "expected numbers \"width\" and \"height\"", false;
    a.image = j["image"].get<std::string>();
    a.size = {j["width"].get<float>(), j["height"].get<float>()};
    for (auto& [name, r] : j["icons"].items()) {
        bool ok = r.is_object();
        for (const char* k : {"x", "y", "w", "h"})
            ok = ok && r.contains(k) && r[k].is_number() && r[k].get<float>() >= 0;
        if (!ok) return a.error = "sprite \"" + name + "\" needs numbers x, y, w and h (not negative)", false;
        a.sprites[name] = {r["x"].get<float>(), r["y"].get<float>(), r["w"].get<float>(),
                           r["h"].get<float>()};
    }
    return true;
}

// The atlas as the file is now; read again when another file is found or the file changed.
Atlas& CurrentAtlas(const std::filesystem::path& path) {
    Atlas& a = TheAtlas();
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(path, ec);
    if (a.loaded && a.path == path && a.stamp == stamp) return a;
    bool warned = a.warnedAbsent;
    a = Atlas{};
    a.warnedAbsent = warned;
    a.loaded = true;
    a.path = path;
    a.stamp = stamp;
    if (!ReadAtlas(path, a)) a.sprites.clear();
    return a;
}
}  // namespace

namespace SpriteAtlas {
bool Find(std::string_view name, Sprite* out, std::string* error) {
    auto path = Assets::Find(kAtlasFile);
    if (!path) {
        Atlas& a = TheAtlas();
        if (!a.warnedAbsent) {
            Log::Warningf(
                "No icon atlas {} in the asset folders: sprites keep their names without pictures "
                "(first one asked for: \"{}\")",
                kAtlasFile, name);
            a.warnedAbsent = true;
        }
        *out = Sprite{std::string(name), {}, {}, {0, 0}};
        return true;
    }
    Atlas& a = CurrentAtlas(*path);
    if (!a.error.empty()) {
        if (error)
            *error = "sprite \"" + std::string(name) + "\": the icon atlas " + path->string() +
                     " cannot be used: " + a.error;
        return false;
    }
    auto it = a.sprites.find(std::string(name));
    if (it == a.sprites.end()) {
        if (error) *error = "sprite \"" + std::string(name) + "\" is not in the icon atlas " + path->string();
        return false;
    }
    *out = Sprite{std::string(name), a.image, it->second, a.size};
    return true;
}

void Reload() {
    TheAtlas() = Atlas{};
}
}  // namespace SpriteAtlas

void Serializer<Sprite>::Read(const Json& j, Sprite& out, ReadContext& ctx) {
    out = Sprite{};
    if (j.is_null()) return;
    if (j.is_string()) {
        std::string name = j.get<std::string>();
        if (name.empty()) return;
        std::string error;
        if (!SpriteAtlas::Find(name, &out, &error)) ctx.Fail(error);
        return;
    }
    if (!j.is_object())
        ctx.Fail("expected a sprite name, null or a sprite object, got " + serialize_detail::TypeOfJson(j));
    for (auto& [k, v] : j.items()) {
        if (k == "name") {
            Serializer<std::string>::Read(v, out.name, ctx);
        } else if (k == "texture") {
            Serializer<std::string>::Read(v, out.texture, ctx);
        } else if (k == "rect") {
            Vector4 r;
            Serializer<Vector4>::Read(v, r, ctx);
            out.rect = {r.x, r.y, r.z, r.w};
        } else if (k == "textureSize") {
            Serializer<Vector2>::Read(v, out.textureSize, ctx);
        } else {
            ctx.Fail("unknown key \"" + k + "\" of a sprite");
        }
    }
}

Json Serializer<Sprite>::Write(const Sprite& s, WriteContext&) {
    if (s.empty()) return nullptr;
    // Atlas sprites go by name; others (pictures made at run time) are written whole.
    Sprite fromAtlas;
    if (!s.name.empty() && SpriteAtlas::Find(s.name, &fromAtlas, nullptr) && fromAtlas == s) return s.name;
    return Json{{"name", s.name},
                {"texture", s.texture},
                {"rect", Json::array({s.rect.x, s.rect.y, s.rect.width, s.rect.height})},
                {"textureSize", Json::array({s.textureSize.x, s.textureSize.y})}};
}

}  // namespace bf
