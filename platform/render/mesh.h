// Meshes on the CPU side and the named procedural generators that make every shape of the game:
// the island, sea floor, water, sky, props and creatures, all low-poly and vertex-coloured.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/heightmap.h"
#include "platform/core/json.h"

namespace bf::render {

// Triangles are clockwise seen from their front side (left-handed world), so the outward face
// normal of (a, b, c) is normalize(cross(b - a, c - a)). All attribute arrays have one entry per
// vertex; uvs use a top-left image origin.
// A piece of a large mesh that a draw can leave out on its own when it is outside the view: a run
// of whole triangles in the index list and the bounds of their corners.
// A part may also come in coarser versions for far away (ground seen from across the sea):
// each covers exactly what the part covers, and its outline runs along the same edges as the
// part's own triangles, so that parts drawn at any mix of versions meet without cracks.
struct MeshPartLevel {
    uint32_t firstIndex = 0;  // into MeshData::coarseIndices
    uint32_t indexCount = 0;
    int coarseness = 1;  // how many of the part's cells one cell of this version spans each way
};

struct MeshPart {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
    float cellSize = 0.0f;  // width of the part's own cells (mesh units); 0: not a grid
    std::vector<MeshPartLevel> coarser;  // ever coarser, finest first
};

// A whole mesh may also come in coarser versions for far away (the creatures): each the same
// shape built with fewer sides and rings, over vertices of its own in the same arrays. `error` is
// the farthest any point of either surface lies from the other (mesh units), so that a draw can
// tell how many pixels the coarser shape would differ by.
struct MeshLevel {
    uint32_t firstIndex = 0;  // into MeshData::coarseIndices
    uint32_t indexCount = 0;
    float error = 0.0f;
};

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;  // RGBA 0..1
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    // Empty: the mesh is drawn whole. Otherwise every index belongs to exactly one part, in order.
    std::vector<MeshPart> parts;
    // The triangles of the parts' coarser versions (MeshPart::coarser), over the same vertex
    // arrays; not counted among the mesh's triangles.
    std::vector<uint32_t> coarseIndices;
    // Coarser versions of the whole mesh, ever coarser, finest first (MeshLevel); their triangles
    // are in coarseIndices and not counted among the mesh's triangles.
    std::vector<MeshLevel> levels;

    size_t VertexCount() const { return positions.size(); }
    size_t TriangleCount() const { return indices.size() / 3; }
    bool Empty() const { return indices.empty(); }
    // Axis-aligned bounds of the positions (zero when empty).
    glm::vec3 BoundsMin() const;
    glm::vec3 BoundsMax() const;
    // Appends another mesh, re-basing its indices (and its parts; a mesh without parts joins
    // with as one part when the other has some). Whole-mesh levels no longer describe the sum
    // and are dropped.
    void Append(const MeshData& other);
    // Makes the triangles from index `first` to the end one part (nothing when there are none).
    void EndPart(size_t first);
};

// Builds a mesh by generator name. `params` is a JSON object (or null for all defaults); each
// generator documents its keys in mesh.cpp. An unknown generator, an unknown key or a value of the
// wrong type or range returns an empty mesh and a one-line error naming the generator and the key.
//
// Generators: "terrain", "seafloor", "water", "sky", "rock", "palm", "hut", "dolphin", "fish",
// "shark", "barracuda", "jellyfish", "turtle", "crab", "box", "sphere", "quad".
//
// "terrain" and "seafloor" are two parts of one heightfield, BuildIslandHeightmap (the same one the
// physics collider uses): "terrain" holds every grid cell with a corner above `splitHeight`
// (default -6: the island and its shallow shelf), "seafloor" every other cell. Drawn together they
// cover the grid exactly, sharing their border vertices. Both accept every IslandParams key, and
// come in parts of 32 x 32 cells, so that a draw leaves out the ground outside the view. Each part
// also comes 2, 4 and 8 cells to a cell for far away; those keep the part's border at full
// detail (and wherever the other mesh's cells begin), so that they meet any neighbour without cracks.
// "water" comes in parts of 25 x 25 cells, left out of the draw as the ground's are.
// Creatures face +z, centred on the origin; "dolphin" is about 2 units long. Each creature also
// comes in two coarser versions (MeshData::levels): fewer sides round its body and limbs, fins as
// flat sheets, no eyes, and in the coarsest every other ring along a long body.
MeshData GenerateMesh(const std::string& generator, const Json& params, std::string* error);

// The island parameters of a "terrain" or "seafloor" mesh's JSON (its own keys set aside), so that
// the heightfield collider is built from exactly the ground that is drawn.
bool IslandParamsFromMeshParams(const Json& params, IslandParams& out, std::string* error);

// The farthest a point of either mesh's triangles lies from the other's (a two-sided Hausdorff
// distance, sampled at the corners, edge middles and centres of the triangles).
float ShapeDistance(const std::vector<glm::vec3>& positionsA, const std::vector<uint32_t>& indicesA,
                    const std::vector<glm::vec3>& positionsB, const std::vector<uint32_t>& indicesB);

// Names of all generators, in a fixed order.
const std::vector<std::string>& MeshGeneratorNames();

}  // namespace bf::render
