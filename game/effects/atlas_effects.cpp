/*
 * Keeps atlas pictures and animations set to the shared atlas while the scene is being edited.
 * Each Update brings material, atlas name and picture or frame names into line, then runs the base
 * class's Update on the result. Outside editing these Updates return at once, and the base Update
 * is skipped with them. The material comes from one cache shared by all the effects, and
 * RegisterEffectTypes makes the types known to the registry.
 */
#include "game/effects/atlas_effects.h"

#include <string>
#include <vector>

#include "game/effects/my_rotation.h"
#include "game/effects/random_printer.h"
#include "platform/core/log.h"
#include "platform/services/services.h"

namespace bf {

namespace {
constexpr const char* kAtlas = "TutorialAtlas";

// Built on the first call and shared afterwards, so the comparison in SetFrames on each editing
// update does not build a new list.
const std::vector<std::string>& FireFrames() {
    static const std::vector<std::string> frames{"fireball_0001", "fireball_0002", "fireball_0003",
                                                 "fireball_0004", "fireball_0005", "fireball_0006"};
    return frames;
}

const std::vector<std::string>& TeslaFrames() {
    static const std::vector<std::string> frames{
        "bolt_tesla_0001", "bolt_tesla_0002", "bolt_tesla_0003", "bolt_tesla_0004", "bolt_tesla_0005",
        "bolt_tesla_0006", "bolt_tesla_0007", "bolt_tesla_0008", "bolt_tesla_0009", "bolt_tesla_0010"};
    return frames;
}

// The first step of every atlas effect while editing: the renderer draws with the shared material.
void UseAtlasMaterial(const AtlasPictureBase& effect) {
    std::shared_ptr<Material> shared = MyAtlasController::atlasMaterial();
    // Compares pointers, not contents: a different material object with equal settings is still
    // replaced by the shared one.
    if (effect.GetSharedMaterial() != shared) effect.SetSharedMaterial(std::move(shared));
}

// Frames and atlas of an animation effect, assigned over the old ones (no new memory once equal).
void SetFrames(MeshAnimation& a, const std::vector<std::string>& frames) {
    if (a.frameNames != frames) a.SetFrameNames(frames);
    if (a.atlasName != kAtlas) a.SetAtlasName(kAtlas);
}
}  // namespace

std::shared_ptr<Material> MyAtlasController::_atlasMaterial;

std::shared_ptr<Material> MyAtlasController::atlasMaterial() {
    // Loaded at the first request and then kept. A failed load leaves the cache null, so the next
    // request tries again and logs its error again.
    if (!_atlasMaterial) {
        std::string error;
        _atlasMaterial = Material::Load("TutorialAtlasMaterial", &error);
        if (!_atlasMaterial) Log::Error(error);
    }
    return _atlasMaterial;
}

const char* MyTexturesName(MyTextures texture) {
    // A value without a case falls out of the switch and gives the empty string, so a new
    // enumerator needs its own case here as well as an entry in RegisterEffectTypes.
    switch (texture) {
        case MyTextures::play:
            return "play";
        case MyTextures::t_share:
            return "t_share";
        case MyTextures::f_share:
            return "f_share";
        case MyTextures::b_share:
            return "b_share";
    }
    return "";
}

void MyMeshTexture::Update() {
    if (!Services::Editing()) return;
    UseAtlasMaterial(*this);
    if (atlasName != kAtlas) SetAtlasName(kAtlas);
    // Looked up from `tx` on every editing update, so a changed `tx` shows at the next one, and a
    // picture name set by hand is overwritten.
    const char* picture = MyTexturesName(tx);
    if (pictureName != picture) SetPictureName(picture);
    // Comes last so that the base class works with the material and names just set.
    MeshPicture::Update();
}

void MyMeshTexture::Bind(TypeBuilder<MyMeshTexture>& t) {
    t.base<MeshPicture>().field("tx", &MyMeshTexture::tx);
}

void MyFireAnimation::Update() {
    if (!Services::Editing()) return;
    UseAtlasMaterial(*this);
    // Frame names edited on the object do not last: any difference from the fixed list is
    // overwritten at the next editing update.
    SetFrames(*this, FireFrames());
    MeshAnimation::Update();
}

void MyTeslaAnimation::Update() {
    if (!Services::Editing()) return;
    UseAtlasMaterial(*this);
    SetFrames(*this, TeslaFrames());
    MeshAnimation::Update();
}

void RegisterEffectTypes() {
    // The registered names are the same words MyTexturesName returns for these values.
    RegisterEnum<MyTextures>("MyTextures", {{"play", MyTextures::play},
                                            {"t_share", MyTextures::t_share},
                                            {"f_share", MyTextures::f_share},
                                            {"b_share", MyTextures::b_share}});
    Registry::Register<MyRotation>("MyRotation");
    Registry::Register<MyMeshTexture>("MyMeshTexture");
    Registry::Register<MyFireAnimation>("MyFireAnimation");
    Registry::Register<MyTeslaAnimation>("MyTeslaAnimation");
    Registry::Register<effects::test>("test");
}

}  // namespace bf
