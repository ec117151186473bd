/*
 * Turns names into shared atlases and materials, and writes the rectangle of a named picture into
 * a MeshRenderer. A load looks in a table kept per resource type and, on a miss, reads and checks
 * a JSON file before storing the result; loading a material loads its atlas the same way. The
 * components pass a picture name to Show, which finds the atlas and its rectangle, or empties the
 * rectangle and logs why. The tables have no lock, so loads and unloads must not run at the same
 * time on different threads.
 */
#include "platform/render/sprite_atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/ui/sprite.h"

namespace bf {

namespace {

// Loaded resources by name; a name that failed is not kept, so a fixed file is read again.
template <class T>
std::map<std::string, std::shared_ptr<T>, std::less<>>& Loaded() {
    // Each T gets its own table, and a const type counts as a different T, so loading and
    // unloading must name exactly the same type. std::less<> lets a string_view be looked up
    // without building a string.
    static std::map<std::string, std::shared_ptr<T>, std::less<>> loaded;
    return loaded;
}

// The text of the file `folder/name.json` of the asset folders, and where it is; nothing, with the
// error naming what was looked for, when there is no such file or it cannot be read.
std::optional<std::string> ReadAsset(const char* what, const char* folder, std::string_view name,
                                     std::filesystem::path* path, std::string* error) {
    const std::string relative = std::string(folder) + "/" + std::string(name) + ".json";
    // A name is one file name: no way up or across the asset folders.
    const bool plain = !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name != "." &&
                       name != "..";
    auto found = plain ? Assets::Find(relative) : std::nullopt;
    if (!found) {
        if (error)
            *error = std::string("no ") + what + " named \"" + Clip(name, 80) + "\" (" +
                     (plain ? "no " + relative + " in the asset folders" : std::string("not a file name")) + ")";
        return std::nullopt;
    }
    *path = *found;
    // The path is set by now even if the read fails, so callers test the returned text before
    // using it.
    std::string why;
    auto text = Assets::ReadText(*found, &why);
    if (!text && error) *error = std::string(what) + " \"" + std::string(name) + "\": " + why;
    return text;
}

}  // namespace

// ---- atlases ---------------------------------------------------------------------------------

std::shared_ptr<const TextureAtlas> TextureAtlas::Load(std::string_view name, std::string* error) {
    auto& loaded = Loaded<const TextureAtlas>();
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;
    std::filesystem::path path;
    auto text = ReadAsset("atlas", "atlases", name, &path, error);
    if (!text) return nullptr;
    std::string why;
    AtlasDescription d;
    if (!ParseAtlasDescription(*text, path.string(), &d, &why)) {
        if (error) *error = "atlas \"" + std::string(name) + "\": " + why;
        return nullptr;
    }
    auto atlas = std::make_shared<TextureAtlas>();
    atlas->name_ = std::string(name);
    // The image name is taken relative to the folder of the description, not the working
    // directory.
    atlas->picture_ = path.parent_path() / d.image;
    atlas->width_ = d.width;
    atlas->height_ = d.height;
    // Every rectangle lies inside the picture (the description is refused otherwise).
    const auto w = static_cast<float>(d.width), h = static_cast<float>(d.height);
    // Pixel rectangles become fractions of the picture: in a 256x128 picture, an icon at 64,32 of
    // size 64x32 becomes (0.25, 0.25, 0.5, 0.5).
    for (const AtlasDescription::Icon& p : d.icons)
        atlas->pictures_.emplace_back(
            p.name, Vector4{static_cast<float>(p.x) / w, static_cast<float>(p.y) / h,
                            static_cast<float>(p.x + p.width) / w, static_cast<float>(p.y + p.height) / h});
    loaded.emplace(atlas->name_, atlas);
    return atlas;
}

// Only the table lets go; materials and components that hold an atlas keep it alive. A component
// goes on using its atlas until its atlasName changes.
void TextureAtlas::UnloadAll() {
    Loaded<const TextureAtlas>().clear();
}

// The first entry wins if a name occurs twice. When nothing matches, uv is left untouched; both uv
// and error may be null.
bool TextureAtlas::Find(std::string_view picture, Vector4* uv, std::string* error) const {
    for (const auto& [n, rect] : pictures_)
        if (n == picture) {
            if (uv) *uv = rect;
            return true;
        }
    if (error) {
        std::string known;
        for (const auto& entry : pictures_)
            known += (known.empty() ? "" : ", ") + entry.first;
        *error = "no picture named \"" + Clip(picture, 80) + "\" in the atlas \"" + name_ + "\" (known: " +
                 Clip(known, 200) + ")";
    }
    return false;
}

std::vector<std::string> TextureAtlas::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : pictures_)
        names.push_back(entry.first);
    return names;
}

