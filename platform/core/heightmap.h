// The island's ground as one regular grid of heights: the volcano, its beaches and village flats, and the
// sea floor around it. The terrain meshes and the physics heightfield are both built from it, so that
// what is drawn is what is hit.
#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/json.h"

namespace bf {

struct Heightmap {
    int width = 0;  // samples along x
    int depth = 0;  // samples along z
    float cellSize = 1.0f;
    glm::vec3 origin{0.0f};      // world position of sample (0, 0); y is unused
    std::vector<float> heights;  // row-major: heights[z * width + x]

    float At(int x, int z) const { return heights[static_cast<size_t>(z) * width + x]; }
    // Height at a world position on the grid's triangles: each cell is split along its diagonal
    // from sample (x, z) to (x + 1, z + 1), the way the terrain mesh and the physics heightfield
    // split it, so the ground read here is the ground drawn and hit. Positions off the grid take
    // the nearest edge.
    float HeightAt(float x, float z) const;
    // The rise of that triangle per unit along world x and z (zero across a clamped edge).
    glm::vec2 SlopeAt(float x, float z) const;
    float MinHeight() const;
    float MaxHeight() const;
    // World position of a sample.
    glm::vec3 SamplePosition(int x, int z) const;
};

// A flat area for a village: the ground inside `radius` is levelled at `height`, blending into the
// natural slope over `blend` beyond it.
struct VillageFlat {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 12.0f;
    float height = 6.0f;
    float blend = 10.0f;
};

struct IslandParams {
    float size = 800.0f;          // side of the square grid, centred on `center`
    int resolution = 257;         // samples per side
    glm::vec2 center{0.0f};       // world x, z of the volcano's peak
    float islandRadius = 140.0f;  // the coastline (height 0), before the coastline noise
    float coastNoise = 0.08f;     // coastline wobble as a fraction of the radius
    float peakHeight = 48.0f;     // height of the crater rim
    float craterRadius = 16.0f;
    float craterDepth = 14.0f;
    float beachWidth = 14.0f;  // sandy band inland from the coastline
    float beachHeight = 1.5f;  // height at the inner edge of the beach
    float shelfWidth = 90.0f;  // distance over which the ground falls from the coast to the sea floor
    float seaFloorDepth = -100.0f;
    float groundNoise = 2.0f;  // roughness of land and sea floor, in height units
    std::vector<VillageFlat> villages{{0.0f, -100.0f, 14.0f, 6.0f, 10.0f},
                                      {90.0f, 40.0f, 12.0f, 8.0f, 10.0f},
                                      {-85.0f, 45.0f, 12.0f, 8.0f, 10.0f}};
    unsigned seed = 7;
};

Heightmap BuildIslandHeightmap(const IslandParams& params);

// Fills `out` from a JSON object whose keys are the member names above ("islandRadius", "villages":
// [{"x", "z", "radius", "height", "blend"}], "center": [x, z] ...). Keys not given keep the values
// already in `out`. Unknown keys, wrong types and out-of-range values fail with a message naming the
// key; `out` is then unchanged.
bool IslandParamsFromJson(const Json& json, IslandParams& out, std::string* error);

}  // namespace bf
