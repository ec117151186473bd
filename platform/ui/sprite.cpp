// Sprites and the icon atlas that sprites are named in.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <unordered_map>

#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/ui/sprite.h"

namespace bf {

namespace {
// A whole number from `lo` up that fits an int; anything else is refused with that range.
int WholeFrom(int lo, const Json& v, ReadContext& ctx) {
    // Both failures below end here, so the message always gives the caller's range (such as 1 to
    // 2147483647) and not that of the 64-bit read.
    auto refuse = [&] {
        serialize_detail::FailWhole(v, ctx, std::to_string(lo), std::to_string(std::numeric_limits<int>::max()));
    };
    // Read in 64 bits so that a number too large for an int arrives unchanged and can be refused:
    // 4294967300 cut to 32 bits would pass as 4.
    int64_t n = 0;
    try {
        n = serialize_detail::ReadWhole<int64_t>(v, ctx);
    } catch (const DataError&) {
        refuse();
    }
    if (n < lo || n > std::numeric_limits<int>::max()) refuse();
    return static_cast<int>(n);
}

// The value at `key` of the object `j`, read as the field `field`.
const Json& Required(const Json& j, const char* key, std::string field, ReadContext& ctx) {
    // Set before the check so that "missing" names this field. It stays set afterwards, so
    // whatever the caller reads from the returned value reports its errors under the same name.
    ctx.field = std::move(field);
    if (!j.contains(key)) ctx.Fail("missing");
    return j[key];
}

// Keys of `j` outside `known` are refused: a misspelt key would otherwise be left out unseen.
void OnlyKeys(const Json& j, std::initializer_list<std::string_view> known, const std::string& at,
              const char* what, ReadContext& ctx) {
    // The reported field is the full path: key "width" under `at` = "icons.heart" gives
    // "icons.heart.width", while a key of the outermost object stands alone. The first unknown key
    // ends the read.
    for (const auto& [key, value] : j.items()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        ctx.field = at.empty() ? key : at + "." + key;
        ctx.Fail(std::string("unknown key of ") + what);
    }
}
}  // namespace

// Builds the description in a local and moves it to `out` only after every check has passed, so on
// false the caller's object is untouched. Checks fail by throwing DataError through ReadContext,
// and the catch at the end turns that into `error`, which may be null.
bool ParseAtlasDescription(std::string_view text, const std::string& file, AtlasDescription* out,
                           std::string* error) {
    Json j;
    std::string why;
    if (!ParseJson(text, j, &why)) {
        if (error) *error = Clip(file, 120) + ": not valid JSON: " + why;
        return false;
    }
    ReadContext ctx;
    ctx.file = file;
    AtlasDescription d;
    try {
        if (!j.is_object()) ctx.Fail("expected an object, got " + serialize_detail::TypeOfJson(j));
        OnlyKeys(j, {"width", "height", "image", "icons"}, "", "the atlas (width, height, image, icons)", ctx);
        d.width = WholeFrom(1, Required(j, "width", "width", ctx), ctx);
        d.height = WholeFrom(1, Required(j, "height", "height", ctx), ctx);
        const Json& image = Required(j, "image", "image", ctx);
        if (!image.is_string() || image.get_ref<const std::string&>().empty())
            ctx.Fail("expected the picture's file name, got " + serialize_detail::TypeOfJson(image));
        d.image = image.get<std::string>();
        const Json& icons = Required(j, "icons", "icons", ctx);
        if (!icons.is_object()) ctx.Fail("expected an object of named rectangles, got " + serialize_detail::TypeOfJson(icons));
        for (const auto& [name, r] : icons.items()) {
            const std::string at = "icons." + name;
            ctx.field = at;
            if (!r.is_object()) ctx.Fail("expected an object of x, y, w and h, got " + serialize_detail::TypeOfJson(r));
            OnlyKeys(r, {"x", "y", "w", "h"}, at, "an icon (x, y, w, h)", ctx);
            AtlasDescription::Icon icon{name};
            icon.x = WholeFrom(0, Required(r, "x", at + ".x", ctx), ctx);
            icon.y = WholeFrom(0, Required(r, "y", at + ".y", ctx), ctx);
            icon.width = WholeFrom(1, Required(r, "w", at + ".w", ctx), ctx);
            icon.height = WholeFrom(1, Required(r, "h", at + ".h", ctx), ctx);
            // The last read left the field at "icons.<name>.h", but a rectangle that does not fit
            // is the fault of the whole icon. Ending exactly on the edge is allowed: x 1000 with w
            // 24 fits a picture 1024 wide.
            ctx.field = at;
            // Summed in 64 bits: x + w of two ints can pass the largest int.
            if (int64_t{icon.x} + icon.width > d.width || int64_t{icon.y} + icon.height > d.height)
                ctx.Fail("the rectangle at " + std::to_string(icon.x) + ", " + std::to_string(icon.y) + " of " +
                         std::to_string(icon.width) + " x " + std::to_string(icon.height) +
                         " reaches past the picture (" + std::to_string(d.width) + " x " +
                         std::to_string(d.height) + ")");
            d.icons.push_back(std::move(icon));
        }
    } catch (const DataError& e) {
        if (error) *error = e.what();
        return false;
    }
    *out = std::move(d);
    return true;
}

namespace {
constexpr const char* kAtlasFile = "ui/icons.json";

// The last atlas read, kept between lookups. `path` and `stamp` tell whether it still matches the
// file. A failed read is kept too, with its `error`, so a broken file is not parsed again for each
// sprite.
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

// Fills `a` only once the whole file has parsed. Each failing return first stores the reason in
// `a.error`, through the comma operator, and then yields false; Find takes a non-empty `error` as
// an unusable atlas.
bool ReadAtlas(const std::filesystem::path& path, Atlas& a) {
    std::string err;
    auto text = Assets::ReadText(path, &err);
    if (!text) return a.error = err, false;
    AtlasDescription d;
    if (!ParseAtlasDescription(*text, path.string(), &d, &err)) return a.error = err, false;
    a.image = d.image;
    a.size = {static_cast<float>(d.width), static_cast<float>(d.height)};
    for (const AtlasDescription::Icon& icon : d.icons)
        a.sprites[icon.name] = {static_cast<float>(icon.x), static_cast<float>(icon.y),
                                static_cast<float>(icon.width), static_cast<float>(icon.height)};
    return true;
}

// The atlas as the file is now; read again when another file is found or the file changed.
Atlas& CurrentAtlas(const std::filesystem::path& path) {
    Atlas& a = TheAtlas();
    std::error_code ec;
    // Taken before the file is read: if the file is written in between, the next lookup sees
    // another time and reads again. With `ec` a failure does not throw but gives a fixed minimum
    // time.
    auto stamp = std::filesystem::last_write_time(path, ec);
    if (a.loaded && a.path == path && a.stamp == stamp) return a;
    bool warned = a.warnedAbsent;
    // Starting from an empty Atlas drops the sprites and the error of the earlier file. Only the
    // warning flag is carried over, so that a reread does not make the absence warning appear a
    // second time.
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
// True has two meanings: the sprite was found, or there is no atlas file and `out` holds the bare
// name without texture or rectangle. On false `out` is left alone, and `error` may be null.
bool Find(std::string_view name, Sprite* out, std::string* error) {
    auto path = Assets::Find(kAtlasFile);
    if (!path) {
        // Without a path there is nothing to compare or read, so only the warning flag of the kept
        // atlas is used here.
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
            *error = "sprite \"" + std::string(name) + "\": the icon atlas cannot be used: " + a.error;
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
    // This clears the warning flag as well, so a missing atlas is reported once more after a
    // reload.
    TheAtlas() = Atlas{};
}
}  // namespace SpriteAtlas

void Serializer<Sprite>::Read(const Json& j, Sprite& out, ReadContext& ctx) {
    // Reset first: null and an empty name return this empty sprite, and keys left out of a sprite
    // object keep their defaults.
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
            // The four numbers are x, y, width and height, in the order Write puts them, so the
            // vector's z and w carry the size.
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
    // Read turns null back into an empty sprite.
    if (s.empty()) return nullptr;
    // Atlas sprites go by name; others (pictures made at run time) are written whole.
    Sprite fromAtlas;
    // The name alone is enough only if looking it up gives this same sprite again. One whose
    // rectangle differs from the atlas, or that holds `pixels`, compares unequal and is written
    // whole. With no atlas file, a name-only sprite equals what Find returns and still goes out as
    // its name.
    if (!s.name.empty() && SpriteAtlas::Find(s.name, &fromAtlas, nullptr) && fromAtlas == s) return s.name;
    return Json{{"name", s.name},
                {"texture", s.texture},
                {"rect", Json::array({s.rect.x, s.rect.y, s.rect.width, s.rect.height})},
                {"textureSize", Json::array({s.textureSize.x, s.textureSize.y})}};
}

}  // namespace bf
