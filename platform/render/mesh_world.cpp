// The island, the sea and the sky, props on the island, and the plain shapes.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/heightmap.h"
#include "platform/render/mesh_builder.h"

namespace bf::render::detail {
namespace {

glm::vec4 TerrainColor(const IslandParams& ip, const glm::vec3& c, const glm::vec3& n) {
    float h = c.y;
    float r = glm::length(glm::vec2{c.x - ip.center.x, c.z - ip.center.y});
    glm::vec4 color;
    if (h < -0.3f) {
        float t = std::clamp(-h / 45.0f, 0.0f, 1.0f);
        color = glm::mix(glm::vec4{0.80f, 0.74f, 0.54f, 1}, glm::vec4{0.30f, 0.38f, 0.40f, 1}, t);
        if (n.y < 0.8f) color = glm::mix(color, glm::vec4{0.38f, 0.37f, 0.36f, 1}, 0.6f);
    } else if (h < ip.beachHeight + 0.8f) {
        color = {0.93f, 0.85f, 0.62f, 1};
    } else if (r < ip.craterRadius * 0.9f && h < ip.peakHeight - 0.3f * ip.craterDepth) {
        color = {0.38f, 0.18f, 0.12f, 1};
    } else {
        bool village = false;
        for (const auto& v : ip.villages) {
            village = village || glm::length(glm::vec2{c.x - v.x, c.z - v.z}) < v.radius;
        }
        float top = ip.peakHeight > 0 ? h / ip.peakHeight : 0.0f;
        if (village) {
            color = {0.64f, 0.54f, 0.37f, 1};
        } else if (n.y < 0.72f || top > 0.72f) {
            color = glm::mix(glm::vec4{0.50f, 0.44f, 0.40f, 1}, glm::vec4{0.30f, 0.27f, 0.26f, 1},
                             std::clamp((top - 0.5f) * 2.0f, 0.0f, 1.0f));
        } else {
            color = glm::mix(glm::vec4{0.38f, 0.64f, 0.27f, 1}, glm::vec4{0.28f, 0.48f, 0.22f, 1},
                             std::clamp(top / 0.6f, 0.0f, 1.0f));
        }
    }
    return Jitter(color, c, 0.05f);
}

// The ground of one of the two meshes of the heightfield, cell by cell: which cells are its own,
// and their triangles at full detail or coarser.
class GroundCells {
public:
    GroundCells(const Heightmap& hm, const IslandParams& ip, float split, bool seafloor)
        : hm_(hm), ip_(ip), split_(split), seafloor_(seafloor) {}

    // Whether the cell whose lowest corner is sample (x, z) is on the grid and this mesh's.
    bool Own(int x, int z) const {
        if (x < 0 || z < 0 || x + 1 >= hm_.width || z + 1 >= hm_.depth) return false;
        const bool land = std::max({hm_.At(x, z), hm_.At(x + 1, z), hm_.At(x, z + 1), hm_.At(x + 1, z + 1)}) > split_;
        return land != seafloor_;
    }

    void Cell(MeshBuilder& b, int x, int z) const {
        const glm::vec3 a = At(x, z), bb = At(x + 1, z), c = At(x + 1, z + 1), d = At(x, z + 1);
        Tri(b, a, c, bb);
        Tri(b, a, d, c);
    }

    // The coarse cell of `step` x `step` cells from sample (x, z). Each side listed in `fineSide`
    // (left, far, right, near: -x, +z, +x, -z) runs through every sample along it, as the
    // neighbour's full-detail cells do; a cell with none is the two triangles of a plain cell.
    void Coarse(MeshBuilder& b, int x, int z, int step, const std::array<bool, 4>& fineSide) const {
        if (!fineSide[0] && !fineSide[1] && !fineSide[2] && !fineSide[3]) {
            const glm::vec3 a = At(x, z), bb = At(x + step, z), c = At(x + step, z + step), d = At(x, z + step);
            Tri(b, a, c, bb);
            Tri(b, a, d, c);
            return;
        }
        // A fan from the middle sample round the outline, in the winding of the plain cell's
        // (a, d, c): up the left side, along the far side, down the right, back along the near.
        const glm::vec3 middle = At(x + step / 2, z + step / 2);
        const std::array<glm::ivec2, 4> corner{glm::ivec2{x, z}, glm::ivec2{x, z + step},
                                               glm::ivec2{x + step, z + step}, glm::ivec2{x + step, z}};
        const std::array<glm::ivec2, 4> along{glm::ivec2{0, 1}, glm::ivec2{1, 0}, glm::ivec2{0, -1},
                                              glm::ivec2{-1, 0}};
        for (int side = 0; side < 4; ++side) {
            const int stride = fineSide[static_cast<size_t>(side)] ? 1 : step;
            glm::ivec2 from = corner[static_cast<size_t>(side)];
            for (int k = 0; k < step; k += stride) {
                const glm::ivec2 to = from + along[static_cast<size_t>(side)] * stride;
                Tri(b, middle, At(from.x, from.y), At(to.x, to.y));
                from = to;
            }
        }
    }

private:
    glm::vec3 At(int x, int z) const { return hm_.SamplePosition(x, z); }
    void Tri(MeshBuilder& b, const glm::vec3& p, const glm::vec3& q, const glm::vec3& r) const {
        const glm::vec3 n = glm::normalize(glm::cross(q - p, r - p));
        b.Tri(p, q, r, TerrainColor(ip_, (p + q + r) / 3.0f, n));
    }

