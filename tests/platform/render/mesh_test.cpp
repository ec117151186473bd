#include "platform/render/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/core/heightmap.h"

namespace bf::render {
namespace {

// Small parameters for the big generators keep the suite quick; the shapes are the same.
Json SmallParams(const std::string& name) {
    if (name == "terrain" || name == "seafloor") return Json{{"resolution", 65}};
    return Json();
}

float SignedVolume(const MeshData& m) {
    double v = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const glm::dvec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                         c = m.positions[m.indices[i + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

class EveryGenerator : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryGenerator, YieldsAValidMeshWithUnitNormalsThatAgreeWithTheWinding) {
    std::string error;
    MeshData m = GenerateMesh(GetParam(), SmallParams(GetParam()), &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(m.Empty());
    const size_t n = m.VertexCount();
    ASSERT_EQ(m.normals.size(), n);
    ASSERT_EQ(m.colors.size(), n);
    ASSERT_EQ(m.uvs.size(), n);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices)
        ASSERT_LT(i, n);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-3f) << "vertex " << i;
        for (int k = 0; k < 4; ++k) {
            ASSERT_GE(m.colors[i][k], 0.0f);
            ASSERT_LE(m.colors[i][k], 1.0f);
        }
    }
    size_t disagreeing = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                  c = m.positions[m.indices[t + 2]];
        glm::vec3 face = glm::cross(b - a, c - a);
        ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
        glm::vec3 vn = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
        if (glm::dot(face, vn) <= 0.0f) ++disagreeing;
    }
    EXPECT_EQ(disagreeing, 0u) << "triangles wound against their normals";
}

INSTANTIATE_TEST_SUITE_P(Mesh, EveryGenerator, ::testing::ValuesIn(MeshGeneratorNames()),
                         [](const auto& tc) { return tc.param; });

TEST(Mesh, ClosedShapesFaceOutwardAndTheSkyInward) {
    for (const char* name : {"dolphin", "fish", "shark", "barracuda", "jellyfish", "turtle", "crab", "rock",
                             "palm", "hut", "box", "sphere"}) {
        std::string error;
        MeshData m = GenerateMesh(name, Json(), &error);
        EXPECT_GT(SignedVolume(m), 0.0f) << name;
    }
    std::string error;
    EXPECT_LT(SignedVolume(GenerateMesh("sky", Json(), &error)), 0.0f);
    EXPECT_NEAR(SignedVolume(GenerateMesh("box", Json{{"size", Json::array({1, 2, 3})}}, &error)), 6.0f,
                1e-4f);
}

TEST(Mesh, CreaturesLieAlongZAtTheirLength) {
    struct Case {
        const char* name;
        const char* key;
        float value;
    };
    for (const Case& c : {Case{"dolphin", "length", 2.0f},
                          {"dolphin", "length", 4.0f},
                          {"fish", "length", 0.6f},
                          {"shark", "length", 3.0f},
                          {"barracuda", "length", 1.5f},
                          {"turtle", "length", 1.2f}}) {
        std::string error;
        MeshData m = GenerateMesh(c.name, Json{{c.key, c.value}}, &error);
        ASSERT_TRUE(error.empty()) << error;
        glm::vec3 ext = m.BoundsMax() - m.BoundsMin();
        EXPECT_NEAR(ext.z, c.value, 0.15f * c.value) << c.name;
        EXPECT_GT(ext.z, ext.x) << c.name << " is longest along z";
        EXPECT_GT(ext.z, ext.y) << c.name << " is longest along z";
        EXPECT_NEAR(m.BoundsMax().z + m.BoundsMin().z, 0.0f, 0.15f * c.value) << c.name << " is centred";
    }
}

TEST(Mesh, DolphinHasFinOnTopFlukesAcrossAndBeakInFront) {
    std::string error;
    MeshData m = GenerateMesh("dolphin", Json(), &error);
    float finTop = 0, flukeSpan = 0, beakZ = -10;
    for (const glm::vec3& p : m.positions) {
        if (p.z > -0.4f && p.z < 0.2f) finTop = std::max(finTop, p.y);
        if (p.z < -0.9f) flukeSpan = std::max(flukeSpan, std::fabs(p.x));
        beakZ = std::max(beakZ, p.z);
    }
    EXPECT_GT(finTop, 0.4f);      // dorsal fin stands above the back (body half-height ~0.25)
    EXPECT_GT(flukeSpan, 0.25f);  // flukes spread sideways at the tail
    EXPECT_GT(beakZ, 0.9f);       // the beak points to +z
    EXPECT_GT(-m.BoundsMin().y, 0.2f);
}

TEST(Mesh, TerrainAndSeafloorTileTheIslandHeightfieldExactly) {
    std::string error;
    Json params{{"resolution", 33}, {"splitHeight", -6}, {"islandRadius", 120}};
    MeshData land = GenerateMesh("terrain", params, &error);
    MeshData floor = GenerateMesh("seafloor", params, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(land.TriangleCount() + floor.TriangleCount(), 2u * 32u * 32u);
    IslandParams ip;
    ASSERT_TRUE(IslandParamsFromMeshParams(params, ip, &error)) << error;
    EXPECT_EQ(ip.resolution, 33);
    EXPECT_FLOAT_EQ(ip.islandRadius, 120.0f);
    Heightmap map = BuildIslandHeightmap(ip);
    EXPECT_FLOAT_EQ(land.BoundsMax().y, map.MaxHeight());
    EXPECT_FLOAT_EQ(floor.BoundsMin().y, map.MinHeight());
    for (const glm::vec3& p : land.positions)
        ASSERT_NEAR(map.HeightAt(p.x, p.z), p.y, 1e-3f);
    // The sea floor sits entirely below the split height; the land reaches above it.
    EXPECT_LE(floor.BoundsMax().y, -6.0f + 1e-4f);
    EXPECT_GT(land.BoundsMax().y, 0.0f);
}

TEST(Mesh, WaterIsAFlatGridAndQuadFacesTheRequestedWay) {
    std::string error;
    MeshData water = GenerateMesh("water", Json{{"size", 100}, {"resolution", 4}}, &error);
    EXPECT_EQ(water.TriangleCount(), 32u);
    EXPECT_FLOAT_EQ(water.BoundsMax().y, 0.0f);
    EXPECT_FLOAT_EQ(water.BoundsMin().y, 0.0f);
    EXPECT_FLOAT_EQ(water.BoundsMax().x - water.BoundsMin().x, 100.0f);
    MeshData xy = GenerateMesh("quad", Json(), &error);
    MeshData xz = GenerateMesh("quad", Json{{"plane", "xz"}}, &error);
    EXPECT_EQ(xy.normals[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(xz.normals[0], glm::vec3(0, 1, 0));
}

TEST(Mesh, BadRequestsGiveAClearErrorAndNoMesh) {
    struct Case {
        const char* generator;
        const char* params;
        const char* mentions;
    };
    const Case cases[] = {
        {"dolphn", "{}", "unknown mesh generator 'dolphn'"},
        {"dolphin", R"({"length": -1})", "'length'"},
        {"dolphin", R"({"lenght": 2})", "unknown parameter 'lenght'"},
        {"box", R"({"size": "big"})", "'size'"},
        {"box", R"({"size": [1, 2]})", "'size'"},
        {"sphere", R"({"segments": 2.5})", "'segments'"},
        {"sphere", R"({"segments": 1})", "'segments'"},
        {"quad", R"({"plane": "yz"})", "'plane'"},
        {"water", R"({"color": [1, 2, 3]})", "'color'"},
        {"terrain", R"({"islandRadius": "x"})", "islandRadius"},
        {"seafloor", R"({"bogus": 1})", "bogus"},
        {"rock", R"({"seed": -3})", "'seed'"},
        {"box", R"([1, 2])", "JSON object"},
    };
    for (const Case& c : cases) {
        std::string error;
        MeshData m = GenerateMesh(c.generator, Json::parse(c.params), &error);
        EXPECT_TRUE(m.Empty()) << c.generator << " " << c.params;
        EXPECT_NE(error.find(c.mentions), std::string::npos)
            << c.generator << " " << c.params << " -> " << error;
        if (std::string(c.generator) != "dolphn") {
            EXPECT_NE(error.find(c.generator), std::string::npos) << error;
        }
    }
}

// The ground and the sea come in parts that a draw may leave out one by one: in index order, every
// triangle in exactly one, each part's bounds around its triangles. A mesh without parts appended to one
// with parts joins as one part of its own.
TEST(Mesh, TheGroundComesInPartsThatDivideItsTrianglesAndBoundThem) {
    struct Case {
        const char* name;
        Json params;
        float cell;
        float partCells;
    };
    const Case cases[] = {{"terrain", Json{{"resolution", 129}}, 800.0f / 128.0f, 32.0f},
                          {"seafloor", Json{{"resolution", 129}}, 800.0f / 128.0f, 32.0f},
                          {"water", Json{{"size", 600}, {"resolution", 60}}, 10.0f, 25.0f}};
    for (const Case& c : cases) {
        const char* name = c.name;
        std::string error;
        MeshData m = GenerateMesh(name, c.params, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_GT(m.parts.size(), 1u) << name;
        uint32_t next = 0;
        for (const MeshPart& p : m.parts) {
            EXPECT_EQ(p.firstIndex, next) << name;
            ASSERT_GT(p.indexCount, 0u) << name;
            EXPECT_EQ(p.indexCount % 3, 0u) << name;
            for (uint32_t i = p.firstIndex; i < p.firstIndex + p.indexCount; ++i) {
                const glm::vec3 v = m.positions[m.indices[i]];
                EXPECT_TRUE(glm::all(glm::greaterThanEqual(v, p.boundsMin)) &&
                            glm::all(glm::lessThanEqual(v, p.boundsMax)))
                    << name << " index " << i;
            }
            // A part of n x n cells spans at most n cells of the grid each way.
            EXPECT_LE(p.boundsMax.x - p.boundsMin.x, c.partCells * c.cell + 1e-3f) << name;
            EXPECT_LE(p.boundsMax.z - p.boundsMin.z, c.partCells * c.cell + 1e-3f) << name;
            next = p.firstIndex + p.indexCount;
        }
        EXPECT_EQ(next, m.indices.size()) << name;
    }

    std::string error;
    MeshData ground = GenerateMesh("terrain", Json{{"resolution", 65}}, &error);
    const MeshData rock = GenerateMesh("rock", Json(), &error);
    const size_t groundParts = ground.parts.size(), groundIndices = ground.indices.size();
    ground.Append(rock);
    ASSERT_EQ(ground.parts.size(), groundParts + 1);
    EXPECT_EQ(ground.parts.back().firstIndex, groundIndices);
    EXPECT_EQ(ground.parts.back().indexCount, rock.indices.size());
}

// A run of a ground mesh's triangles seen from above: the area each covers and the edges that
// only one of them uses (the run's outline), each edge by its two end positions.
struct GroundCover {
    double area = 0;
    bool allFaceUp = true;
    std::set<std::array<float, 6>> outline;
};

GroundCover CoverOf(const MeshData& m, const std::vector<uint32_t>& indices, uint32_t first, uint32_t count) {
    GroundCover out;
    std::map<std::array<float, 6>, int> uses;
    for (uint32_t i = first; i < first + count; i += 3) {
        const glm::vec3 p[3] = {m.positions[indices[i]], m.positions[indices[i + 1]], m.positions[indices[i + 2]]};
        // Clockwise seen from above in this left-handed world: the xz cross product is negative.
        const double up = -(double(p[1].x - p[0].x) * double(p[2].z - p[0].z) -
                            double(p[1].z - p[0].z) * double(p[2].x - p[0].x)) / 2.0;
        out.area += up;
        out.allFaceUp = out.allFaceUp && up > 0;
        for (int e = 0; e < 3; ++e) {
            glm::vec3 a = p[e], b = p[(e + 1) % 3];
            if (std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z)) std::swap(a, b);
            ++uses[{a.x, a.y, a.z, b.x, b.y, b.z}];
        }
    }
    for (const auto& [edge, n] : uses)
        if (n == 1) out.outline.insert(edge);
    return out;
}

struct GroundCase {
    const char* name;
    const char* generator;
    int resolution;
};

class GroundVersions : public ::testing::TestWithParam<GroundCase> {};

// Far away a part of the ground may be drawn coarser. Each coarser version covers what the part
// covers, every triangle facing up, with the outline of the part's own triangles, edge for edge:
// so parts drawn at any mix of versions, beside each other or beside the other mesh of the
// heightfield, leave no crack. Its corners are samples of the heightfield, and each version has
// fewer triangles than the one before.
TEST_P(GroundVersions, CoverTheirPartWithItsOutline) {
    const GroundCase& c = GetParam();
    std::string error;
    const Json params{{"resolution", c.resolution}, {"islandRadius", 130}, {"splitHeight", -8}};
    MeshData m = GenerateMesh(c.generator, params, &error);
    ASSERT_TRUE(error.empty()) << error;
    IslandParams ip;
    ASSERT_TRUE(IslandParamsFromMeshParams(params, ip, &error)) << error;
    const Heightmap map = BuildIslandHeightmap(ip);
    int versions = 0;
    for (size_t i = 0; i < m.parts.size(); ++i) {
        const MeshPart& part = m.parts[i];
        EXPECT_FLOAT_EQ(part.cellSize, map.cellSize);
        const GroundCover own = CoverOf(m, m.indices, part.firstIndex, part.indexCount);
        int coarseness = 1;
        uint32_t fewer = part.indexCount;
        for (const MeshPartLevel& v : part.coarser) {
            SCOPED_TRACE("part " + std::to_string(i) + ", coarseness " + std::to_string(v.coarseness));
            ++versions;
            EXPECT_GT(v.coarseness, coarseness);
            EXPECT_LT(v.indexCount, fewer);
            coarseness = v.coarseness;
            fewer = v.indexCount;
            ASSERT_LE(size_t{v.firstIndex} + v.indexCount, m.coarseIndices.size());
            const GroundCover cover = CoverOf(m, m.coarseIndices, v.firstIndex, v.indexCount);
            EXPECT_TRUE(cover.allFaceUp);
            EXPECT_NEAR(cover.area, own.area, own.area * 1e-5);
            EXPECT_TRUE(cover.outline == own.outline)
                << cover.outline.size() << " outline edges against the part's " << own.outline.size();
            for (uint32_t k = v.firstIndex; k < v.firstIndex + v.indexCount; ++k) {
                const glm::vec3 p = m.positions[m.coarseIndices[k]];
                ASSERT_NEAR(map.HeightAt(p.x, p.z), p.y, 1e-3f);
            }
        }
    }
    // Every full 32 x 32-cell part that is wholly this mesh's comes in all three.
    EXPECT_GE(versions, 3) << "no part came coarser";
}

INSTANTIATE_TEST_SUITE_P(
    Ground, GroundVersions,
    ::testing::Values(GroundCase{"TerrainInWholeParts", "terrain", 129},
                      GroundCase{"SeaFloorInWholeParts", "seafloor", 129},
                      GroundCase{"TerrainWithCutParts", "terrain", 83},
                      GroundCase{"SeaFloorWithCutParts", "seafloor", 83}),
    [](const ::testing::TestParamInfo<GroundCase>& c) { return std::string(c.param.name); });

// A mesh appended to another keeps its coarser versions on its own triangles.
TEST(Mesh, AppendedGroundKeepsItsCoarserVersions) {
    std::string error;
    MeshData ground = GenerateMesh("seafloor", Json{{"resolution", 65}}, &error);
    const MeshData more = GenerateMesh("seafloor", Json{{"resolution", 65}, {"center", {30, 0}}}, &error);
    ASSERT_TRUE(error.empty()) << error;
    const size_t partsBefore = ground.parts.size(), verticesBefore = ground.positions.size();
    ground.Append(more);
    ASSERT_EQ(ground.parts.size(), partsBefore + more.parts.size());
    for (size_t i = 0; i < more.parts.size(); ++i) {
        const MeshPart& was = more.parts[i];
        const MeshPart& now = ground.parts[partsBefore + i];
        ASSERT_EQ(now.coarser.size(), was.coarser.size());
        for (size_t v = 0; v < was.coarser.size(); ++v)
            for (uint32_t k = 0; k < was.coarser[v].indexCount; ++k)
                ASSERT_EQ(ground.positions[ground.coarseIndices[now.coarser[v].firstIndex + k]],
                          more.positions[more.coarseIndices[was.coarser[v].firstIndex + k]]);
    }
    EXPECT_GT(ground.positions.size(), verticesBefore);
}

// ---- The creatures' coarser versions ---------------------------------------------------------

// The cells of a grid over the full mesh's bounds, seen along one axis, that a run of triangles
// covers: a cell counts when its centre lies in a triangle or a triangle's edge crosses it (a fin
// seen edge on covers no centre).
std::vector<bool> Silhouette(const MeshData& m, const std::vector<uint32_t>& indices, uint32_t first,
                             uint32_t count, int axis, int n) {
    const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
    const glm::vec3 lo = m.BoundsMin(), hi = m.BoundsMax();
    const float cu = (hi[ua] - lo[ua]) / static_cast<float>(n), cv = (hi[va] - lo[va]) / static_cast<float>(n);
    std::vector<bool> cells(static_cast<size_t>(n * n), false);
    for (uint32_t i = first; i < first + count; i += 3) {
        glm::vec2 p[3];
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 v = m.positions[indices[i + static_cast<uint32_t>(k)]];
            p[k] = {(v[ua] - lo[ua]) / cu, (v[va] - lo[va]) / cv};
        }
        auto edge = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
            return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        };
        for (int k = 0; k < 3; ++k) {
            const glm::vec2 from = p[k], to = p[(k + 1) % 3];
            const int steps = 1 + static_cast<int>(2.0f * glm::length(to - from));
            for (int t = 0; t <= steps; ++t) {
                const glm::vec2 q = glm::mix(from, to, static_cast<float>(t) / static_cast<float>(steps));
                const int x = std::clamp(static_cast<int>(q.x), 0, n - 1), y = std::clamp(static_cast<int>(q.y), 0, n - 1);
                cells[static_cast<size_t>(y * n + x)] = true;
            }
        }
        const float area = edge(p[0], p[1], p[2]);
        if (area == 0.0f) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
        const int x1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
        const int y1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                const float a = edge(p[1], p[2], c) / area, b = edge(p[2], p[0], c) / area,
                            d = edge(p[0], p[1], c) / area;
                if (a >= 0 && b >= 0 && d >= 0) cells[static_cast<size_t>(y * n + x)] = true;
            }
        }
    }
    return cells;
}

