// The forward renderer of the desktop backend: meshes with materials under one sun, fog and wavy
// water, camera-facing billboards and world text, a screen-space UI pass with images, fills and text,
// an under-water post effect, statistics, read-back and screenshots. The scene components drive it:
// each frame they call BeginFrame, submit what is visible (NextView and submit again for each
// further camera), and EndFrame draws and presents it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/render/mesh.h"

namespace bf::render {

class Window;

// RGBA8 pixels, rows from the top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The most pixels a decoded picture may have (4096 x 4096); a side may reach 8192.
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;
// Decodes PNG or JPEG bytes (no GL needed). On failure returns false and names the reason.
bool DecodeImage(const uint8_t* bytes, size_t size, Image* out, std::string* error);
// Writes an image as PNG; the error names the file.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// A GL texture. Creating one needs the window's GL context to be current, and it must be released
// before the window closes (as must GpuMesh and Renderer).
class Texture {
public:
    static std::shared_ptr<Texture> FromImage(const Image& image, std::string* error);
    static std::shared_ptr<Texture> FromRgba(int width, int height, const uint8_t* rgba, std::string* error);
    // PNG or JPEG bytes, e.g. a downloaded picture.
    static std::shared_ptr<Texture> FromEncoded(const uint8_t* bytes, size_t size, std::string* error);
    static std::shared_ptr<Texture> FromFile(const std::string& path, std::string* error);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    unsigned Handle() const { return handle_; }

private:
    Texture(unsigned handle, int width, int height) : handle_(handle), width_(width), height_(height) {}
    unsigned handle_;
    int width_;
    int height_;
};

// A mesh uploaded to the GPU. Needs the GL context to be current.
class GpuMesh {
public:
    static std::shared_ptr<GpuMesh> Upload(const MeshData& mesh, std::string* error);
    ~GpuMesh();
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;

    size_t TriangleCount() const { return indexCount_ / 3; }
    glm::vec3 BoundsMin() const { return boundsMin_; }
    glm::vec3 BoundsMax() const { return boundsMax_; }
    // The pieces a draw may leave out one by one (MeshData::parts); empty: drawn whole. Their
    // coarser versions' first indices count from the start of the whole index buffer, where
    // MeshData::coarseIndices follow the mesh's own.
    const std::vector<MeshPart>& Parts() const { return parts_; }
    // The coarser versions of the whole mesh (MeshData::levels), their first indices counted
    // likewise.
    const std::vector<MeshLevel>& Levels() const { return levels_; }

private:
    GpuMesh() = default;
    friend class Renderer;
    unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
    int indexCount_ = 0;
    glm::vec3 boundsMin_{0.0f}, boundsMax_{0.0f};
    std::vector<MeshPart> parts_;
    std::vector<MeshLevel> levels_;
};

// Swimming tail beat: vertices behind the middle of the mesh along z are pushed along `axis` (mesh
// space) by amplitude * t^2 * sin(phase - 1.6 t), where t runs from 0 at the middle to 1 at the
// rear end. Sideways (x) suits fish; a dolphin's flukes beat up and down (axis y).
struct TailBend {
    float phaseDegrees = 0.0f;
    float amplitude = 0.0f;  // mesh units at the rear end; 0 = off
    glm::vec3 axis{1.0f, 0.0f, 0.0f};
};

struct Material {
    glm::vec4 color{1.0f};  // multiplies the vertex colours and the texture
    std::shared_ptr<Texture> texture;
    // The part of the texture that the mesh's uv 0..1 spans: u0, v0 (top-left), u1, v1.
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    bool transparent = false;  // alpha-blended, drawn after opaque geometry, sorted back to front
    bool water = false;        // waves displace the surface in the vertex shader (FrameSettings::time)
    bool unlit = false;
    bool sky = false;  // unlit, drawn after the opaque geometry to fill what is left
    bool doubleSided = false;
    bool fog = true;  // takes the frame's fog when it is on
    TailBend bend;
    // Among transparent draws: lower first, then far to near by the centre of the mesh's bounds.
    // Give a large surface such as the water a lower order so it is drawn before what swims in it.
    int sortingOrder = 0;
};

struct FrameSettings {
    // The camera: position and rotation (its forward is local +z), or explicit matrices.
    glm::vec3 viewPosition{0.0f};
    glm::quat viewRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool useMatrices = false;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    float fovDegrees = 60.0f;  // vertical
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    // A parallel projection showing `orthographicSize` world units above and below the middle
    // of the view, instead of the perspective of `fovDegrees`.
    bool orthographic = false;
    float orthographicSize = 5.0f;
    // Where the view is drawn: x, y, width, height in fractions of the frame from its bottom-left
    // corner, cut to the frame. Its shape gives the projection's aspect ratio.
    glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};

