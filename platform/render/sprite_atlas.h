// Pictures of an atlas on meshes: atlases by name (named rectangles of one picture), materials by
// name that draw with an atlas's picture, a component that shows one named picture on its
// object's mesh and one that plays a list of named pictures as frames.
//
// An atlas "Name" is assets/atlases/Name.json in the icon atlas's form (ParseAtlasDescription),
// beside its picture; a material "Name" is assets/materials/Name.json:
//   {"atlas": "TutorialAtlas", "color": [1, 1, 1, 1], "transparent": true, "unlit": true,
//    "doubleSided": true, "fog": true}   (every key but "atlas" optional)
// Both are read once per process and shared: two renderers given one material by name hold the
// same one. The picture components write the picture's rectangle into the MeshRenderer on their
// object (MeshRenderer::textureRect), which draws that part of its shared material's texture; a
// picture that cannot be shown empties the rectangle, and the mesh is not drawn.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/serialize.h"

namespace bf {

template <class T>
class TypeBuilder;
class MeshRenderer;

namespace render {
struct Image;
}

class TextureAtlas {
public:
    // The atlas of this name, read on first use; null with one line naming the atlas and the file
    // when it is missing or does not fit.
    static std::shared_ptr<const TextureAtlas> Load(std::string_view name, std::string* error);
    // Forgets every loaded atlas (tests, a changed asset folder).
    static void UnloadAll();

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The picture's rectangle as texture coordinates (u0, v0, u1, v1; v0 is its top row); false
    // with one line naming the picture and the atlas when there is none of that name.
    bool Find(std::string_view picture, Vector4* uv, std::string* error) const;
    std::vector<std::string> Names() const;
    // Decodes the atlas's picture (for the renderer's texture); false with a reason naming the file.
    bool ReadPicture(render::Image* out, std::string* error) const;

private:
    std::string name_;
    std::filesystem::path picture_;
    int width_ = 0, height_ = 0;
    std::vector<std::pair<std::string, Vector4>> pictures_;
};

// How a mesh is drawn, shared by every renderer that names it.
class Material {
public:
    // The material of this name, read on first use; null with one line naming it when it is
    // missing, does not fit or names an atlas that cannot be loaded.
    static std::shared_ptr<Material> Load(std::string_view name, std::string* error);
    // Reads the text of a material file (`file` names it in errors) without keeping it.
    static std::shared_ptr<Material> Parse(std::string_view text, std::string_view name, const std::string& file,
                                           std::string* error);
    static void UnloadAll();

    std::string name;
    std::shared_ptr<const TextureAtlas> atlas;  // its picture is the texture; null: none
    Color color = Color::White();
    bool transparent = false;
    bool unlit = false;
    bool doubleSided = false;
    bool fog = true;
};

// A material field is written as the material's name, or null for none; a name that no material
// has fails the load.
template <>
struct Serializer<std::shared_ptr<Material>> {
    static void Read(const Json& j, std::shared_ptr<Material>& out, ReadContext& ctx);
    static Json Write(const std::shared_ptr<Material>& material, WriteContext& ctx);
};

// What both picture components share: the atlas they name, the MeshRenderer they dress, and the
// one-line error of a name that cannot be shown (logged once per name, not every frame).
class AtlasPictureBase : public Behaviour {
public:
    std::string atlasName;

    void SetAtlasName(const std::string& name) { atlasName = name; }
    // The MeshRenderer on this object, whose shared material and picture rectangle these set.
    MeshRenderer* meshRenderer() const;
    std::shared_ptr<Material> GetSharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material) const;

protected:
    // Writes the rectangle of `picture` of the named atlas to the renderer; an empty rectangle
    // (nothing drawn) and a logged error when it cannot.
    void Show(const std::string& picture);

private:
    std::shared_ptr<const TextureAtlas> atlas_;
    std::string reported_;  // the last error logged, so a bad name is told once
};

// Shows one named picture of an atlas on its object's mesh (a quad, say).
class MeshPicture : public AtlasPictureBase {
public:
    std::string pictureName;

    void SetPictureName(const std::string& name) { pictureName = name; }
    // The saved picture shows from the first frame, whoever updates the component after that.
    void Start() override { Refresh(); }
    // The package's per-frame update: shows the picture as its names are now.
    void Update() override { Refresh(); }
    void Refresh() { Show(pictureName); }

    static void Bind(TypeBuilder<MeshPicture>& t);
};

// Plays a list of named pictures of an atlas as frames on its object's mesh, `framesPerSecond` of
// game time, from the first again after the last (or holding the last when `loop` is off). The
// frames advance after every Update (in LateUpdate), so a component built on this one that skips
// the per-frame update still plays the frames its data names.
class MeshAnimation : public AtlasPictureBase {
public:
    std::vector<std::string> frameNames;
    float framesPerSecond = 12;
    bool loop = true;

    void SetFrameNames(std::vector<std::string> names) { frameNames = std::move(names); }
    // The package's per-frame update: shows the current frame as the names are now.
    void Update() override { ShowFrame(); }
    void LateUpdate() override;
    // The frame shown now, from 0.
    int currentFrame() const;

    static void Bind(TypeBuilder<MeshAnimation>& t);

private:
    void ShowFrame();
    double playing_ = 0;  // seconds of game time played
};

// Registers the atlas components (the render types' registration calls it).
void RegisterAtlasTypes();

}  // namespace bf