struct CreatureCase {
    const char* name;
    const char* generator;
    Json params;
};

class CreatureVersions : public ::testing::TestWithParam<CreatureCase> {};

// Far away a creature may be drawn coarser. Each of its two coarser versions has fewer triangles
// than the one before, its recorded error is larger, the bounds of its triangles lie within that
// error of the full shape's on every side, and seen from the side, from above and from the front
// its silhouette lies within that error of the full one's (from the side and from above covering
// about the same area).
TEST_P(CreatureVersions, KeepTheOutlineWithFewerTriangles) {
    const CreatureCase& c = GetParam();
    std::string error;
    const MeshData m = GenerateMesh(c.generator, c.params, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(m.levels.size(), 2u);
    glm::vec3 lo{1e9f}, hi{-1e9f};
    for (uint32_t i : m.indices) {
        lo = glm::min(lo, m.positions[i]);
        hi = glm::max(hi, m.positions[i]);
    }
    const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    constexpr int kCells = 96;
    std::array<std::vector<bool>, 3> own;
    for (int axis = 0; axis < 3; ++axis)
        own[static_cast<size_t>(axis)] =
            Silhouette(m, m.indices, 0, static_cast<uint32_t>(m.indices.size()), axis, kCells);
    size_t triangles = m.TriangleCount();
    float lastError = 0.0f;
    // The largest a version's shape may stray, as a fraction of the creature's size, and how far
    // its silhouette's area may differ, as a fraction of the full one's.
    const float strays[2] = {0.05f, 0.10f};
    const float areas[2] = {0.15f, 0.25f};
    for (size_t k = 0; k < m.levels.size(); ++k) {
        SCOPED_TRACE("level " + std::to_string(k + 1));
        const MeshLevel& v = m.levels[k];
        ASSERT_LE(size_t{v.firstIndex} + v.indexCount, m.coarseIndices.size());
        EXPECT_LT(v.indexCount / 3, triangles);
        triangles = v.indexCount / 3;
        EXPECT_GT(v.error, lastError);
        lastError = v.error;
        EXPECT_LE(v.error, strays[k] * size) << "of a size of " << size;
        glm::vec3 vlo{1e9f}, vhi{-1e9f};
        for (uint32_t i = v.firstIndex; i < v.firstIndex + v.indexCount; ++i) {
            vlo = glm::min(vlo, m.positions[m.coarseIndices[i]]);
            vhi = glm::max(vhi, m.positions[m.coarseIndices[i]]);
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_LE(std::fabs(vlo[a] - lo[a]), v.error + 1e-5f) << "axis " << a;
            EXPECT_LE(std::fabs(vhi[a] - hi[a]), v.error + 1e-5f) << "axis " << a;
        }
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE("seen along axis " + std::to_string(axis));
            const std::vector<bool>& full = own[static_cast<size_t>(axis)];
            const std::vector<bool> seen = Silhouette(m, m.coarseIndices, v.firstIndex, v.indexCount, axis, kCells);
            // Every cell either covers lies within the error of one the other covers (a cell more
            // for sampling at cell centres).
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            const float cell = std::min(hi[ua] - lo[ua], hi[va] - lo[va]) / static_cast<float>(kCells);
            const int reach = static_cast<int>(std::ceil(v.error / cell)) + 1;
            auto near = [&](const std::vector<bool>& cells, int x, int y) {
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kCells && ny < kCells && cells[static_cast<size_t>(ny * kCells + nx)])
                            return true;
                    }
                return false;
            };
            int outside = 0, fullArea = 0, seenArea = 0;
            for (int y = 0; y < kCells; ++y) {
                for (int x = 0; x < kCells; ++x) {
                    const size_t i = static_cast<size_t>(y * kCells + x);
                    fullArea += full[i];
                    seenArea += seen[i];
                    if (full[i] != seen[i] && !near(full[i] ? seen : full, x, y)) ++outside;
                }
            }
            EXPECT_EQ(outside, 0);
            ASSERT_GT(fullArea, 0);
            // From the side and from above the creature covers about what it covered.
            if (axis != 2) {
                EXPECT_NEAR(static_cast<float>(seenArea) / static_cast<float>(fullArea), 1.0f, areas[k]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Creatures, CreatureVersions,
    ::testing::Values(CreatureCase{"LongDolphin", "dolphin", Json{{"length", 3.2}}},
                      CreatureCase{"Fish", "fish", Json()}, CreatureCase{"Shark", "shark", Json()},
                      CreatureCase{"SmallBarracuda", "barracuda", Json{{"length", 0.9}}},
                      CreatureCase{"Jellyfish", "jellyfish", Json()}, CreatureCase{"Turtle", "turtle", Json()},
                      CreatureCase{"BigCrab", "crab", Json{{"size", 1.4}}}),
    [](const ::testing::TestParamInfo<CreatureCase>& c) { return std::string(c.param.name); });

// The shapes' distance is the farthest either surface strays from the other: none for a shape
// and itself, the corner's for a box grown on every side, and a part one of them lacks counts.
TEST(Mesh, ShapeDistanceIsTheFarthestEitherSurfaceStrays) {
    std::string error;
    const MeshData box = GenerateMesh("box", Json{{"size", 2}}, &error);
    const MeshData grown = GenerateMesh("box", Json{{"size", 2.4}}, &error);
    MeshData withBump = box;
    MeshData bump = GenerateMesh("box", Json{{"size", 0.2}}, &error);
    for (glm::vec3& p : bump.positions)
        p += glm::vec3{0, 1.5f, 0};
    withBump.Append(bump);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_NEAR(ShapeDistance(box.positions, box.indices, box.positions, box.indices), 0.0f, 1e-6f);
    EXPECT_NEAR(ShapeDistance(box.positions, box.indices, grown.positions, grown.indices), 0.2f * std::sqrt(3.0f),
                1e-5f);
    EXPECT_NEAR(ShapeDistance(grown.positions, grown.indices, box.positions, box.indices), 0.2f * std::sqrt(3.0f),
                1e-5f);
    // The bump's top corners stand 0.6 straight above the box's top face.
    EXPECT_NEAR(ShapeDistance(box.positions, box.indices, withBump.positions, withBump.indices), 0.6f, 1e-5f);
}

// The world's other shapes are drawn as they are: only the creatures come coarser.
TEST(Mesh, OnlyTheCreaturesComeInCoarserVersions) {
    for (const std::string& name : MeshGeneratorNames()) {
        std::string error;
        const MeshData m = GenerateMesh(name, SmallParams(name), &error);
        ASSERT_TRUE(error.empty()) << error;
        const bool creature = name == "dolphin" || name == "fish" || name == "shark" || name == "barracuda" ||
                              name == "jellyfish" || name == "turtle" || name == "crab";
        EXPECT_EQ(m.levels.size(), creature ? 2u : 0u) << name;
    }
}

TEST(Mesh, GeneratorParametersChangeTheShape) {
    std::string error;
    MeshData small = GenerateMesh("sphere", Json{{"radius", 1}, {"segments", 8}, {"rings", 4}}, &error);
    MeshData fine = GenerateMesh("sphere", Json{{"radius", 2}, {"segments", 16}, {"rings", 8}}, &error);
    EXPECT_GT(fine.TriangleCount(), small.TriangleCount());
    EXPECT_NEAR(fine.BoundsMax().y, 2.0f, 1e-4f);
    MeshData r1 = GenerateMesh("rock", Json{{"seed", 1}}, &error);
    MeshData r2 = GenerateMesh("rock", Json{{"seed", 2}}, &error);
    EXPECT_NE(r1.positions, r2.positions);
    MeshData red = GenerateMesh(
        "fish", Json{{"color", Json::array({1, 0, 0})}, {"bellyColor", Json::array({1, 0, 0})}}, &error);
    std::set<float> greens;
    for (const auto& c : red.colors)
        greens.insert(c.g);
    EXPECT_LE(*greens.rbegin(), 0.1f) << "body colours follow the parameters (eyes are dark)";
}

}  // namespace
}  // namespace bf::render