    // Alpha is ignored: frames are opaque. A later view clears only its viewport.
    glm::vec4 clearColor{0.55f, 0.75f, 0.92f, 1.0f};
    glm::vec3 lightDirection{0.35f, -1.0f, 0.45f};    // the way the sunlight travels
    glm::vec3 lightColor{1.0f, 0.96f, 0.88f};
    glm::vec3 ambientColor{0.42f, 0.46f, 0.52f};

    bool fog = false;
    glm::vec4 fogColor{0.10f, 0.35f, 0.45f, 1.0f};
    float fogDensity = 0.02f;  // exponential: visibility = exp(-density * distance)

    // Ground that comes in coarser versions (MeshPart::coarser) is drawn with cells no wider than
    // this fraction of their distance from the camera, so that they look no larger far away than
    // the full-detail cells nearby; 0 draws every part in full detail.
    float maxCellPerDistance = 1.0f / 16.0f;
    // A mesh that comes in coarser versions of its whole shape (MeshLevel: the creatures) is drawn
    // in the coarsest whose shape differs from the full one by no more than this many pixels
    // where it is nearest the camera; 0 draws every such mesh in full detail. At one pixel the
    // change of version moves an outline by less than the rasteriser's own stair steps.
    float maxMeshErrorPixels = 1.0f;

    float time = 0.0f;  // seconds, for the waves and the under-water wobble
    float waveHeight = 0.25f;

    bool underwaterEffect = false;  // of the first view only
    glm::vec4 underwaterTint{0.05f, 0.35f, 0.45f, 0.35f};  // alpha = how strongly it tints
    float underwaterDistortion = 0.004f;                   // wobble, as a fraction of the screen
};

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

// Part of an image shown, as the HUD's bars and cooldown overlays use it. `origin`: Horizontal
// 0 left, 1 right; Vertical 0 bottom, 1 top; Radial360 0 bottom, 1 right, 2 top, 3 left.
struct ImageFill {
    FillMethod method = FillMethod::None;
    float amount = 1.0f;  // 0..1
    int origin = 0;
    bool clockwise = true;
};

// UI pixel space: origin at the top-left of the window, y down, in drawable pixels.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct UiQuad {
    Rect rect;
    glm::vec4 color{1.0f};
    std::shared_ptr<Texture> texture;      // none: a plain coloured quad
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};  // u0, v0 (top-left), u1, v1 (bottom-right)
    ImageFill fill;
    float rotationDegrees = 0.0f;  // about the rect's centre, clockwise on screen
};

struct UiText {
    std::string text;  // UTF-8; '\n' breaks lines
    Rect rect;
    float size = 24.0f;  // font size in pixels
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool wrap = false;  // break lines at spaces to fit the rect's width
};

// A textured quad in the world that always faces the camera.
struct Billboard {
    glm::vec3 position{0.0f};
    glm::vec2 size{1.0f, 1.0f};   // world units
    glm::vec2 pivot{0.5f, 0.5f};  // the point of the quad at `position`; (0, 0) bottom-left
    glm::vec4 color{1.0f};
    std::shared_ptr<Texture> texture;
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    ImageFill fill;
    int sortingOrder = 0;
    bool fog = true;
};