    const Heightmap& hm_;
    const IslandParams& ip_;
    float split_;
    bool seafloor_;
};

// The version of the part of cells [x0, x1) x [z0, z1) with cells of `step` x `step`. A block of
// the part's cells that is not wholly this mesh's (the other mesh's cells begin in it, or the part
// ends in it) keeps its own cells; a coarse cell's side next to such a block or on the part's
// border keeps every sample, so that the outline is the full-detail part's.
void CoarsePart(const GroundCells& cells, MeshBuilder& b, int x0, int z0, int x1, int z1, int step) {
    auto whole = [&](int bx, int bz) {
        const int x = x0 + bx * step, z = z0 + bz * step;
        if (x < x0 || z < z0 || x + step > x1 || z + step > z1) return false;
        for (int k = z; k < z + step; ++k)
            for (int i = x; i < x + step; ++i)
                if (!cells.Own(i, k)) return false;
        return true;
    };
    for (int bz = 0; z0 + bz * step < z1; ++bz) {
        for (int bx = 0; x0 + bx * step < x1; ++bx) {
            const int x = x0 + bx * step, z = z0 + bz * step;
            if (whole(bx, bz)) {
                cells.Coarse(b, x, z, step,
                             {!whole(bx - 1, bz), !whole(bx, bz + 1), !whole(bx + 1, bz), !whole(bx, bz - 1)});
                continue;
            }
            for (int k = z; k < std::min(z + step, z1); ++k)
                for (int i = x; i < std::min(x + step, x1); ++i)
                    if (cells.Own(i, k)) cells.Cell(b, i, k);
        }
    }
}

constexpr const char* kSplitHeight = "splitHeight";

}  // namespace

// Keys: every IslandParams key, and "splitHeight" (the height that separates terrain from sea floor).
MeshData GenerateTerrain(Params& p, bool seafloor) {
    float split = p.Number(kSplitHeight, -6.0f, -1e4f, 1e4f);
    IslandParams ip;
    std::string err;
    if (!IslandParamsFromJson(p.TakeRest(), ip, &err)) {
        p.Fail(err);
        return {};
    }
    Heightmap hm = BuildIslandHeightmap(ip);
    const GroundCells cells(hm, ip, split, seafloor);
    MeshBuilder b;
    // Square blocks of cells, one part each: from any place on the island most of the ground is
    // behind the camera or beside the view.
    constexpr int kPartCells = 32;
    struct Block {
        int x0, z0, x1, z1;
    };
    std::vector<Block> blocks;
    for (int z0 = 0; z0 + 1 < hm.depth; z0 += kPartCells) {
        for (int x0 = 0; x0 + 1 < hm.width; x0 += kPartCells) {
            const Block k{x0, z0, std::min(x0 + kPartCells, hm.width - 1), std::min(z0 + kPartCells, hm.depth - 1)};
            const size_t first = b.Mesh().indices.size();
            for (int z = k.z0; z < k.z1; ++z)
                for (int x = k.x0; x < k.x1; ++x)
                    if (cells.Own(x, z)) cells.Cell(b, x, z);
            const size_t partsBefore = b.Mesh().parts.size();
            b.Mesh().EndPart(first);
            if (b.Mesh().parts.size() == partsBefore) continue;
            b.Mesh().parts.back().cellSize = hm.cellSize;
            blocks.push_back(k);
        }
    }
    // The coarser versions, coarseness by coarseness, so that neighbouring parts far away at the
    // same one lie next to each other in the index list and draw as one run. A version that saves
    // too little is left out.
    MeshBuilder far;
    for (int step : {2, 4, 8}) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& k = blocks[i];
            MeshData& out = far.Mesh();
            const size_t first = out.indices.size(), vertices = out.positions.size();
            CoarsePart(cells, far, k.x0, k.z0, k.x1, k.z1, step);
            const size_t count = out.indices.size() - first;
            MeshPart& part = b.Mesh().parts[i];
            const uint32_t fewest = part.coarser.empty() ? part.indexCount : part.coarser.back().indexCount;
            if (count * 4 > static_cast<size_t>(fewest) * 3) {
                out.indices.resize(first);
                out.positions.resize(vertices);
                out.normals.resize(vertices);
                out.colors.resize(vertices);
                out.uvs.resize(vertices);
                continue;
            }
            part.coarser.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(count), step});
        }
    }
    MeshData mesh = b.Take();
    MeshData coarse = far.Take();
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), coarse.positions.begin(), coarse.positions.end());
    mesh.normals.insert(mesh.normals.end(), coarse.normals.begin(), coarse.normals.end());
    mesh.colors.insert(mesh.colors.end(), coarse.colors.begin(), coarse.colors.end());
    mesh.uvs.insert(mesh.uvs.end(), coarse.uvs.begin(), coarse.uvs.end());
    mesh.coarseIndices.reserve(coarse.indices.size());
    for (uint32_t i : coarse.indices)
        mesh.coarseIndices.push_back(base + i);
    return mesh;
}