// Reads and decodes the file again on each call, as the atlas keeps no pixels.
bool TextureAtlas::ReadPicture(render::Image* out, std::string* error) const {
    std::ifstream file(picture_, std::ios::binary);
    if (!file) {
        if (error) *error = "atlas \"" + name_ + "\": its picture is missing: " + picture_.string();
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string why;
    if (!render::DecodeImage(bytes.data(), bytes.size(), out, &why)) {
        if (error) *error = "atlas \"" + name_ + "\": " + picture_.string() + ": " + why;
        return false;
    }
    // The rectangles were divided by the described size, so a picture of another size could show
    // the wrong parts. The image is already decoded into out at this point, so it is meaningful
    // only when the result is true.
    if (out->width != width_ || out->height != height_) {
        if (error)
            *error = "atlas \"" + name_ + "\": its picture " + picture_.string() + " is " +
                     std::to_string(out->width) + "x" + std::to_string(out->height) + ", its description says " +
                     std::to_string(width_) + "x" + std::to_string(height_);
        return false;
    }
    return true;
}

// ---- materials -------------------------------------------------------------------------------

std::shared_ptr<Material> Material::Load(std::string_view name, std::string* error) {
    auto& loaded = Loaded<Material>();
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;
    std::filesystem::path path;
    auto text = ReadAsset("material", "materials", name, &path, error);
    if (!text) return nullptr;
    auto m = Parse(*text, name, path.string(), error);
    // The table and every caller share one changeable object, so changing a loaded material
    // changes it for all its holders.
    if (m) loaded.emplace(m->name, m);
    return m;
}

// Starts from the defaults of Material and overwrites just the keys present. A DataError raised
// while reading drops the half-filled material and becomes a null result with a message.
std::shared_ptr<Material> Material::Parse(std::string_view text, std::string_view name, const std::string& file,
                                          std::string* error) {
    std::string why;
    Json j;
    if (!ParseJson(text, j, &why)) {
        if (error) *error = "material \"" + std::string(name) + "\": " + Clip(file, 120) + ": " + why;
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    m->name = std::string(name);
    ReadContext ctx;
    ctx.file = file;
    try {
        if (!j.is_object()) ctx.Fail("expected an object, got " + serialize_detail::TypeOfJson(j));
        for (const auto& [key, value] : j.items()) {
            // Set before the value is read, so that an error raised inside a Serializer can be
            // tied to this key.
            ctx.field = key;
            if (key == "atlas") {
                std::string atlasName;
                Serializer<std::string>::Read(value, atlasName, ctx);
                // An atlas that cannot be loaded fails the whole material. An empty name fails
                // too, since ReadAsset refuses it; a material without a texture leaves the key
                // out.
                m->atlas = TextureAtlas::Load(atlasName, &why);
                if (!m->atlas) ctx.Fail(why);
            } else if (key == "color") {
                Serializer<Color>::Read(value, m->color, ctx);
            } else if (key == "transparent") {
                Serializer<bool>::Read(value, m->transparent, ctx);
            } else if (key == "unlit") {
                Serializer<bool>::Read(value, m->unlit, ctx);
            } else if (key == "doubleSided") {
                Serializer<bool>::Read(value, m->doubleSided, ctx);
            } else if (key == "fog") {
                Serializer<bool>::Read(value, m->fog, ctx);
            } else {
                // Refusing unknown keys keeps a misspelt one from silently leaving its default in
                // place.
                ctx.Fail("unknown key of a material (atlas, color, transparent, unlit, doubleSided, fog)");
            }
        }
    } catch (const DataError& e) {
        if (error) *error = "material \"" + std::string(name) + "\": " + e.what();
        return nullptr;
    }
    return m;
}

// Stored materials hold their atlases, so after a change of asset folder both tables need
// clearing: with only the atlases forgotten, a stored material would still bring back its old one.
void Material::UnloadAll() {
    Loaded<Material>().clear();
}

// Null and the empty string both mean no material. The output is assigned last, after the name has
// been resolved.
void Serializer<std::shared_ptr<Material>>::Read(const Json& j, std::shared_ptr<Material>& out, ReadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
        out = nullptr;
        return;
    }
    if (!j.is_string()) ctx.Fail("expected the name of a material, got " + serialize_detail::TypeOfJson(j));
    std::string error;
    auto material = Material::Load(j.get_ref<const std::string&>(), &error);
    if (!material) ctx.Fail(error);
    out = std::move(material);
}

// Only the name is written, so a colour or flag changed in memory is not saved. No material
// becomes null, which Read accepts.
Json Serializer<std::shared_ptr<Material>>::Write(const std::shared_ptr<Material>& material, WriteContext&) {
    return material ? Json(material->name) : Json();
}

// ---- picture components ------------------------------------------------------------------------

MeshRenderer* AtlasPictureBase::meshRenderer() const {
    // Looked up on each call rather than kept, so a renderer added or removed later is noticed.
    return GetComponent<MeshRenderer>();
}

std::shared_ptr<Material> AtlasPictureBase::GetSharedMaterial() const {
    MeshRenderer* r = meshRenderer();
    return r ? r->sharedMaterial : nullptr;
}

// Swaps the material of this one renderer and leaves the material itself as it was; without a
// renderer it does nothing.
void AtlasPictureBase::SetSharedMaterial(std::shared_ptr<Material> material) const {
    if (MeshRenderer* r = meshRenderer()) r->sharedMaterial = std::move(material);
}

void AtlasPictureBase::Show(const std::string& picture) {
    MeshRenderer* r = meshRenderer();
    if (!r) return;
    constexpr Vector4 kNothing{0, 0, 0, 0};
    if (picture.empty()) {
        // An empty name is a request to show nothing, not an error, so nothing is logged.
        r->textureRect = kNothing;
        return;
    }
    std::string error;
    // The atlas is held until atlasName differs from it. After a failed load atlas_ is null, so
    // the next Show tries again and a mended file is picked up.
    if (!atlas_ || atlas_->name() != atlasName) {
        atlas_ = atlasName.empty() ? nullptr : TextureAtlas::Load(atlasName, &error);
        if (atlasName.empty()) error = "no atlas named for the picture \"" + Clip(picture, 80) + "\"";
    }
    Vector4 uv;
    // With no atlas, Find is skipped and error still holds the reason from the load above.
    if (atlas_ && atlas_->Find(picture, &uv, &error)) {
        r->textureRect = uv;
        // Forgetting the last error here means the same fault is logged again if it returns after
        // a good picture.
        reported_.clear();
        return;
    }
    r->textureRect = kNothing;
    if (error != reported_) {
        Log::Errorf("{} on {}: {}", type() ? type()->name : std::string("picture"), gameObject()->Path(), error);
        reported_ = std::move(error);
    }
}

// The shared part's field and method, named as members of each component (the registry binds a
// type's own members).
template <class T>
TypeBuilder<T>& BindAtlasName(TypeBuilder<T>& t) {
    // The template keyword is required because the type of t depends on T; without it the < would
    // be read as a comparison.
    return t.template base<Behaviour>()
        .template field<std::string>("atlasName", &T::atlasName)
        .template method<const std::string&>("SetAtlasName", &T::SetAtlasName);
}

void MeshPicture::Bind(TypeBuilder<MeshPicture>& t) {
    BindAtlasName(t)
        .field("pictureName", &MeshPicture::pictureName)
        .method("SetPictureName", &MeshPicture::SetPictureName);
}

// Example with 4 frames at 12 per second: after 0.45 s, 5.4 is floored to 5, which gives frame 1
// when looping and the last frame, 3, when not. The minimum is taken as a double, so a long run
// cannot overflow the int. The fmod is needed besides the wrap in LateUpdate, because the list or
// the speed may have changed since.
int MeshAnimation::currentFrame() const {
    const int n = static_cast<int>(frameNames.size());
    if (n == 0 || !(framesPerSecond > 0)) return 0;
    const double passed = std::floor(playing_ * static_cast<double>(framesPerSecond));
    if (!loop) return static_cast<int>(std::min<double>(passed, n - 1));
    return static_cast<int>(std::fmod(passed, static_cast<double>(n)));
}

// currentFrame gives 0 for an empty list too, and that index would be out of range, hence the
// separate case.
void MeshAnimation::ShowFrame() {
    if (frameNames.empty()) {
        Show({});
        return;
    }
    Show(frameNames[static_cast<size_t>(currentFrame())]);
}

void MeshAnimation::LateUpdate() {
    playing_ += static_cast<double>(Time::deltaTime);
    // Wrapped at whole loops, so a long run keeps the clock's precision.
    if (loop && framesPerSecond > 0 && !frameNames.empty()) {
        // With 4 frames at 12 per second the period is a third of a second, so 0.35 s wraps to
        // about 0.017 s, back in frame 0. The tests above also keep this from dividing by zero.
        const double period = static_cast<double>(frameNames.size()) / static_cast<double>(framesPerSecond);
        playing_ = std::fmod(playing_, period);
    }
    // Shown again after the clock has moved, since Update showed the frame of the time before this
    // step.
    ShowFrame();
}

// currentFrame is bound as a getter because it is computed from the played time, which is itself
// not bound.
void MeshAnimation::Bind(TypeBuilder<MeshAnimation>& t) {
    BindAtlasName(t)
        .field("frameNames", &MeshAnimation::frameNames)
        .field("framesPerSecond", &MeshAnimation::framesPerSecond)
        .field("loop", &MeshAnimation::loop)
        .getter("currentFrame", &MeshAnimation::currentFrame);
}

void RegisterAtlasTypes() {
    Registry::Register<MeshPicture>("MeshPicture");
    Registry::Register<MeshAnimation>("MeshAnimation");
}

}  // namespace bf