// Text in the world facing the camera, centred vertically on `position`.
struct WorldText {
    std::string text;
    glm::vec3 position{0.0f};
    float lineHeight = 0.5f;  // world units
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::Center;
    int sortingOrder = 0;
    bool fog = true;
};

struct DrawStats {
    int drawCalls = 0;
    int triangles = 0;
    int culled = 0;  // meshes, billboards and texts outside the view, not drawn
    int culledParts = 0;  // parts of meshes in view that lie outside it, not drawn
    int coarseParts = 0;  // parts drawn in one of their coarser versions, far from the camera
    int coarseMeshes = 0;  // whole meshes drawn in one of their coarser versions (MeshLevel)
};

struct RendererOptions {
    std::string fontPath;  // empty: the engine's default font (DejaVu Sans)
    float fontBakeSize = 48.0f;
};

class Renderer {
public:
    // Needs the window's GL context current; `window` must outlive the renderer.
    static std::unique_ptr<Renderer> Create(Window& window, const RendererOptions& options,
                                            std::string* error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts collecting a frame at the window's current size, and its first view.
    void BeginFrame(const FrameSettings& settings);
    // Ends the view being collected, with the UI drawn so far over it, and starts another view
    // of the same frame, drawn over both in its viewport, which it clears first (a map over the
    // HUD). Its world goes through the same submit calls; UI drawn after this call lies over it.
    void NextView(const FrameSettings& settings);
    // Meshes and textures must stay alive until EndFrame.
    void Submit(const GpuMesh& mesh, const glm::mat4& model, const Material& material);
    void SubmitBillboard(const Billboard& billboard);
    void SubmitWorldText(const WorldText& text);
    // A line of one pixel in the world, drawn over everything of its view (no depth test) and
    // under the UI: the developers' debug lines.
    void SubmitLine(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color);
    // The UI is drawn over the view it is drawn after (see NextView), in the order of these calls.
    void DrawUiQuad(const UiQuad& quad);
    void DrawUiText(const UiText& text);
    // Width of the widest line and the height of all lines, in pixels, for a font size.
    glm::vec2 MeasureText(std::string_view text, float size) const;
    // Draws everything collected and shows it in the window.
    void EndFrame();
    // Blocks until the GPU has finished the frame (for timing).
    void Finish();

    // Width and height of the current (or last) frame: the UI pixel space.
    int Width() const;
    int Height() const;
    const DrawStats& Stats() const;  // of the last finished frame
    Image ReadPixels() const;        // of the last finished frame
    bool SaveScreenshotPng(const std::string& path, std::string* error) const;

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The HUD icons drawn at build time (icons.png + icons.json). The picture is decoded on load; its
// texture is made on first use, so a run without a display can still look icons up.
struct IconRect {
    int x = 0, y = 0, width = 0, height = 0;  // pixels in the atlas
    glm::vec4 uv{0.0f};                       // u0, v0, u1, v1 as UiQuad::uv expects
};

class IconAtlas {
public:
    // Reads icons.png and icons.json from `directory`; a missing or malformed file is named.
    static std::unique_ptr<IconAtlas> Load(const std::string& directory, std::string* error);
    // Where the build writes the atlas.
    static std::string DefaultDirectory();

    bool Find(const std::string& name, IconRect* out, std::string* error) const;
    std::vector<std::string> Names() const;
    const Image& Picture() const { return image_; }
    // Creates the texture on first call (needs the GL context); null with an error if that fails.
    std::shared_ptr<Texture> GetTexture(std::string* error = nullptr);

private:
    std::string directory_;
    Image image_;
    std::vector<std::pair<std::string, IconRect>> icons_;
    std::shared_ptr<Texture> texture_;
};

}  // namespace bf::render