// Keys: size (side, default 1000), resolution (cells per side, 100), color. Flat: the waves are
// the vertex shader's work, so the grid only needs to be fine enough to carry them. In parts of
// 25 x 25 cells, so that a draw leaves out the sea outside the view.
MeshData GenerateWater(Params& p) {
    float size = p.Number("size", 1000.0f, 1.0f, 1e5f);
    int res = p.Integer("resolution", 100, 1, 1024);
    glm::vec4 color = p.Color("color", {0.12f, 0.42f, 0.58f, 0.8f});
    MeshBuilder b;
    for (int z = 0; z <= res; ++z) {
        for (int x = 0; x <= res; ++x) {
            glm::vec2 uv{static_cast<float>(x) / static_cast<float>(res),
                         static_cast<float>(z) / static_cast<float>(res)};
            b.Vertex({(uv.x - 0.5f) * size, 0.0f, (uv.y - 0.5f) * size}, {0, 1, 0}, color,
                     {uv.x, 1.0f - uv.y});
        }
    }
    auto at = [res](int x, int z) { return static_cast<uint32_t>(z * (res + 1) + x); };
    // In square parts, as the ground: most of the sea around the camera is behind it or beside
    // the view.
    constexpr int kPartCells = 25;
    for (int z0 = 0; z0 < res; z0 += kPartCells) {
        for (int x0 = 0; x0 < res; x0 += kPartCells) {
            const size_t first = b.Mesh().indices.size();
            for (int z = z0; z < std::min(z0 + kPartCells, res); ++z) {
                for (int x = x0; x < std::min(x0 + kPartCells, res); ++x) {
                    b.SmoothTri(at(x, z), at(x + 1, z + 1), at(x + 1, z));
                    b.SmoothTri(at(x, z), at(x, z + 1), at(x + 1, z + 1));
                }
            }
            b.Mesh().EndPart(first);
        }
    }
    return b.Take();
}

