// The scene side of rendering: components that put procedural meshes, tail beats and the
// under-water look into a scene, the scene's light and fog, and the system that draws a world's
// frame (camera view, meshes, world text and sprites, the UI canvases, the ad SDK's overlays).
// Headless runs keep every component and setting as data; only RenderSystem needs a GL context.
#pragma once
#include <memory>
#include <string>

#include "platform/core/json.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace bf {

template <class T>
class TypeBuilder;
class Animator;
class Material;

namespace render {
class Renderer;
class GpuMesh;
struct FrameSettings;
}  // namespace render

// A procedural mesh (see render::GenerateMesh for the generators and their params) drawn at its
// object's placement with one material. Meshes are generated once per (generator, params) and
// shared by every renderer that asks for the same one.
class MeshRenderer : public Behaviour {
public:
    std::string generator;
    Json params;  // an object of generator keys, or null for the generator's defaults
    Color color = Color::White();
    bool transparent = false;
    bool water = false;
    bool unlit = false;
    bool doubleSided = false;
    bool fog = true;
    // Drawn around the camera, wherever the object is, to fill what no geometry covers.
    bool sky = false;
    int sortingOrder = 0;
    // Tail beat (render::TailBend): amplitude in mesh units at the rear end, axis in mesh space,
    // phase in degrees (TailBeat drives it).
    float bendAmplitude = 0;
    Vector3 bendAxis{1, 0, 0};
    float bendPhase = 0;
    // A material shared by name (platform/render/sprite_atlas.h): when set it gives the colour (times
    // `color`), the texture and the switches above but the sorting order.
    std::shared_ptr<Material> sharedMaterial;
    // The part of the shared material's texture that the mesh's uv 0..1 spans (u0, v0, u1, v1, v0
    // the top row); an empty one draws nothing.
    Vector4 textureRect{0, 0, 1, 1};

    static void Bind(TypeBuilder<MeshRenderer>& t);

private:
    friend class RenderSystem;
    std::shared_ptr<render::GpuMesh> mesh_;
    std::string meshGenerator_;
    Json meshParams_;
    const void* meshOwner_ = nullptr;  // the RenderSystem whose cache mesh_ came from
    bool meshFailed_ = false;
};

// Makes a swimmer's tail beat with its pace: the bend phase of `target` advances by
// 360 * beatsPerSecond * (the Animator's float `parameter`) degrees per second of game time, so
// the tail stops when the swimmer stops and pauses with the game.
class TailBeat : public Behaviour {
public:
    Ref<Animator> animator;    // null: the first Animator on this object or above it
    Ref<MeshRenderer> target;  // null: the first MeshRenderer on this object or below it
    std::string parameter = "Speed";
    float beatsPerSecond = 1.5f;  // at a parameter value of 1
    float phase = 0;              // degrees, in [0, 360)

    void Update() override;

    static void Bind(TypeBuilder<TailBeat>& t);

private:
    // The Animator the lookup found on this object or its parent, kept while it is there and this
    // object's components are the same (a new one could be a nearer Animator): a swimmer's model
    // asks every frame. Components are only appended or removed, so the same number of them with
    // the same last one are the same list.
    Animator* FoundAnimator();
    Ref<Animator> found_;
    const Transform* foundOn_ = nullptr;
    size_t ownComponents_ = 0;
    Ref<Component> ownLast_;
};

// A full-screen effect over the main camera's picture (the under-water look is two of them):
// drawn while the component is enabled on an active object, so switching the effect is switching
// the component. Of two effects of one kind the one enabled last counts. Later cameras (a map)
// take none of them.
class ScreenEffect : public Behaviour {
public:
    // The player's preference for these screen effects: false draws none of them, on or not.
    static bool allowed;

    ~ScreenEffect() override;
    void OnEnable() override;
    void OnDisable() override;
    // Puts this effect into the post pass of a frame.
    virtual void Apply(render::FrameSettings& frame) const = 0;
    // Starts the frame's post pass with no effect, then applies every effect that is on in `world`.
    static void ApplyAll(const World& world, render::FrameSettings& frame);
};

// Tints the picture toward a colour.
class ScreenTint : public ScreenEffect {
public:
    Color color{0.05f, 0.35f, 0.45f, 0.35f};  // alpha: how strongly the picture takes the colour

    void Apply(render::FrameSettings& frame) const override;
    static void Bind(TypeBuilder<ScreenTint>& t);
};

// Makes the picture wobble gently, as seen through moving water.
class ScreenDistortion : public ScreenEffect {
public:
    float strength = 0.004f;  // how far the picture shifts, as a fraction of the screen

    void Apply(render::FrameSettings& frame) const override;
    static void Bind(TypeBuilder<ScreenDistortion>& t);
};

// The light, fog and clear colour of the running scene. A scene load sets them from the scene file's
// "settings" (keys fog, fogColor, fogDensity, ambient, lightDirection, lightColor, clearColor;
// "skyColor" is another name of clearColor); game code may change them at any time after that.
struct RenderSettings {
    static bool fog;
    static Color fogColor;
    static float fogDensity;  // exponential: visibility = exp(-density * distance)
    static Color ambientLight;
    static Vector3 lightDirection;  // the way the sunlight travels
    static Color lightColor;
    static Color clearColor;  // what shows where nothing is drawn

    // Back to the engine's defaults.
    static void Reset();
    // Reset, then the keys of a scene's "settings" object. Bad keys or values are named in `error`
    // (the good ones still apply); returns false then. Without "clearColor" the main camera's
    // background colour is used, if there is a camera.
    static bool Apply(const Json& settings, std::string* error);
    // A system that applies each scene's settings once it has loaded; the runner adds one to its
    // world, with or without a window.
    static std::unique_ptr<System> MakeSceneSystem();
};

// Draws `world` with `renderer` in the frame's render step: the main camera's view under the
// RenderSettings, every active MeshRenderer, TextMesh and SpriteRenderer, the UI canvases in their
// drawing order, then the ad SDK's banners and house advert on top. Owns the GPU meshes it made;
// destroy it before the renderer and the window.
class RenderSystem : public System {
public:
    RenderSystem(World& world, render::Renderer& renderer);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void Render() override;

    // The developer overlay: frame time and draw calls at the top of the screen, in the middle.
    bool developerOverlay = false;
    // The real length of the last frame, for the overlay.
    void SetFrameSeconds(double seconds) { frameSeconds_ = seconds; }
    // Distinct meshes generated so far.
    size_t CachedMeshCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double frameSeconds_ = 0;
};

// Registers the rendering components (core and UI types first). Safe to call more than once.
void RegisterRenderTypes();

}  // namespace bf
