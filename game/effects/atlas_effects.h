// Decorations dressed from the tutorial's effect atlas: a fire ball and a bolt that play frames,
// and single pictures for a play button and three share buttons. They fill in their atlas, frame
// or picture names and the shared atlas material only while the scene is open for editing, so
// that the scene saves what they show; in the running game they leave the saved data as it is and
// the atlas components underneath play it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/core/registry.h"
#include "platform/render/sprite_atlas.h"

namespace bf {

// The one atlas material every effect shares, loaded on first use for the whole process.
class MyAtlasController {
public:
    // Loads "TutorialAtlasMaterial" when nothing is held yet (a failed load is logged and tried
    // again at the next use).
    static std::shared_ptr<Material> atlasMaterial();
    // Forgets the material (a fresh process's state, for tests).
    static void ResetForTests() { _atlasMaterial = nullptr; }

private:
    static std::shared_ptr<Material> _atlasMaterial;
};

// The pictures of the atlas that MyMeshTexture shows; the value names are the picture names.
enum class MyTextures : int32_t { play = 0, t_share = 1, f_share = 2, b_share = 3 };
const char* MyTexturesName(MyTextures texture);

class MyMeshTexture : public MeshPicture {
public:
    MyTextures tx = MyTextures::play;

    void Update() override;

    static void Bind(TypeBuilder<MyMeshTexture>& t);
};

class MyFireAnimation : public MeshAnimation {
public:
    void Update() override;

    static void Bind(TypeBuilder<MyFireAnimation>& t) { t.base<MeshAnimation>(); }
};

class MyTeslaAnimation : public MeshAnimation {
public:
    void Update() override;

    static void Bind(TypeBuilder<MyTeslaAnimation>& t) { t.base<MeshAnimation>(); }
};

// MyRotation, the effects above, the random printer and MyTextures.
void RegisterEffectTypes();

}  // namespace bf
