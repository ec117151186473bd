/*
 * Gathers what a frame shows on the CPU, then draws it with OpenGL into an off-screen picture that
 * is copied to the window at the end. BeginFrame sets the size and the first camera, and the
 * submit and UI calls then cull against that camera and append to lists in Impl. NextView and
 * EndFrame turn those lists into draw calls: world, post effect, lines and UI, in that order,
 * before emptying them for the next view. Meshes and textures are held in places by plain pointer,
 * so they must stay alive until the view that uses them is drawn. The statistics add up over all
 * views of a frame and become readable once EndFrame has run. The calls need the OpenGL context to
 * be current.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gl_internal.h"
#include "platform/render/window.h"

namespace bf::render {
namespace {

// One vertex layout serves world sprites, UI quads and lines. The field order and sizes must agree
// with the attribute list given in Init, since the vector's bytes are uploaded as they are.
struct SpriteVertex {
    float pos[3];
    float uv[2];
    float color[4];
    // The place within the quad, 0 to 1 on both axes, whatever part of the texture `uv` picks.
    float local[2];
    float fill[4];
};

// Corners top-left, top-right, bottom-right, bottom-left.
void EmitQuad(std::vector<SpriteVertex>& out, const glm::vec3 (&c)[4], const glm::vec4& uv,
              const glm::vec4& color, const ImageFill& fill) {
    // The fill settings are repeated in all the vertices of the quad, so quads with different
    // fills can still share one draw call.
    const float fillv[4] = {static_cast<float>(fill.method), std::clamp(fill.amount, 0.0f, 1.0f),
                            static_cast<float>(fill.origin), fill.clockwise ? 1.0f : 0.0f};
    // `uv` holds two opposite corners, not a corner and a size: {0, 0, 0.5, 1} gives the top-left
    // corner (0, 0) and the bottom-right corner (0.5, 1), the left half of the texture.
    const glm::vec2 uvs[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
    const glm::vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two triangles, 0-1-2 and 0-2-3, written out in full as there is no index buffer for sprites.
    // Each quad therefore adds six vertices, a number SubmitBillboard counts on.
    for (int k : {0, 1, 2, 0, 2, 3}) {
        out.push_back({{c[k].x, c[k].y, c[k].z},
                       {uvs[k].x, uvs[k].y},
                       {color.r, color.g, color.b, color.a},
                       {local[k].x, local[k].y},
                       {fillv[0], fillv[1], fillv[2], fillv[3]}});
    }
}

// One submitted mesh as it waits for its view to be drawn. The mesh is not owned and must outlive
// that drawing; the material is a copy, so the caller may change its own afterwards.
struct MeshItem {
    const GpuMesh* mesh;
    glm::mat4 model;
    Material material;
    // The runs of indices in view, in the frame's list of them, for a mesh in parts; none: the
    // whole mesh.
    size_t rangesFirst = 0, rangesCount = 0;
    // The version of a mesh with whole-mesh levels: 0 the full mesh, k its Levels()[k - 1].
    int level = 0;
};

// Indices drawn together: neighbouring parts in view become one run.
struct IndexRange {
    // Both count single indices, not triangles or bytes. DrawMesh turns `first` into a byte
    // offset.
    uint32_t first, count;
};

// A transparent draw: a mesh, or a run of camera-facing quads in worldSprites.
struct TransparentItem {
    // The first sort key: lower orders are drawn earlier whatever their distance, so an item of
    // order 1 covers one of order 0 even when it is farther away.
    int order;
    float distance;
    int mesh = -1;  // index into transparentMeshes, or -1 for sprites
    // Vertices in worldSprites while the view is collected. DrawWorld rewrites `first` to the
    // place in sortedSprites before it draws.
    size_t first = 0, count = 0;
    const Texture* texture = nullptr;
    bool fog = true;
    size_t submitted = 0;  // submission order, which breaks ties
};

// A stretch of neighbouring UI vertices with one texture, drawn by one call. A null texture means
// the plain white one.
struct UiBatch {
    const Texture* texture;
    size_t first, count;
};

// Uniform locations, kept per program because the same name may sit at another location in another
// variant. Init fills this with a brace list, so the order of the fields here and there must stay
// the same.
struct MeshUniforms {
    int viewProj, time, waveHeight, bendAxis;
    int texture, unlit, toLight, lightColor, ambient, cameraPos, fog, fogColor, fogDensity;
};

// The mesh shader comes in a program for each need of a material: a texture sampled or not, the
// water's waves and highlight or not. A software rasteriser runs the code of a branch even where
// no pixel takes it, so each draw's program holds only what its material uses.
enum MeshVariant : int { kMeshPlain = 0, kMeshTextured = 1, kMeshWater = 2, kMeshVariants = 4 };
// Indexed by the variant's bits: water with a texture is 1 | 2 = 3, the last entry. The order must
// follow the values of MeshVariant.
constexpr const char* kMeshDefines[kMeshVariants] = {"", "#define TEXTURED\n", "#define WATER\n",
                                                     "#define TEXTURED\n#define WATER\n"};

// What differs between copies of one mesh drawn in one call (the mesh shader's i* attributes).
struct MeshInstance {
    glm::mat4 model;
    // The inverse transpose of the model's linear part, worked out once per copy in AddInstance.
    glm::mat3 normalMatrix;
    glm::vec4 color;
    glm::vec4 bend;  // phase (radians), amplitude, middle z, half length
    glm::vec4 uvRect;
};
// 16 + 9 + 4 + 4 + 4 floats with no padding. The instances are uploaded as raw bytes and DrawMesh
// finds each attribute by offsetof, so a changed field needs its attribute pointers changed too.
static_assert(sizeof(MeshInstance) == 37 * sizeof(float));

// Draws that may share one instanced call: the same mesh under the same material switches.
// Colour and tail-beat phase travel per instance.
// A copy of a mesh in parts draws its own runs of indices, so it shares a call with none.
struct BatchKey {
    const GpuMesh* mesh;
    const Texture* texture;
    int flags;
    glm::vec3 bendAxis;
    // The added 1 keeps a mesh whose first run is number 0 apart from a mesh with no runs at all.
    size_t ownRanges;  // 0, or 1 + the item's first run for a mesh in parts
    int level;

    static BatchKey Of(const MeshItem& item) {
        const Material& m = item.material;
        // A mirroring matrix turns the winding of the triangles around. DrawMesh chooses the front
        // face once per call from one item, so mirrored and plain copies must not land in the same
        // batch.
        const bool mirrored = glm::determinant(glm::mat3(item.model)) < 0.0f;
        // One bit per switch, so all are compared at once: a fogged, double-sided, lit mesh gives
        // 8 + 16 = 24.
        const int flags = (m.unlit ? 1 : 0) | (m.sky ? 2 : 0) | (m.water ? 4 : 0) | (m.fog ? 8 : 0) |
                          (m.doubleSided ? 16 : 0) | (mirrored ? 32 : 0);
        // The bend axis is a uniform and so must agree within a batch. A copy that does not bend
        // gets a zero axis in its key, which lets it join other still copies whatever axis its
        // material names.
        return {item.mesh, m.texture.get(), flags, m.bend.amplitude != 0.0f ? m.bend.axis : glm::vec3(0.0f),
                item.rangesCount ? item.rangesFirst + 1 : 0, item.level};
    }
    // Must look at the same fields as operator<. CollectInstances sorts by the one and groups
    // neighbours by the other, so a field left out of either would split batches or merge draws
    // that differ.
    bool operator==(const BatchKey& o) const {
        return mesh == o.mesh && texture == o.texture && flags == o.flags && bendAxis == o.bendAxis &&
               ownRanges == o.ownRanges && level == o.level;
    }
    // The order has no meaning on screen; it serves to bring equal keys together. Pointers go
    // through std::less, which gives a total order even for unrelated objects, where a plain <
    // does not promise one.
    bool operator<(const BatchKey& o) const {
        if (ownRanges != o.ownRanges) return ownRanges < o.ownRanges;
        if (mesh != o.mesh) return std::less<const GpuMesh*>()(mesh, o.mesh);
        if (level != o.level) return level < o.level;
        if (texture != o.texture) return std::less<const Texture*>()(texture, o.texture);
        if (flags != o.flags) return flags < o.flags;
        if (bendAxis.x != o.bendAxis.x) return bendAxis.x < o.bendAxis.x;
        if (bendAxis.y != o.bendAxis.y) return bendAxis.y < o.bendAxis.y;
        return bendAxis.z < o.bendAxis.z;
    }
};

// One draw call of the mesh pass: `count` instances from `first` in the frame's instance buffer,
// drawn with the material of `item`.
struct MeshDraw {
    // Index into `opaque` of the batch's first item, whose material and front face stand for the
    // whole batch.
    size_t item;
    size_t first;
    size_t count;
    float distance;  // of the nearest instance, to draw near batches first
};

// Frustum planes as ax + by + cz + d >= 0 inside, from a view-projection matrix.
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& m) {
    // glm stores columns, so m[column][row] is read across the columns to get a row of the matrix.
    // A point is inside when -w <= x, y, z <= w in clip space, and each half of that becomes one
    // plane: -w <= x gives r3 + r0, x <= w gives r3 - r0. The planes are not normalised, which is
    // enough for InView because it looks at signs and not at distances.
    const glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]};
    const glm::vec4 r1{m[0][1], m[1][1], m[2][1], m[3][1]};
    const glm::vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]};
    const glm::vec4 r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
}

struct SpriteUniforms {
    int transform, texture, cameraPos, fog, fogColor, fogDensity;
};

}  // namespace

// All state of the renderer, GL names included. The lists belong to the view being collected,
// while the targets, buffers and cached text layouts last from frame to frame.
struct Renderer::Impl {
    Window* window = nullptr;
    std::array<detail::Program, kMeshVariants> meshPrograms;
    std::array<MeshUniforms, kMeshVariants> meshUniforms{};
    int meshVariant = -1;  // the program in use, -1 after other programs ran
    detail::Program spriteProgram, postProgram;
    SpriteUniforms su{};
    int postScene = -1, postTime = -1, postTint = -1, postStrength = -1;
    detail::Font font;
    std::shared_ptr<Texture> fontTexture, white;
    // emptyVao has no attributes. It is bound for the post effect's triangle, as a core profile
    // refuses to draw without a vertex array object.
    GLuint spriteVao = 0, spriteVbo = 0, emptyVao = 0, instanceVbo = 0;
    // Sizes in bytes of the storage behind spriteVbo and instanceVbo; they grow and are not given
    // back.
    size_t spriteCapacity = 0, instanceCapacity = 0;
    // Both framebuffers share sceneDepth, so a later view has a depth buffer whichever of them it
    // draws into.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0, postFbo = 0, postColor = 0;
    int targetW = 0, targetH = 0;
    // The framebuffer with the finished picture: a second name for sceneFbo or postFbo, not one of
    // its own to delete. It is 0 until a view has been drawn, which ReadPixels uses to tell that
    // there is no picture.
    GLuint finalFbo = 0;

    FrameSettings settings;
    int width = 0, height = 0;
    // The view being collected: its number in the frame and its rectangle in GL pixels
    // (origin bottom-left).
    int viewIndex = 0;
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    glm::mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
    glm::vec3 cameraPos{0.0f}, cameraRight{1, 0, 0}, cameraUp{0, 1, 0};
    std::array<glm::vec4, 6> frustum{};
    std::vector<MeshItem> opaque, sky, transparentMeshes;
    // Holds the runs of all items in the view one after another. The items refer to it by index,
    // so it stays valid as the vector grows, but it must be cleared together with them.
    std::vector<IndexRange> ranges;
    std::vector<std::pair<BatchKey, size_t>> opaqueOrder;
    std::vector<MeshInstance> instances;
    std::vector<MeshDraw> opaqueDraws;
    std::vector<size_t> transparentFirst;  // instance index of each transparent mesh
    std::vector<TransparentItem> transparent;
    // sortedSprites is worldSprites copied into drawing order; the other three are uploaded in the
    // order they were filled.
    std::vector<SpriteVertex> worldSprites, sortedSprites, uiVertices, lineVertices;
    std::vector<UiBatch> uiBatches;
    // `stats` counts during the frame, and EndFrame copies it to lastStats, so a reader gets the
    // totals of a whole frame and not a half-counted one.
    DrawStats stats, lastStats;

    // Texts are laid out once and reused while they stay the same: a layout costs line splitting
    // and allocations, and most texts (labels, floating numbers) repeat from frame to frame.
    // Glyphs are kept for a box at the origin; a draw shifts them to its place.
    struct TextLayout {
        std::vector<detail::GlyphQuad> glyphs;
        float extent = 0.0f;  // the farthest glyph corner from the origin, in layout pixels
    };
    struct LayoutParams {
        float size, width, height;
        int8_t align, vertical, wrap;
    };
    std::unordered_map<std::string, TextLayout> layouts;
    // A member rather than a local, so its memory is reused and a lookup of a known text need not
    // allocate.
    std::string layoutKey;
    static constexpr size_t kMaxLayouts = 4096;

    const TextLayout& LayoutOf(std::string_view text, float size, float boxWidth, float boxHeight, TextAlign align,
                               VerticalAlign vertical, bool wrap) {
        // The key is the text followed by the raw bytes of these settings. The settings have a
        // fixed length and come last, so two keys can match only when both text and settings
        // match.
        LayoutParams p{};  // zeroed padding: the bytes go into the key
        p.size = size;
        p.width = boxWidth;
        p.height = boxHeight;
        p.align = static_cast<int8_t>(align);
        p.vertical = static_cast<int8_t>(vertical);
        p.wrap = wrap ? 1 : 0;
        layoutKey.assign(text);
        layoutKey.append(reinterpret_cast<const char*>(&p), sizeof p);
        if (auto it = layouts.find(layoutKey); it != layouts.end()) return it->second;
        // A full cache is emptied at once instead of tracking which texts are old. This happens
        // before the insertion, so the reference returned below is valid; it stays so until a
        // later call empties the cache, and callers must not keep it beyond that.
        if (layouts.size() >= kMaxLayouts) layouts.clear();
        // A new entry starts empty with an extent of 0. Later insertions may rehash the map, which
        // leaves references to its values intact.
        TextLayout& l = layouts[layoutKey];
        font.Layout(text, size, Rect{0.0f, 0.0f, boxWidth, boxHeight}, align, vertical, wrap, &l.glyphs);
        for (const auto& g : l.glyphs)
            l.extent = std::max({l.extent, std::abs(g.x0), std::abs(g.x1), std::abs(g.y0), std::abs(g.y1)});
        return l;
    }

    // These names are plain integers that nothing else frees. Zero means never created, so this
    // also works for an Impl whose Init stopped halfway.
    ~Impl() {
        DeleteTargets();
        if (spriteVbo) glDeleteBuffers(1, &spriteVbo);
        if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
        if (spriteVao) glDeleteVertexArrays(1, &spriteVao);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    // Stops at the first failure and returns false; Create then destroys the half-built object,
    // whose destructor skips what was not made. `error` may be null.
    bool Init(const RendererOptions& options, std::string* error) {
        for (int v = 0; v < kMeshVariants; ++v) {
            // The same two shader sources are built once per variant, differing just in the
            // defines placed with them.
            if (!meshPrograms[static_cast<size_t>(v)].Build("mesh", detail::kMeshVertexShader,
                                                            detail::kMeshFragmentShader, error, kMeshDefines[v]))
                return false;
        }
        if (!spriteProgram.Build("sprite", detail::kSpriteVertexShader, detail::kSpriteFragmentShader,
                                 error) ||
            !postProgram.Build("underwater", detail::kPostVertexShader, detail::kPostFragmentShader, error)) {
            return false;
        }
        for (int v = 0; v < kMeshVariants; ++v) {
            const auto& m = meshPrograms[static_cast<size_t>(v)];
            // Filled by position: the names must follow the field order of MeshUniforms, or values
            // would go to the wrong uniforms without any error from the compiler.
            meshUniforms[static_cast<size_t>(v)] = {
                m.Uniform("uViewProj"), m.Uniform("uTime"),     m.Uniform("uWaveHeight"),
                m.Uniform("uBendAxis"), m.Uniform("uTexture"),  m.Uniform("uUnlit"),
                m.Uniform("uToLight"),  m.Uniform("uLightColor"), m.Uniform("uAmbient"),
                m.Uniform("uCameraPos"), m.Uniform("uFog"),     m.Uniform("uFogColor"),
                m.Uniform("uFogDensity")};
        }
        const auto& s = spriteProgram;
        su = {s.Uniform("uTransform"), s.Uniform("uTexture"),  s.Uniform("uCameraPos"),
              s.Uniform("uFog"),       s.Uniform("uFogColor"), s.Uniform("uFogDensity")};
        postScene = postProgram.Uniform("uScene");
        postTime = postProgram.Uniform("uTime");
        postTint = postProgram.Uniform("uTint");
        postStrength = postProgram.Uniform("uStrength");

        std::string fontPath =
            options.fontPath.empty() ? std::string(BF_DEFAULT_FONT_FILE) : options.fontPath;
        if (!font.Load(fontPath, options.fontBakeSize, error)) return false;
        fontTexture = Texture::FromImage(font.Atlas(), error);
        // One opaque white pixel takes the place of a texture for quads without one and for lines,
        // so these run through the same sprite program as the rest.
        const uint8_t px[4] = {255, 255, 255, 255};
        white = Texture::FromRgba(1, 1, px, error);
        if (!fontTexture || !white) return false;

        glGenVertexArrays(1, &emptyVao);
        glGenVertexArrays(1, &spriteVao);
        glGenBuffers(1, &spriteVbo);
        glGenBuffers(1, &instanceVbo);
        glBindVertexArray(spriteVao);
        // The vertex array remembers the buffer bound while its attributes are defined, so
        // spriteVbo must be bound first. UploadSprites may later give the buffer new storage
        // without redoing this, because the buffer keeps its name.
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        detail::DefineFloatAttributes({3, 2, 4, 2, 4});
        static_assert(sizeof(SpriteVertex) == 15 * sizeof(float));
        glBindVertexArray(0);
        if (glGetError() != GL_NO_ERROR) {
            if (error) *error = "the GL driver refused the renderer's buffers";
            return false;
        }
        return true;
    }

    // Sets the names to 0 after deleting, so a second call does nothing. finalFbo is reset too,
    // since it named one of the framebuffers just deleted.
    void DeleteTargets() {
        if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
        if (postFbo) glDeleteFramebuffers(1, &postFbo);
        if (sceneColor) glDeleteTextures(1, &sceneColor);
        if (postColor) glDeleteTextures(1, &postColor);
        if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
        sceneFbo = postFbo = sceneColor = postColor = sceneDepth = finalFbo = 0;
        targetW = targetH = 0;
    }

    static GLuint ColorTarget(int w, int h) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // The null pointer reserves storage without filling it; the contents are undefined until a
        // clear or a draw.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter reads mipmaps, which this texture does not have, and it
        // would then count as incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Samples taken past the border repeat the edge pixel instead of bringing in the opposite
        // side of the picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }

    // The frame is drawn off screen and then copied to the window, so read-back and screenshots
    // work the same for hidden windows.
    void EnsureTargets(int w, int h) {
        // Runs for each view, but the size is read once per frame, so views after the first find
        // the targets ready and keep what is already drawn. A new size throws the old picture
        // away.
        if (w == targetW && h == targetH && sceneFbo) return;
        DeleteTargets();
        sceneColor = ColorTarget(w, h);
        glGenRenderbuffers(1, &sceneDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &sceneFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        postColor = ColorTarget(w, h);
        glGenFramebuffers(1, &postFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, postFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColor, 0);
        // Views after the first are drawn over the post effect's picture, with depth.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        targetW = w;
        targetH = h;
    }

    // Replaces the buffer's contents from the start. World sprites, lines and UI all pass through
    // the same buffer, so each list has to be drawn before the next is uploaded.
    void UploadSprites(const std::vector<SpriteVertex>& verts) {
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        size_t bytes = verts.size() * sizeof(SpriteVertex);
        if (bytes > spriteCapacity) {
            // Growing at least twofold keeps reallocations rare. A quad takes 6 * 60 = 360 bytes:
            // with room for 10 quads (3600) and 11 to store (3960), the buffer grows to 7200.
            spriteCapacity = std::max(bytes, spriteCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteCapacity), nullptr, GL_DYNAMIC_DRAW);
        }
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
    }

    // Needs BeginSprites and the upload to have run. `first` and `count` are vertices, not quads.
    void DrawSprites(size_t first, size_t count, const Texture* tex) {
        glBindTexture(GL_TEXTURE_2D, tex ? tex->Handle() : white->Handle());
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
        stats.drawCalls += 1;
        stats.triangles += static_cast<int>(count / 3);
    }

    // Uniform values belong to a program, so what is the same for the whole view is set in every
    // variant. That leaves the last one bound, and the remembered variant is reset so that the
    // next DrawMesh binds its own.
    void SetMeshFrameUniforms() {
        glm::vec3 toLight = -settings.lightDirection;
        // A zero light direction cannot be normalised without dividing by zero; light from
        // straight above is used instead.
        toLight = glm::length(toLight) > 0.0f ? glm::normalize(toLight) : glm::vec3{0, 1, 0};
        for (size_t v = 0; v < meshPrograms.size(); ++v) {
            const MeshUniforms& mu = meshUniforms[v];
            meshPrograms[v].Use();
            glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
            glUniform1f(mu.time, settings.time);
            glUniform1f(mu.waveHeight, settings.waveHeight);
            glUniform1i(mu.texture, 0);
            glUniform3fv(mu.toLight, 1, glm::value_ptr(toLight));
            glUniform3fv(mu.lightColor, 1, glm::value_ptr(settings.lightColor));
            glUniform3fv(mu.ambient, 1, glm::value_ptr(settings.ambientColor));
            glUniform3fv(mu.cameraPos, 1, glm::value_ptr(cameraPos));
            glUniform3fv(mu.fogColor, 1, glm::value_ptr(glm::vec3(settings.fogColor)));
            glUniform1f(mu.fogDensity, settings.fogDensity);
        }
        meshVariant = -1;
    }

    // Appends what the shader needs for one copy. The tail beat works along z, so its middle and
    // half length come from the mesh's bounds: z from -1 to 3 gives a middle of 1 and a half
    // length of 2.
    void AddInstance(const MeshItem& item) {
        const Material& m = item.material;
        const float minZ = item.mesh->BoundsMin().z, maxZ = item.mesh->BoundsMax().z;
        const float mid = 0.5f * (minZ + maxZ);
        const glm::mat3 linear{item.model};
        // The inverse transpose keeps normals at right angles to the surface under uneven scaling.
        // A model stretched by 2 along x has the x of its normals halved.
        instances.push_back({item.model, glm::transpose(glm::inverse(linear)), m.color,
                             {glm::radians(m.bend.phaseDegrees), m.bend.amplitude, mid, mid - minZ},
                             m.uvRect});
    }

    // Sends all copies of the view at once, 148 bytes each. It must run before the first DrawMesh,
    // which just points into this buffer.
    void UploadInstances() {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t bytes = instances.size() * sizeof(MeshInstance);
        if (bytes > instanceCapacity) {
            instanceCapacity = std::max(bytes, instanceCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_DYNAMIC_DRAW);
        }
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
    }

    // Draws `count` instances of the item's mesh, from instance `first`, under its material.
    void DrawMesh(const MeshItem& item, size_t first, size_t count) {
        const Material& m = item.material;
        const GpuMesh& mesh = *item.mesh;
        const int variant = (m.texture ? kMeshTextured : kMeshPlain) | (m.water ? kMeshWater : kMeshPlain);
        // Changing programs is skipped when the right one is in use. Code that binds another
        // program must therefore set meshVariant to -1, or a mesh would be drawn with that
        // program.
        if (variant != meshVariant) {
            meshPrograms[static_cast<size_t>(variant)].Use();
            meshVariant = variant;
        }
        const MeshUniforms& mu = meshUniforms[static_cast<size_t>(variant)];
        glUniform1f(mu.unlit, (m.unlit || m.sky) ? 1.0f : 0.0f);
        glUniform1f(mu.fog, settings.fog && m.fog ? 1.0f : 0.0f);
        // Set per draw and not per copy, which is why the axis is part of BatchKey.
        glUniform3fv(mu.bendAxis, 1, glm::value_ptr(m.bend.axis));
        if (m.texture) glBindTexture(GL_TEXTURE_2D, m.texture->Handle());
        // Culling is set in both branches, because the previous draw, a sprite for instance, may
        // have left it either way.
        if (m.doubleSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            // Front faces are clockwise on screen; a mirroring model matrix turns that around.
            glFrontFace(glm::determinant(glm::mat3(item.model)) < 0.0f ? GL_CCW : GL_CW);
        }
        glBindVertexArray(mesh.vao_);
        // glVertexAttribPointer records the buffer bound at the time of the call, so the instance
        // buffer must be bound before the pointers are set.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const auto stride = static_cast<GLsizei>(sizeof(MeshInstance));
        // The starting instance is chosen by moving the attribute pointers. For `first` = 3 the
        // model begins at byte 3 * 148 = 444 and the colour at 444 + 100 = 544.
        auto at = [&](size_t offset) {
            return reinterpret_cast<const void*>(first * sizeof(MeshInstance) + offset);  // NOLINT
        };
        // A matrix attribute takes one location per column: 4 to 7 for the model and 8 to 10 for
        // the normal matrix, followed by 11 to 13 for the single vectors. These are pointers
        // alone; enabling the arrays and stepping them per instance rests on the mesh's vertex
        // array.
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                                  at(offsetof(MeshInstance, model) + c * sizeof(glm::vec4)));
        for (GLuint c = 0; c < 3; ++c)
            glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                                  at(offsetof(MeshInstance, normalMatrix) + c * sizeof(glm::vec3)));
        glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshInstance, color)));
        glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshInstance, bend)));
        glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshInstance, uvRect)));
        auto draw = [&](uint32_t firstIndex, uint32_t indexCount) {
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(firstIndex * sizeof(uint32_t)),  // NOLINT
                                    static_cast<GLsizei>(count));
            stats.drawCalls += 1;
            stats.triangles += static_cast<int>(indexCount / 3) * static_cast<int>(count);
        };
        // A coarser level is a run of its own in the same index buffer and replaces the full mesh,
        // so any runs collected for the item's parts are passed over.
        if (item.level > 0) {
            const MeshLevel& l = mesh.levels_[static_cast<size_t>(item.level - 1)];
            draw(l.firstIndex, l.indexCount);
            return;
        }
        // No runs means the mesh has no parts or is sky, which skips the parts test. A mesh whose
        // parts are all out of view does not get here, as Submit drops it.
        if (item.rangesCount == 0) {
            draw(0, static_cast<uint32_t>(mesh.indexCount_));
            return;
        }
        for (size_t r = item.rangesFirst; r < item.rangesFirst + item.rangesCount; ++r)
            draw(ranges[r].first, ranges[r].count);
    }

    // Whether a box around the mesh, grown by `margin` world units, reaches into the view.
    bool InView(const GpuMesh& mesh, const glm::mat4& model, float margin) const {
        return InView(mesh.BoundsMin(), mesh.BoundsMax(), model, margin);
    }
    // Turns the mesh's box into a box along the world's axes that encloses it. The absolute
    // columns of the matrix, weighted by the half sizes, give the new half sizes: (1, 2, 3) turned
    // 90 degrees about z becomes (2, 1, 3).
    bool InView(const glm::vec3& boundsMin, const glm::vec3& boundsMax, const glm::mat4& model,
                float margin) const {
        const glm::vec3 c = (boundsMin + boundsMax) * 0.5f;
        const glm::vec3 e = (boundsMax - boundsMin) * 0.5f;
        const glm::vec3 wc{model * glm::vec4(c, 1.0f)};
        const glm::mat3 l{model};
        const glm::vec3 we = glm::abs(l[0]) * e.x + glm::abs(l[1]) * e.y + glm::abs(l[2]) * e.z + glm::vec3(margin);
        return InView(wc, we);
    }
    // For each plane this tests the corner of the box farthest to the inside; if even that is
    // outside, the box is. For the plane x + 5 >= 0 and a centre at x = -6, a half size of 2 gives
    // 1 and passes, while 0.5 gives -0.5 and is rejected. A box near an edge of the frustum may
    // pass without being visible, which costs a draw but loses nothing.
    bool InView(const glm::vec3& centre, const glm::vec3& halfSize) const {
        for (const glm::vec4& p : frustum)
            if (glm::dot(glm::vec3(p), centre) + p.w + glm::dot(glm::abs(glm::vec3(p)), halfSize) < 0.0f)
                return false;
        return true;
    }

    // Measured to the middle of the bounds, not to the nearest surface. It serves for sorting.
    float DistanceTo(const GpuMesh& mesh, const glm::mat4& model) const {
        glm::vec3 c = glm::vec3(model * glm::vec4((mesh.BoundsMin() + mesh.BoundsMax()) * 0.5f, 1.0f));
        return glm::length(c - cameraPos);
    }

    // Every mesh copy of the frame goes into one instance buffer: opaque copies grouped by batch,
    // then the sky, then the transparent meshes one by one.
    size_t skyFirst = 0;
    void CollectInstances() {
        instances.clear();
        opaqueDraws.clear();
        opaqueOrder.clear();
        for (size_t i = 0; i < opaque.size(); ++i)
            opaqueOrder.push_back({BatchKey::Of(opaque[i]), i});
        // Sorting by key puts copies that may share a call next to each other, and the index as
        // second key gives equal keys a fixed order.
        std::sort(opaqueOrder.begin(), opaqueOrder.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        for (size_t i = 0; i < opaqueOrder.size(); ++i) {
            const MeshItem& item = opaque[opaqueOrder[i].second];
            const float d = DistanceTo(*item.mesh, item.model);
            if (i > 0 && opaqueOrder[i].first == opaqueOrder[i - 1].first) {
                MeshDraw& draw = opaqueDraws.back();
                draw.count += 1;
                draw.distance = std::min(draw.distance, d);
            } else {
                // The first copy of a new key opens a batch. Its instances follow one another from
                // here, since AddInstance below runs in this same order.
                opaqueDraws.push_back({opaqueOrder[i].second, instances.size(), 1, d});
            }
            AddInstance(item);
        }
        // Moves the draws and not the instances: each draw carries its own `first`, so the buffer
        // can stay in key order.
        std::sort(opaqueDraws.begin(), opaqueDraws.end(),
                  [](const MeshDraw& a, const MeshDraw& b) { return a.distance < b.distance; });
        skyFirst = instances.size();
        for (const MeshItem& item : sky)
            AddInstance(item);
        transparentFirst.clear();
        for (const MeshItem& item : transparentMeshes) {
            // Recorded before AddInstance, so it is the index the copy is about to take. DrawWorld
            // later looks it up by the mesh's index in transparentMeshes.
            transparentFirst.push_back(instances.size());
            AddInstance(item);
        }
        UploadInstances();
    }

    // The first view clears the whole frame; a later one only its viewport, over what the earlier
    // views drew into `target`.
    void DrawWorld(GLuint target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        // glClear leaves the depth buffer alone while depth writes are off, so they must be on
        // before the clears below.
        glDepthMask(GL_TRUE);
        glClearColor(settings.clearColor.r, settings.clearColor.g, settings.clearColor.b, 1.0f);
        if (viewIndex == 0) {
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            // glClear ignores the viewport. The scissor rectangle is what limits it to this view
            // and spares the pictures around it.
            glEnable(GL_SCISSOR_TEST);
            glScissor(viewX, viewY, viewW, viewH);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        // Comes after the clear, so a first view with an empty rectangle still leaves a clean
        // background for the views that follow.
        if (viewW <= 0 || viewH <= 0) return;
        glViewport(viewX, viewY, viewW, viewH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        SetMeshFrameUniforms();

        // A plain sort with the submission order as the last key: a stable sort would take a
        // heap buffer every frame.
        for (size_t i = 0; i < transparent.size(); ++i)
            transparent[i].submitted = i;
        // Within one order the farthest comes first, because blending mixes a surface with what is
        // already behind it.
        std::sort(transparent.begin(), transparent.end(), [](const TransparentItem& a, const TransparentItem& b) {
            if (a.order != b.order) return a.order < b.order;
            if (a.distance != b.distance) return a.distance > b.distance;
            return a.submitted < b.submitted;
        });
        CollectInstances();

        // Batches near to far, so hidden surfaces fail the depth test before they are shaded.
        for (const MeshDraw& d : opaqueDraws)
            DrawMesh(opaque[d.item], d.first, d.count);

        // After the clear the depth buffer holds 1 where nothing was drawn, and GL_LEQUAL lets sky
        // at exactly that depth pass where GL_LESS would not. The sky comes after the opaque
        // meshes so that it fills just what they leave open. Depth writes go off here and stay off
        // for the transparent items, which must not hide each other.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        for (size_t i = 0; i < sky.size(); ++i)
            DrawMesh(sky[i], skyFirst + i, 1);
        glDepthFunc(GL_LESS);

        // Sprites go into the buffer in drawing order so neighbours with one texture share a draw.
        sortedSprites.clear();
        for (auto& t : transparent) {
            if (t.mesh >= 0) continue;
            size_t first = sortedSprites.size();
            sortedSprites.insert(sortedSprites.end(),
                                 worldSprites.begin() + static_cast<std::ptrdiff_t>(t.first),
                                 worldSprites.begin() + static_cast<std::ptrdiff_t>(t.first + t.count));
            // From here on `first` refers to sortedSprites. All items are moved before any is
            // drawn, as the merging below needs neighbours to lie side by side in the buffer.
            t.first = first;
        }
        if (!sortedSprites.empty()) UploadSprites(sortedSprites);
        glEnable(GL_BLEND);
        // Alpha has its own factors so that the picture stays opaque: half-transparent over opaque
        // gives 0.5 + 1 * 0.5 = 1. With the colour factors it would drop to 0.25 + 0.5 = 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        bool spriteState = false;
        for (size_t i = 0; i < transparent.size(); ++i) {
            const TransparentItem& t = transparent[i];
            if (t.mesh >= 0) {
                if (spriteState) meshVariant = -1;  // the sprite program ran: the mesh's goes back in
                spriteState = false;
                const auto k = static_cast<size_t>(t.mesh);
                DrawMesh(transparentMeshes[k], transparentFirst[k], 1);
                continue;
            }
            if (!spriteState) {
                BeginSprites(viewProj, true);
                spriteState = true;
            }
            // Takes in the following sprites while texture and fog agree: three billboards in a
            // row become one draw of 18 vertices. A mesh between them ends the run, since drawing
            // past it would break the back-to-front order.
            size_t count = t.count;
            while (i + 1 < transparent.size() && transparent[i + 1].mesh < 0 &&
                   transparent[i + 1].texture == t.texture && transparent[i + 1].fog == t.fog) {
                count += transparent[++i].count;
            }
            // Set per run and after BeginSprites, which turns fog off.
            glUniform1f(su.fog, settings.fog && t.fog ? 1.0f : 0.0f);
            DrawSprites(t.first, count, t.texture);
        }
        glDepthMask(GL_TRUE);
    }

    // Prepares program, uniforms and vertex array for DrawSprites; vertex upload, blending and
    // viewport are left to the caller. World sprites keep the depth test so that opaque meshes can
    // cover them, while lines and UI go over everything.
    void BeginSprites(const glm::mat4& transform, bool world) {
        spriteProgram.Use();
        glUniformMatrix4fv(su.transform, 1, GL_FALSE, glm::value_ptr(transform));
        glUniform1i(su.texture, 0);
        glUniform3fv(su.cameraPos, 1, glm::value_ptr(cameraPos));
        glUniform3fv(su.fogColor, 1, glm::value_ptr(glm::vec3(settings.fogColor)));
        glUniform1f(su.fogDensity, settings.fogDensity);
        glUniform1f(su.fog, 0.0f);
        // A negative size turns a quad's winding around, and it should still be drawn.
        glDisable(GL_CULL_FACE);
        if (!world) glDisable(GL_DEPTH_TEST);
        glBindVertexArray(spriteVao);
    }

    void DrawPost() {
        // Reads the scene's picture and writes to another target, because sampling a texture while
        // drawing into it has undefined results.
        glBindFramebuffer(GL_FRAMEBUFFER, postFbo);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        postProgram.Use();
        glBindTexture(GL_TEXTURE_2D, sceneColor);
        glUniform1i(postScene, 0);
        glUniform1f(postTime, settings.time);
        glUniform4fv(postTint, 1, glm::value_ptr(settings.underwaterTint));
        glUniform1f(postStrength, settings.underwaterDistortion);
        glBindVertexArray(emptyVao);
        // Three vertices without any attributes: the vertex shader has to make the positions
        // itself.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        stats.drawCalls += 1;
        stats.triangles += 1;
    }

    // The view's lines over its finished picture (after the post effect, which would bend them).
    void DrawLines() {
        if (lineVertices.empty() || viewW <= 0 || viewH <= 0) return;
        // Overwrites the world's sprites in the shared buffer, which have been drawn by now.
        UploadSprites(lineVertices);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        BeginSprites(viewProj, false);
        // The post effect may have left the viewport at the whole frame, while lines use this
        // view's camera and rectangle.
        glViewport(viewX, viewY, viewW, viewH);
        glBindTexture(GL_TEXTURE_2D, white->Handle());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lineVertices.size()));
        stats.drawCalls += 1;
    }

    void DrawUi() {
        if (uiVertices.empty()) return;
        UploadSprites(uiVertices);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Puts (0, 0) at the top left with y pointing down, in pixels of the whole frame and not
        // of the view: in an 800 by 600 frame (800, 600) is the bottom right corner.
        BeginSprites(
            glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f),
            false);
        for (const UiBatch& b : uiBatches)
            DrawSprites(b.first, b.count, b.texture);
    }

    // Takes the vertices from `first` to the end, so it is called right after they are added. It
    // joins them to the last batch alone: textures A, B, A make three batches, because moving the
    // third back to the first would draw it under B.
    void AddUi(const Texture* texture, size_t first) {
        size_t count = uiVertices.size() - first;
        if (!uiBatches.empty() && uiBatches.back().texture == texture &&
            uiBatches.back().first + uiBatches.back().count == first) {
            uiBatches.back().count += count;
        } else {
            uiBatches.push_back({texture, first, count});
        }
    }

    // The distance from the camera to the nearest point of a box of the mesh (0 inside it).
    float DistanceToBox(const glm::vec3& boundsMin, const glm::vec3& boundsMax, const glm::mat4& model) const {
        const glm::vec3 c{model * glm::vec4((boundsMin + boundsMax) * 0.5f, 1.0f)};
        const glm::mat3 l{model};
        const glm::vec3 e = (boundsMax - boundsMin) * 0.5f;
        const glm::vec3 we = glm::abs(l[0]) * e.x + glm::abs(l[1]) * e.y + glm::abs(l[2]) * e.z;
        // Per axis, how far the camera lies beyond the box, with 0 where it is within. Ten units
        // along x from the centre of a box with half size 4 gives 6.
        return glm::length(glm::max(glm::abs(cameraPos - c) - we, glm::vec3(0.0f)));
    }

    // The triangles to draw for a part: its own, or the coarsest version whose cells are no wider
    // than the frame allows at the part's distance.
    IndexRange Version(const MeshPart& p, const glm::mat4& model) {
        // Starts from the full part, which remains the answer when nothing coarser fits. The loop
        // stops at the first version that is too wide, so `coarser` has to run from fine to
        // coarse.
        IndexRange run{p.firstIndex, p.indexCount};
        if (p.coarser.empty() || settings.maxCellPerDistance <= 0.0f) return run;
        const glm::mat3 l{model};
        const float scale = std::max({glm::length(l[0]), glm::length(l[1]), glm::length(l[2])});
        // The widest cell allowed at this distance. With a limit of 0.1 at distance 100 that is
        // 10: cells of size 1 on a model scaled by 2 pass at coarseness 4 (8) and fail at 8 (16).
        // Inside the box the distance is 0 and the full part is drawn.
        const float widest = DistanceToBox(p.boundsMin, p.boundsMax, model) * settings.maxCellPerDistance;
        for (const MeshPartLevel& v : p.coarser) {
            if (p.cellSize * scale * static_cast<float>(v.coarseness) > widest) break;
            run = {v.firstIndex, v.indexCount};
        }
        if (run.first != p.firstIndex) stats.coarseParts += 1;
        return run;
    }

    // The coarsest whole-mesh version whose shape strays from the full one by no more than the
    // frame allows, in pixels, where the mesh is nearest the camera: 0 for the full mesh, k for
    // Levels()[k - 1].
    int LevelOf(const GpuMesh& mesh, const glm::mat4& model) {
        const std::vector<MeshLevel>& levels = mesh.Levels();
        if (levels.empty() || settings.maxMeshErrorPixels <= 0.0f || viewW <= 0 || viewH <= 0) return 0;
        const glm::mat3 l{model};
        // The largest of the three axis scales, so an unevenly scaled mesh is judged by its most
        // stretched direction.
        const float scale = std::max({glm::length(l[0]), glm::length(l[1]), glm::length(l[2])});
        const glm::vec3 centre{model * glm::vec4((mesh.BoundsMin() + mesh.BoundsMax()) * 0.5f, 1.0f)};
        const float radius = glm::length(mesh.BoundsMax() - mesh.BoundsMin()) * 0.5f * scale;
        // The projection's w grows with depth in a perspective view (and is 1 in a parallel one):
        // its least over the mesh's sphere gives the most pixels a unit there can cover.
        const glm::vec4 w{proj[0][3], proj[1][3], proj[2][3], proj[3][3]};
        const glm::vec3 inView{view * glm::vec4(centre, 1.0f)};
        // For an ordinary perspective view this is the depth of the sphere's nearest point: a
        // centre 20 deep with radius 5 gives 15. In a parallel view the vector part is zero and
        // the result is 1.
        const float nearestW = glm::dot(glm::vec3(w), inView) + w.w - radius * glm::length(glm::vec3(w));
        // A sphere that reaches the camera's plane has no upper limit on its size in pixels, so
        // the full mesh is kept. Written as a negation so that a NaN also ends here.
        if (!(nearestW > 1e-4f)) return 0;
        // Clip space spans 2 units across the view, hence the half. With a 90 degree field of
        // view, a square view of 600 pixels and a nearest w of 15, one unit covers 0.5 * 600 / 15
        // = 20 pixels, so an error of 0.04 shows as 0.8.
        const float pixelsPerUnit = 0.5f *
                                    std::max(std::abs(proj[0][0]) * static_cast<float>(viewW),
                                             std::abs(proj[1][1]) * static_cast<float>(viewH)) /
                                    nearestW;
        int level = 0;
        // Stops at the first level that strays too far, so the levels must be ordered by growing
        // error.
        for (size_t k = 0; k < levels.size(); ++k) {
            if (levels[k].error * scale * pixelsPerUnit > settings.maxMeshErrorPixels) break;
            level = static_cast<int>(k) + 1;
        }
        if (level > 0) stats.coarseMeshes += 1;
        return level;
    }

    // For a mesh in parts, the runs of its parts that reach into the view, each part in the
    // version its distance allows; false when none does.
    bool PartsInView(MeshItem& item, float margin) {
        const std::vector<MeshPart>& parts = item.mesh->Parts();
        item.rangesFirst = ranges.size();
        int left = 0;
        for (const MeshPart& p : parts) {
            if (!InView(p.boundsMin, p.boundsMax, item.model, margin)) {
                ++left;
                continue;
            }
            const IndexRange run = Version(p, item.model);
            // Joins this part to the run before it when their indices touch: 0 to 300 and 300 to
            // 450 become one run of 450. The size check keeps it from extending a run that belongs
            // to an item submitted earlier.
            if (ranges.size() > item.rangesFirst && ranges.back().first + ranges.back().count == run.first)
                ranges.back().count += run.count;
            else
                ranges.push_back(run);
        }
        item.rangesCount = ranges.size() - item.rangesFirst;
        if (item.rangesCount > 0) stats.culledParts += left;  // a mesh wholly out counts as culled
        // With no part in view nothing was added to `ranges`, so the caller can drop the item
        // without undoing anything.
        return item.rangesCount > 0;
    }

    // Draws the view collected so far; the first view's picture takes the post effect.
    void DrawView() {
        // Whether the post effect runs is decided by the first view's settings. Later views go
        // straight into the finished picture, so the effect does not touch them.
        if (viewIndex == 0) {
            DrawWorld(sceneFbo);
            if (settings.underwaterEffect) DrawPost();
            finalFbo = settings.underwaterEffect ? postFbo : sceneFbo;
        } else if (viewW > 0 && viewH > 0) {
            DrawWorld(finalFbo);
        }
    }

    // The view collected so far, with the UI drawn since the view before it over it.
    void DrawLayer() {
        // World, effect, lines and UI in this order keep the lines and UI free of the effect. A
        // later view clears its rectangle first and so also covers UI that an earlier layer drew
        // there.
        EnsureTargets(width, height);
        DrawView();
        glBindFramebuffer(GL_FRAMEBUFFER, finalFbo);
        DrawLines();
        glViewport(0, 0, width, height);
        DrawUi();
    }

    // The camera of the view to collect next: its matrices, frustum and rectangle.
    void SetView(const FrameSettings& s) {
        // Needs `width` and `height` to be set. From here on culling and level choice use this
        // camera, so it must come before anything is submitted to the view.
        settings = s;
        const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
        const float x0 = std::clamp(s.viewport.x, 0.0f, 1.0f), y0 = std::clamp(s.viewport.y, 0.0f, 1.0f);
        const float x1 = std::clamp(s.viewport.x + s.viewport.z, 0.0f, 1.0f);
        const float y1 = std::clamp(s.viewport.y + s.viewport.w, 0.0f, 1.0f);
        // The edges are rounded and the size is their difference, so neighbouring views meet
        // exactly. Two halves of a 101 pixel frame get 0 to 51 and 51 to 101; rounding each width
        // would give 51 + 51 = 102.
        viewX = static_cast<int>(std::lround(x0 * fw));
        viewY = static_cast<int>(std::lround(y0 * fh));
        viewW = std::max(0, static_cast<int>(std::lround(x1 * fw)) - viewX);
        viewH = std::max(0, static_cast<int>(std::lround(y1 * fh)) - viewY);
        float aspect = viewH > 0 && viewW > 0 ? static_cast<float>(viewW) / static_cast<float>(viewH) : 1.0f;
        // Given matrices are taken as they are. They must use clip depths from -1 to 1, as the
        // built ones do, since FrustumPlanes and the level choice depend on that form of matrix.
        if (s.useMatrices) {
            view = s.view;
            proj = s.projection;
        } else {
            glm::mat4 camera = glm::translate(glm::mat4(1.0f), s.viewPosition) * glm::mat4_cast(s.viewRotation);
            view = glm::inverse(camera);
            // Out-of-range camera values would give a degenerate projection; keep them drawable.
            float nearPlane = std::max(s.nearPlane, 1e-4f);
            // Keeps the far plane beyond the near one, as equal planes would divide by zero in the
            // projection.
            float farPlane = std::max(s.farPlane, nearPlane * 1.001f);
            if (s.orthographic) {
                const float h = std::max(std::abs(s.orthographicSize), 1e-4f);
                proj = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearPlane, farPlane);
            } else {
                float fov = std::clamp(s.fovDegrees, 1.0f, 179.0f);
                proj = glm::perspectiveLH_NO(glm::radians(fov), aspect, nearPlane, farPlane);
            }
        }
        // Read back from the view matrix, so it works for both kinds of camera: column 3 of the
        // inverse is the position, columns 0 and 1 are right and up. They are normalised in case a
        // given matrix contains a scale, which would resize billboards.
        glm::mat4 camera = glm::inverse(view);
        cameraPos = glm::vec3(camera[3]);
        cameraRight = glm::normalize(glm::vec3(camera[0]));
        cameraUp = glm::normalize(glm::vec3(camera[1]));
        viewProj = proj * view;
        frustum = FrustumPlanes(viewProj);
    }

    void ClearWorld() {
        ranges.clear();
        opaque.clear();
        sky.clear();
        transparentMeshes.clear();
        transparent.clear();
        worldSprites.clear();
        lineVertices.clear();
    }

    // clear() keeps the vectors' memory, so a steady scene soon stops allocating. The text layouts
    // are kept on purpose.
    void ClearFrame() {
        ClearWorld();
        uiVertices.clear();
        uiBatches.clear();
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined where Impl is complete, as unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

// Returns null when a shader, the font, a texture or a buffer fails. The window is kept by address
// and must outlive the renderer.
std::unique_ptr<Renderer> Renderer::Create(Window& window, const RendererOptions& options,
                                           std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->window = &window;
    if (!impl->Init(options, error)) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// The window's size is read here once and holds for all views of the frame, so a resize in between
// takes effect with the next frame.
void Renderer::BeginFrame(const FrameSettings& s) {
    Impl& r = *impl_;
    r.ClearFrame();
    r.stats = {};
    r.settings = s;
    r.width = r.window->Width();
    r.height = r.window->Height();
    r.viewIndex = 0;
    r.SetView(s);
}

// Draws what was collected under the old camera before switching, including the UI. The statistics
// are not reset, so they run on across views.
void Renderer::NextView(const FrameSettings& s) {
    Impl& r = *impl_;
    if (r.width > 0 && r.height > 0) r.DrawLayer();
    r.ClearFrame();
    r.viewIndex += 1;
    r.SetView(s);
}

void Renderer::Submit(const GpuMesh& mesh, const glm::mat4& model, const Material& material) {
    Impl& r = *impl_;
    MeshItem item{&mesh, model, material};
    if (!material.sky) {
        // The tail beat and the waves move vertices past the mesh's resting bounds.
        const glm::mat3 l{model};
        const float scale = std::max({glm::length(l[0]), glm::length(l[1]), glm::length(l[2])});
        // The amplitude is in the mesh's own units and grows with its scale: 0.1 on a model scaled
        // by 3 gives 0.3. The wave height is added unscaled.
        const float margin =
            std::abs(material.bend.amplitude) * scale + (material.water ? r.settings.waveHeight : 0.0f);
        // The whole box is tested first, so the parts of a mesh out of view are not visited.
        // PartsInView also writes the runs into `item`, which is why it comes before the item is
        // copied into a list.
        if (!r.InView(mesh, model, margin) || (!mesh.Parts().empty() && !r.PartsInView(item, margin))) {
            r.stats.culled += 1;
            return;
        }
        item.level = r.LevelOf(mesh, model);
    }
    if (material.sky) {
        r.sky.push_back(item);
    } else if (material.transparent) {
        // The index is taken before the push below and is thus the place the mesh will get; the
        // two pushes belong together.
        r.transparent.push_back(
            {material.sortingOrder, r.DistanceTo(mesh, model), static_cast<int>(r.transparentMeshes.size())});
        r.transparentMeshes.push_back(item);
    } else {
        r.opaque.push_back(item);
    }
}

void Renderer::SubmitBillboard(const Billboard& b) {
    Impl& r = *impl_;
    // Whatever the pivot, the quad lies within its larger side of the position.
    if (!r.InView(b.position, glm::vec3(std::max(std::abs(b.size.x), std::abs(b.size.y))))) {
        r.stats.culled += 1;
        return;
    }
    size_t first = r.worldSprites.size();
    glm::vec3 right = r.cameraRight * b.size.x, up = r.cameraUp * b.size.y;
    // The pivot is a fraction of the size from the bottom left: (0.5, 0.5) centres the quad on the
    // position, (0.5, 0) stands it there on the middle of its lower edge.
    glm::vec3 bl = b.position - right * b.pivot.x - up * b.pivot.y;
    const glm::vec3 corners[4] = {bl + up, bl + up + right, bl + right, bl};
    EmitQuad(r.worldSprites, corners, b.uv, b.color, b.fill);
    r.transparent.push_back(
        {b.sortingOrder, glm::length(b.position - r.cameraPos), -1, first, 6, b.texture.get(), b.fog});
}

void Renderer::SubmitWorldText(const WorldText& t) {
    Impl& r = *impl_;
    // All world text is laid out at one size and scaled to its line height, so a label that grows
    // or shrinks keeps its cached layout. If the line height at 64 were 80, a wanted height of 0.5
    // would give k = 0.00625.
    const float bake = 64.0f;
    const auto& layout = r.LayoutOf(t.text, bake, 0.0f, 0.0f, t.align, VerticalAlign::Middle, false);
    float k = t.lineHeight / r.font.LineHeight(bake);
    if (!r.InView(t.position, glm::vec3(layout.extent * std::abs(k)))) {
        r.stats.culled += 1;
        return;
    }
    size_t first = r.worldSprites.size();
    for (const auto& g : layout.glyphs) {
        // Layout y points down and the camera's up points up, hence the minus.
        auto at = [&](float x, float y) {
            return t.position + r.cameraRight * (x * k) - r.cameraUp * (y * k);
        };
        const glm::vec3 corners[4] = {at(g.x0, g.y0), at(g.x1, g.y0), at(g.x1, g.y1), at(g.x0, g.y1)};
        EmitQuad(r.worldSprites, corners, {g.u0, g.v0, g.u1, g.v1}, t.color, ImageFill{});
    }
    // Text without glyphs, such as an empty string, adds no item to sort.
    if (r.worldSprites.size() == first) return;
    r.transparent.push_back({t.sortingOrder, glm::length(t.position - r.cameraPos), -1, first,
                             r.worldSprites.size() - first, r.fontTexture.get(), t.fog});
}

void Renderer::SubmitLine(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color) {
    Impl& r = *impl_;
    // Two vertices per line, drawn later as GL_LINES. The coordinates point at the middle of the
    // white pixel. Lines are not culled here; the GL clips them.
    for (const glm::vec3& p : {from, to})
        r.lineVertices.push_back(
            {{p.x, p.y, p.z}, {0.5f, 0.5f}, {color.r, color.g, color.b, color.a}, {0, 0}, {0, 0, 0, 0}});
}

void Renderer::DrawUiQuad(const UiQuad& q) {
    Impl& r = *impl_;
    size_t first = r.uiVertices.size();
    glm::vec2 c{q.rect.x + q.rect.width * 0.5f, q.rect.y + q.rect.height * 0.5f};
    glm::vec2 h{q.rect.width * 0.5f, q.rect.height * 0.5f};
    float a = glm::radians(q.rotationDegrees), cs = std::cos(a), sn = std::sin(a);
    // y points down, so this turns clockwise on screen for positive angles.
    auto at = [&](float x, float y) { return glm::vec3{c.x + x * cs - y * sn, c.y + x * sn + y * cs, 0.0f}; };
    // The corners are turned about the middle of the rectangle: at 90 degrees the top left (-h.x,
    // -h.y) goes to (h.y, -h.x), the top right.
    const glm::vec3 corners[4] = {at(-h.x, -h.y), at(h.x, -h.y), at(h.x, h.y), at(-h.x, h.y)};
    EmitQuad(r.uiVertices, corners, q.uv, q.color, q.fill);
    r.AddUi(q.texture.get(), first);
}

void Renderer::DrawUiText(const UiText& t) {
    Impl& r = *impl_;
    // The box's size is part of the cache key but its position is not, so text that moves is
    // shifted below without a new layout.
    const auto& layout = r.LayoutOf(t.text, t.size, t.rect.width, t.rect.height, t.align, t.vertical, t.wrap);
    size_t first = r.uiVertices.size();
    const float x = t.rect.x, y = t.rect.y;
    for (const auto& g : layout.glyphs) {
        const glm::vec3 corners[4] = {
            {x + g.x0, y + g.y0, 0}, {x + g.x1, y + g.y0, 0}, {x + g.x1, y + g.y1, 0}, {x + g.x0, y + g.y1, 0}};
        EmitQuad(r.uiVertices, corners, {g.u0, g.v0, g.u1, g.v1}, t.color, ImageFill{});
    }
    // Avoids a batch with no vertices when the text gave no glyphs.
    if (r.uiVertices.size() > first) r.AddUi(r.fontTexture.get(), first);
}

glm::vec2 Renderer::MeasureText(std::string_view text, float size) const {
    return impl_->font.Measure(text, size);
}

void Renderer::EndFrame() {
    Impl& r = *impl_;
    // A window without area, as when minimised, has nothing to draw or swap, but the statistics
    // and lists below are still brought up to date.
    if (r.width > 0 && r.height > 0) {
        r.DrawLayer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.finalFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Source and destination have the same size, so the copy is pixel for pixel and needs no
        // filtering.
        glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        r.window->SwapBuffers();
    }
    r.lastStats = r.stats;
    r.ClearFrame();
}

void Renderer::Finish() {
    // Waits until the GPU has completed all commands given so far.
    glFinish();
}

int Renderer::Width() const {
    return impl_->width;
}
int Renderer::Height() const {
    return impl_->height;
}
const DrawStats& Renderer::Stats() const {
    return impl_->lastStats;
}

Image Renderer::ReadPixels() const {
    const Impl& r = *impl_;
    Image img;
    // An empty image tells the caller that nothing has been drawn. Otherwise this reads the
    // off-screen picture, which outlasts EndFrame and does not depend on the window being visible.
    if (!r.finalFbo) return img;
    img.width = r.targetW;
    img.height = r.targetH;
    // The cast comes first so that the product is worked out in size_t and cannot overflow an int.
    std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.finalFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows start at the bottom; images here start at the top.
    img.rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(img.width) * 4;
    for (int y = 0; y < img.height; ++y) {
        // With a height of 3, row 0 of the image comes from row 2 of the raw data and row 2 from
        // row 0.
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(img.height - 1 - y)),
                    row, img.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
    }
    return img;
}

bool Renderer::SaveScreenshotPng(const std::string& path, std::string* error) const {
    Image img = ReadPixels();
    if (img.rgba.empty()) {
        if (error) *error = "cannot save screenshot " + path + ": no frame has been drawn yet";
        return false;
    }
    return WritePng(path, img, error);
}

}  // namespace bf::render
