// Internal tools of the mesh generators: a builder of flat-shaded low-poly parts and a reader of
// generator parameters that names the generator and key in every error.
#pragma once
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/render/mesh.h"

namespace bf::render::detail {

class Params {
public:
    // `detail`: 0 for the full shape, higher for ever coarser versions of it (generators that
    // have them pass it on to their MeshBuilder).
    Params(std::string generator, const Json& json, int detail = 0);
    int Detail() const { return detail_; }

    float Number(const char* key, float def, float lo, float hi);
    int Integer(const char* key, int def, int lo, int hi);
    unsigned Seed(const char* key, unsigned def);
    // [r, g, b] or [r, g, b, a], each 0..1.
    glm::vec4 Color(const char* key, glm::vec4 def);
    // A number (all components equal) or an array of three.
    glm::vec3 Size3(const char* key, glm::vec3 def, float lo, float hi);
    glm::vec2 Size2(const char* key, glm::vec2 def, float lo, float hi);
    std::string Choice(const char* key, const std::string& def, std::initializer_list<const char*> options);
    // Every key not read yet, handed on to another reader (which then owns their checking).
    Json TakeRest();
    // False when any read failed or a key was never read; the first problem becomes the error.
    bool Finish(std::string* error);
    void Fail(const std::string& message);

private:
    const Json* Find(const char* key);
    std::string generator_;
    Json json_;
    std::set<std::string> used_;
    std::string error_;
    int detail_ = 0;
};

using FaceColor = std::function<glm::vec4(const glm::vec3& centroid, const glm::vec3& normal)>;

// One ring of a tube: centre, two radial axes (unit) and the radius along each.
struct Ring {
    glm::vec3 center;
    glm::vec3 u{1, 0, 0};
    glm::vec3 v{0, 1, 0};
    float ru = 1.0f;
    float rv = 1.0f;
};

class MeshBuilder {
public:
    // Above 0, tubes, ellipsoids and domes get fewer sides (and long tubes fewer rings) and fins
    // become flat sheets: a coarser version of the same shape for far away.
    explicit MeshBuilder(int detail = 0) : detail_(detail) {}
    int Detail() const { return detail_; }
    // How many sides a round shape of `sides` gets at this builder's detail.
    int Sides(int sides) const;

    // Flat triangle; the winding is chosen so that the face points away from `inside`.
    void TriAway(glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& inside, const glm::vec4& color);
    // Flat triangle with the given winding (clockwise seen from the front).
    void Tri(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& color);
    // Both faces of a thin sheet, for leaves and tentacle ribbons.
    void TwoSided(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& color);
    // Smooth vertex; triangles of smooth vertices are oriented to agree with their normals.
    uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec4& color, glm::vec2 uv = {0, 0});
    void SmoothTri(uint32_t a, uint32_t b, uint32_t c);

    // A closed tube through the rings (end rings of radius zero close to a point, others get caps).
    void Tube(const std::vector<Ring>& rings, int sides, const FaceColor& color);
    // A round limb through points (at least two), with one radius per point.
    void Limb(const std::vector<glm::vec3>& points, const std::vector<float>& radii, int sides,
              const FaceColor& color);
    // A body along z: rings of (z, half-width, half-height, centre y).
    void Body(const std::vector<glm::vec4>& sections, int sides, const FaceColor& color);
    // A flat fin through three points, with a small thickness along its plane normal.
    void Fin(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float thickness,
             const glm::vec4& color);
    void Box(const glm::vec3& center, const glm::vec3& half, const glm::vec4& color);
    // Ellipsoid; `flat` gives facets, otherwise smooth normals. `radial` (may be empty) scales the
    // radius per vertex for lumpy rocks.
    void Ellipsoid(const glm::vec3& center, const glm::vec3& radii, int segments, int rings,
                   const glm::vec4& color, bool flat,
                   const std::function<float(const glm::vec3& dir)>& radial = {});
    // Upper half of an ellipsoid closed by a flat disc (shells, domes).
    void Dome(const glm::vec3& center, const glm::vec3& radii, int segments, int rings, const glm::vec4& top,
              const glm::vec4& bottom);

    // Uniform scale of everything built so far (normals keep their direction).
    void Scale(float s);
    MeshData Take() { return std::move(mesh_); }
    MeshData& Mesh() { return mesh_; }

private:
    MeshData mesh_;
    int detail_ = 0;
};

FaceColor Solid(const glm::vec4& color, float jitter = 0.04f);
// Darker back, lighter belly, chosen by how much a face looks down.
FaceColor TwoTone(const glm::vec4& back, const glm::vec4& belly);

// Small deterministic per-face variation of a colour, for the faceted look.
glm::vec4 Jitter(const glm::vec4& color, const glm::vec3& at, float amount);

// Generators, grouped by file.
MeshData GenerateTerrain(Params& p, bool seafloor);
MeshData GenerateWater(Params& p);
MeshData GenerateSky(Params& p);
MeshData GenerateRock(Params& p);
MeshData GeneratePalm(Params& p);
MeshData GenerateHut(Params& p);
MeshData GenerateBox(Params& p);
MeshData GenerateSphere(Params& p);
MeshData GenerateQuad(Params& p);
MeshData GenerateDolphin(Params& p);
MeshData GenerateFish(Params& p);
MeshData GenerateShark(Params& p);
MeshData GenerateBarracuda(Params& p);
MeshData GenerateJellyfish(Params& p);
MeshData GenerateTurtle(Params& p);
MeshData GenerateCrab(Params& p);

}  // namespace bf::render::detail