// Keys: radius (450), segments (24), rings (12), topColor, horizonColor, bottomColor. Faces inward.
MeshData GenerateSky(Params& p) {
    float radius = p.Number("radius", 450.0f, 1.0f, 1e5f);
    int segments = p.Integer("segments", 24, 3, 256);
    int rings = p.Integer("rings", 12, 2, 256);
    glm::vec4 top = p.Color("topColor", {0.22f, 0.48f, 0.86f, 1});
    glm::vec4 horizon = p.Color("horizonColor", {0.78f, 0.89f, 0.97f, 1});
    glm::vec4 bottom = p.Color("bottomColor", {0.45f, 0.62f, 0.74f, 1});
    MeshBuilder b;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
        float phi = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 6.2831853f * static_cast<float>(s % segments) / static_cast<float>(segments);
            glm::vec3 d{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            glm::vec4 c = d.y >= 0.0f ? glm::mix(horizon, top, std::pow(d.y, 0.6f))
                                      : glm::mix(horizon, bottom, std::min(-d.y * 3.0f, 1.0f));
            idx.push_back(b.Vertex(d * radius, -d, c));
        }
    }
    auto at = [&](int r, int s) { return idx[static_cast<size_t>(r) * (segments + 1) + s]; };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            b.SmoothTri(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            b.SmoothTri(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    return b.Take();
}

// Keys: size (1), seed, color. A lumpy, faceted boulder resting on y = 0.
MeshData GenerateRock(Params& p) {
    float size = p.Number("size", 1.0f, 0.01f, 1e4f);
    unsigned seed = p.Seed("seed", 1);
    glm::vec4 color = p.Color("color", {0.46f, 0.44f, 0.43f, 1});
    MeshBuilder b;
    auto lump = [seed](const glm::vec3& d) {
        glm::vec3 q = glm::round(d * 1000.0f);
        float h =
            std::sin(glm::dot(q, glm::vec3{0.1271f, 0.3117f, 0.0743f}) + static_cast<float>(seed) * 1.618f) *
            43758.5453f;
        return 0.8f + 0.35f * (h - std::floor(h));
    };
    b.Ellipsoid({0, 0.25f, 0}, glm::vec3{0.55f, 0.4f, 0.5f}, 7, 5, color, true, lump);
    b.Scale(size);
    return b.Take();
}

// Keys: height (6), seed, trunkColor, leafColor. Stands on y = 0, leaning by a seeded direction.
MeshData GeneratePalm(Params& p) {
    float height = p.Number("height", 6.0f, 0.1f, 1e3f);
    unsigned seed = p.Seed("seed", 1);
    glm::vec4 trunk = p.Color("trunkColor", {0.55f, 0.40f, 0.25f, 1});
    glm::vec4 leaf = p.Color("leafColor", {0.22f, 0.58f, 0.20f, 1});
    float s = height / 6.0f;  // built for a 6-unit palm, then scaled
    float lean = 0.6f + 0.3f * static_cast<float>(seed % 5u);
    float dirAngle = static_cast<float>(seed) * 2.39996f;
    glm::vec3 leanDir{std::cos(dirAngle), 0, std::sin(dirAngle)};
    std::vector<glm::vec3> pts;
    std::vector<float> radii;
    for (int i = 0; i <= 6; ++i) {
        float t = static_cast<float>(i) / 6.0f;
        pts.push_back(leanDir * (lean * t * t) + glm::vec3{0, 6.0f * t, 0});
        radii.push_back(0.24f - 0.1f * t);
    }
    MeshBuilder b;
    b.Limb(pts, radii, 6, [trunk](const glm::vec3& c, const glm::vec3&) {
        bool band = static_cast<int>(std::floor(c.y / 0.5f)) % 2 == 0;
        return Jitter(band ? trunk : trunk * glm::vec4{0.8f, 0.8f, 0.8f, 1}, c, 0.03f);
    });
    glm::vec3 top = pts.back();
    for (int i = 0; i < 3; ++i) {
        float a = 2.094f * static_cast<float>(i);
        b.Ellipsoid(top + glm::vec3{0.16f * std::cos(a), -0.15f, 0.16f * std::sin(a)}, glm::vec3{0.14f}, 5, 3,
                    {0.40f, 0.28f, 0.15f, 1}, true);
    }
    const int fronds = 7;
    for (int f = 0; f < fronds; ++f) {
        float a = 6.2831853f * static_cast<float>(f) / fronds + static_cast<float>(seed % 7u) * 0.3f;
        glm::vec3 d{std::cos(a), 0, std::sin(a)};
        glm::vec3 side = glm::normalize(glm::cross(glm::vec3{0, 1, 0}, d));
        const float len = 2.6f;
        auto at = [&](float t) {
            return top + d * (t * len) + glm::vec3{0, (0.6f * t - 1.3f * t * t) * len * 0.5f, 0};
        };
        auto width = [](float t) { return 0.45f * std::sin(3.14159265f * std::min(t * 1.1f, 1.0f)) + 0.02f; };
        glm::vec4 col = Jitter(leaf, d * 3.0f, 0.1f);
        for (int k = 0; k < 4; ++k) {
            float t0 = static_cast<float>(k) / 4.0f, t1 = static_cast<float>(k + 1) / 4.0f;
            glm::vec3 c0 = at(t0), c1 = at(t1);
            glm::vec3 l0 = c0 - side * width(t0), r0 = c0 + side * width(t0);
            glm::vec3 l1 = c1 - side * width(t1), r1 = c1 + side * width(t1);
            b.TwoSided(l0, r0, r1, col);
            b.TwoSided(l0, r1, l1, col);
        }
    }
    b.Scale(s);
    return b.Take();
}

// Keys: size (width, 4), wallColor, roofColor. A wooden hut with a thatched pyramid roof; the door
// faces -z. Stands on y = 0.
MeshData GenerateHut(Params& p) {
    float size = p.Number("size", 4.0f, 0.1f, 1e3f);
    glm::vec4 wall = p.Color("wallColor", {0.72f, 0.56f, 0.36f, 1});
    glm::vec4 roof = p.Color("roofColor", {0.85f, 0.72f, 0.40f, 1});
    MeshBuilder b;
    const float w = 0.5f, h = 0.6f, d = 0.4f;  // half-width, wall height, half-depth of a unit hut
    b.Box({0, h * 0.5f, 0}, {w, h * 0.5f, d}, wall);
    b.Box({0, h * 0.32f, -d - 0.01f}, {0.12f, h * 0.32f, 0.012f}, {0.30f, 0.20f, 0.12f, 1});
    glm::vec3 apex{0, h + 0.45f, 0};
    const float o = 0.12f;  // overhang
    glm::vec3 c[4] = {{-w - o, h, -d - o}, {w + o, h, -d - o}, {w + o, h, d + o}, {-w - o, h, d + o}};
    glm::vec3 inside{0, h + 0.1f, 0};
    for (int i = 0; i < 4; ++i) {
        b.TriAway(c[i], c[(i + 1) % 4], apex, inside, Jitter(roof, c[i] + apex, 0.06f));
    }
    b.TriAway(c[0], c[1], c[2], inside, roof * glm::vec4{0.7f, 0.7f, 0.7f, 1});
    b.TriAway(c[0], c[2], c[3], inside, roof * glm::vec4{0.7f, 0.7f, 0.7f, 1});
    b.Scale(size);
    return b.Take();
}

// Keys: size (number or [x, y, z], 1), color.
MeshData GenerateBox(Params& p) {
    glm::vec3 size = p.Size3("size", glm::vec3{1.0f}, 1e-4f, 1e5f);
    glm::vec4 color = p.Color("color", glm::vec4{1.0f});
    MeshBuilder b;
    b.Box(glm::vec3{0.0f}, size * 0.5f, color);
    return b.Take();
}

// Keys: radius (0.5), segments (16), rings (12), color. Smooth normals.
MeshData GenerateSphere(Params& p) {
    float radius = p.Number("radius", 0.5f, 1e-4f, 1e5f);
    int segments = p.Integer("segments", 16, 3, 256);
    int rings = p.Integer("rings", 12, 2, 256);
    glm::vec4 color = p.Color("color", glm::vec4{1.0f});
    MeshBuilder b;
    b.Ellipsoid(glm::vec3{0.0f}, glm::vec3{radius}, segments, rings, color, false);
    return b.Take();
}

// Keys: size (number or [width, height], 1), plane ("xy": facing -z, toward a camera that looks
// along +z; "xz": facing up), color. UV (0, 0) is the top-left corner.
MeshData GenerateQuad(Params& p) {
    glm::vec2 size = p.Size2("size", glm::vec2{1.0f}, 1e-4f, 1e5f);
    std::string plane = p.Choice("plane", "xy", {"xy", "xz"});
    glm::vec4 color = p.Color("color", glm::vec4{1.0f});
    glm::vec2 h = size * 0.5f;
    bool xy = plane == "xy";
    glm::vec3 n = xy ? glm::vec3{0, 0, -1} : glm::vec3{0, 1, 0};
    auto at = [&](float u, float v) {  // u right, v up (xy) or forward (xz)
        return xy ? glm::vec3{u, v, 0} : glm::vec3{u, 0, v};
    };
    MeshBuilder b;
    uint32_t tl = b.Vertex(at(-h.x, h.y), n, color, {0, 0});
    uint32_t tr = b.Vertex(at(h.x, h.y), n, color, {1, 0});
    uint32_t br = b.Vertex(at(h.x, -h.y), n, color, {1, 1});
    uint32_t bl = b.Vertex(at(-h.x, -h.y), n, color, {0, 1});
    b.SmoothTri(tl, tr, br);
    b.SmoothTri(tl, br, bl);
    return b.Take();
}

}  // namespace bf::render::detail

namespace bf::render {

bool IslandParamsFromMeshParams(const Json& params, IslandParams& out, std::string* error) {
    if (!params.is_object())
        return IslandParamsFromJson(params.is_null() ? Json::object() : params, out, error);
    Json island = params;
    island.erase(detail::kSplitHeight);
    return IslandParamsFromJson(island, out, error);
}

}  // namespace bf::render
