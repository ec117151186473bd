/*
 * Turns island parameters into a square grid of terrain heights and answers height and slope
 * queries on it. JSON settings are checked and laid over an existing parameter set, then one
 * height function is evaluated at each grid sample from distance to the centre, seeded noise and
 * village pads. Later queries read only the stored grid, through the triangle under the position,
 * so they follow the flat triangles between samples and not the smooth formula. Nothing is shared
 * between calls: the same parameters give the same grid.
 */
#include "platform/core/heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace bf {
namespace {

// The edges may be given in descending order, which makes the result fall as x rises, but they
// must differ because their difference is the divisor.
float Smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Lattice value in [-1, 1]; integer hashing keeps the island identical on every machine for a seed.
float Lattice(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and large products are well
    // defined here; signed multiplication could overflow.
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits convert to float exactly: 0 gives -1 and 0xffffff gives 1.
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff) * 2.0f - 1.0f;
}

float ValueNoise(float x, float y, uint32_t seed) {
    // Floor, not a plain cast, keeps cells continuous below zero: -0.3 lies in cell -1 at 0.7,
    // while a cast would put it in cell 0 at -0.3.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // Easing the weights flattens the noise at every lattice point, so neighbouring cells join
    // without a crease.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Four octaves, normalised to about [-1, 1].
float Fbm(float x, float y, uint32_t seed) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < 4; ++o) {
        // Each octave gets its own seed, so the finer layers are not shrunken copies of the first.
        // The amplitudes 1, 0.5, 0.25 and 0.125 add up to the divisor, 1.875.
        sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

// Picks a ring by distance from the centre (crater, slope, beach, shelf), adds noise weighted for
// that ring, then flattens the villages. The villages come last so that noise cannot roughen their
// ground.
float IslandHeight(const IslandParams& p, float x, float z) {
    glm::vec2 d{x - p.center.x, z - p.center.y};
    float r = glm::length(d);
    float angle = std::atan2(d.y, d.x);
    // Noise sampled on a circle, so the coastline closes on itself without a seam.
    float coast = p.islandRadius * (1.0f + p.coastNoise * Fbm(2.0f + 1.5f * std::cos(angle),
                                                              2.0f + 1.5f * std::sin(angle), p.seed + 17u));
    // Keeps the slope ring at least one unit wide, so the division by its width below stays valid.
    // With coast 100 and crater 30, a beach of 20 gives 80, while a beach of 90 gives 31 instead
    // of 10.
    float inner = std::max(coast - p.beachWidth, p.craterRadius + 1.0f);
    float h;
    float noiseWeight;
    if (r <= p.craterRadius) {
        float floor = p.peakHeight - p.craterDepth;
        // The crater floor is flat out to 0.55 of its radius, then climbs to peakHeight at the
        // rim, where the slope formula also starts.
        h = floor + (p.peakHeight - floor) * Smoothstep(0.55f, 1.0f, r / p.craterRadius);
        noiseWeight = 0.2f;
    } else if (r < inner) {
        float t = (inner - r) / (inner - p.craterRadius);
        // t runs from 1 at the rim to 0 at the beach. The exponent makes the ground steepen
        // towards the rim: halfway, at t = 0.5, only about 0.38 of the climb is done.
        h = p.beachHeight + (p.peakHeight - p.beachHeight) * std::pow(t, 1.4f);
        // Sand stays clean near the water line; the slopes above get their rocks and gullies.
        noiseWeight = Smoothstep(inner - 4.0f, inner - 20.0f, r);
    } else if (r < coast) {
        // Falls in a straight line from beachHeight to 0 at the coast, where the shelf begins at 0
        // as well.
        h = p.beachHeight * (coast - r) / std::max(coast - inner, 1e-3f);
        noiseWeight = 0.0f;
    } else {
        float s = std::clamp((r - coast) / p.shelfWidth, 0.0f, 1.0f);
        h = p.seaFloorDepth * s * s * (3.0f - 2.0f * s);
        noiseWeight = s;
    }
    h += p.groundNoise * noiseWeight * Fbm(x / 28.0f, z / 28.0f, p.seed);
    // Villages apply in list order, each working on the height left by the one before, so where
    // two overlap the later one has the last word.
    for (const VillageFlat& v : p.villages) {
        float dv = glm::length(glm::vec2{x - v.x, z - v.z});
        if (dv < v.radius) {
            h = v.height;
        } else if (dv < v.radius + v.blend) {
            // Blends from the pad to the surrounding ground. With height 5, ground 9, radius 10
            // and blend 4, a distance of 12 gives 5 + 4 * 0.5 = 7. A blend of 0 never gets here,
            // so it is never a divisor.
            h = v.height + (h - v.height) * Smoothstep(0.0f, 1.0f, (dv - v.radius) / v.blend);
        }
    }
    return h;
}

// Reads one member, checking the type and range, and names the key in the message.
bool ReadNumber(const Json& value, const std::string& key, float lo, float hi, float& out,
                std::string* error) {
    if (!value.is_number()) {
        if (error) *error = "island parameter '" + key + "': expected a number";
        return false;
    }
    // Compared as read: a float conversion of 1e300 first would be undefined.
    const double v = value.get<double>();
    // Both bounds are inclusive, and out is written only after the value has passed.
    if (!(v >= lo && v <= hi)) {
        if (error)
            *error = "island parameter '" + key + "' must be between " + std::to_string(lo) + " and " +
                     std::to_string(hi) + ", got " + value.dump();
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// Keys that are absent leave their members of v as they were. On failure v may be partly filled,
// so the caller must discard it.
bool ReadVillage(const Json& json, size_t index, VillageFlat& v, std::string* error) {
    std::string where = "villages[" + std::to_string(index) + "]";
    if (!json.is_object()) {
        if (error) *error = "island parameter '" + where + "': expected an object";
        return false;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& k = it.key();
        float* target = k == "x"        ? &v.x
                        : k == "z"      ? &v.z
                        : k == "radius" ? &v.radius
                        : k == "height" ? &v.height
                        : k == "blend"  ? &v.blend
                                        : nullptr;
        if (!target) {
            if (error) *error = "unknown island parameter '" + where + "." + k + "'";
            return false;
        }
        float lo = (k == "radius" || k == "blend") ? 0.0f : -1e5f;
        if (!ReadNumber(it.value(), where + "." + k, lo, 1e5f, *target, error)) return false;
    }
    return true;
}

// The grid triangle under a world position: the height at the cell's corner (x, z), where the
// position lies inside the cell (0 .. 1 each way) and the triangle's rise per cell along x and z.
struct GridTriangle {
    float base = 0.0f;
    float tx = 0.0f, tz = 0.0f;
    float dx = 0.0f, dz = 0.0f;
    bool offX = false, offZ = false;  // clamped to an edge: the height runs on unchanged outward
};

GridTriangle TriangleUnder(const Heightmap& m, float x, float z) {
    GridTriangle t;
    // An empty or short grid yields the all-zero triangle, so HeightAt returns 0 instead of
    // reading past the samples.
    if (m.width < 1 || m.depth < 1 || m.heights.size() < static_cast<size_t>(m.width) * m.depth) return t;
    const float maxX = static_cast<float>(m.width - 1), maxZ = static_cast<float>(m.depth - 1);
    const float rawX = (x - m.origin.x) / m.cellSize, rawZ = (z - m.origin.z) / m.cellSize;
    const float fx = std::clamp(rawX, 0.0f, maxX), fz = std::clamp(rawZ, 0.0f, maxZ);
    // The far edge belongs to the last cell: with width 5, position 4 gives cell 3 and tx = 1. The
    // outer max and the clamped neighbours below keep a grid one sample wide in bounds.
    const int ix = std::min(static_cast<int>(fx), std::max(m.width - 2, 0));
    const int iz = std::min(static_cast<int>(fz), std::max(m.depth - 2, 0));
    const int ix1 = std::min(ix + 1, m.width - 1), iz1 = std::min(iz + 1, m.depth - 1);
    t.tx = fx - static_cast<float>(ix);
    t.tz = fz - static_cast<float>(iz);
    const float a = m.At(ix, iz), b = m.At(ix1, iz), c = m.At(ix1, iz1), d = m.At(ix, iz1);
    t.base = a;
    // The cell is split along the diagonal from a to c. With a = 0, b = 2, c = 3, tx = 0.75 and tz
    // = 0.25, dx is 2 and dz is 1, so the height is 1.75. On the diagonal both halves give a + (c
    // - a) * tx, so the surface has no step there.
    if (t.tx >= t.tz) {  // (x, z), (x + 1, z + 1), (x + 1, z)
        t.dx = b - a;
        t.dz = c - b;
    } else {  // (x, z), (x, z + 1), (x + 1, z + 1)
        t.dx = c - d;
        t.dz = d - a;
    }
    // Clamping returns an inside value unchanged, so the exact comparison is true only beyond the
    // edge, not on it.
    t.offX = rawX != fx;
    t.offZ = rawZ != fz;
    return t;
}

}  // namespace

float Heightmap::HeightAt(float x, float z) const {
    const GridTriangle t = TriangleUnder(*this, x, z);
    return t.base + t.dx * t.tx + t.dz * t.tz;
}

glm::vec2 Heightmap::SlopeAt(float x, float z) const {
    const GridTriangle t = TriangleUnder(*this, x, z);
    // The stored rise is per cell; dividing by cellSize makes it per world unit. An axis clamped
    // at the edge reports no slope, matching the constant height out there.
    return glm::vec2{t.offX ? 0.0f : t.dx, t.offZ ? 0.0f : t.dz} / cellSize;
}

float Heightmap::MinHeight() const {
    return heights.empty() ? 0.0f : *std::min_element(heights.begin(), heights.end());
}

float Heightmap::MaxHeight() const {
    return heights.empty() ? 0.0f : *std::max_element(heights.begin(), heights.end());
}

glm::vec3 Heightmap::SamplePosition(int x, int z) const {
    return {origin.x + static_cast<float>(x) * cellSize, At(x, z),
            origin.z + static_cast<float>(z) * cellSize};
}

Heightmap BuildIslandHeightmap(const IslandParams& p) {
    Heightmap map;
    // At least two samples a side, so the cell size below never divides by zero.
    map.width = std::max(p.resolution, 2);
    map.depth = map.width;
    // Samples sit on both borders, hence one cell fewer than samples: size 100 with 5 samples
    // gives cells of 25, from -50 to 50 around a centre of 0.
    map.cellSize = p.size / static_cast<float>(map.width - 1);
    map.origin = {p.center.x - p.size * 0.5f, 0.0f, p.center.y - p.size * 0.5f};
    map.heights.resize(static_cast<size_t>(map.width) * map.depth);
    for (int z = 0; z < map.depth; ++z) {
        for (int x = 0; x < map.width; ++x) {
            float wx = map.origin.x + static_cast<float>(x) * map.cellSize;
            float wz = map.origin.z + static_cast<float>(z) * map.cellSize;
            // Rows run along x, one after another in z; readers of heights must use the same index
            // order.
            map.heights[static_cast<size_t>(z) * map.width + x] = IslandHeight(p, wx, wz);
        }
    }
    return map;
}

bool IslandParamsFromJson(const Json& json, IslandParams& out, std::string* error) {
    if (!json.is_object()) {
        if (error) *error = "island parameters: expected a JSON object";
        return false;
    }
    struct Range {
        float* member;
        float lo, hi;
    };
    // Works on a copy that starts from the caller's values: absent keys keep them, and any failure
    // leaves out untouched.
    IslandParams p = out;
    // The entries point into p, so p must outlive this table. The lower bound of 1 on shelfWidth
    // also keeps it valid as a divisor in IslandHeight.
    const std::map<std::string, Range> numbers{
        {"size", {&p.size, 1.0f, 1e5f}},
        {"islandRadius", {&p.islandRadius, 1.0f, 1e5f}},
        {"coastNoise", {&p.coastNoise, 0.0f, 0.5f}},
        {"peakHeight", {&p.peakHeight, 0.0f, 1e4f}},
        {"craterRadius", {&p.craterRadius, 0.0f, 1e5f}},
        {"craterDepth", {&p.craterDepth, 0.0f, 1e4f}},
        {"beachWidth", {&p.beachWidth, 0.0f, 1e5f}},
        {"beachHeight", {&p.beachHeight, 0.0f, 1e3f}},
        {"shelfWidth", {&p.shelfWidth, 1.0f, 1e5f}},
        {"seaFloorDepth", {&p.seaFloorDepth, -1e4f, 0.0f}},
        {"groundNoise", {&p.groundNoise, 0.0f, 1e3f}},
    };
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (auto n = numbers.find(key); n != numbers.end()) {
            if (!ReadNumber(v, key, n->second.lo, n->second.hi, *n->second.member, error)) return false;
        } else if (key == "resolution" || key == "seed") {
            if (!v.is_number_integer() || v.get<long long>() < 0) {
                if (error) *error = "island parameter '" + key + "': expected a non-negative integer";
                return false;
            }
            const long long whole = v.get<long long>();
            if (key == "resolution") {
                if (whole < 2 || whole > 2049) {
                    if (error)
                        *error = "island parameter 'resolution' must be between 2 and 2049, got " + v.dump();
                    return false;
                }
                p.resolution = static_cast<int>(whole);
            } else {
                // Where unsigned has 32 bits, only the low 32 bits count, so 4294967296 gives the
                // same island as 0.
                p.seed = static_cast<unsigned>(whole);
            }
        } else if (key == "center") {
            auto fits = [](const Json& x) {
                return x.is_number() && std::abs(x.get<double>()) <= std::numeric_limits<float>::max();
            };
            // The size is tested before the elements, so v[0] and v[1] are read only when both
            // exist.
            if (!v.is_array() || v.size() != 2 || !fits(v[0]) || !fits(v[1])) {
                if (error) *error = "island parameter 'center': expected [x, z]";
                return false;
            }
            p.center = {v[0].get<float>(), v[1].get<float>()};
        } else if (key == "villages") {
            if (!v.is_array()) {
                if (error) *error = "island parameter 'villages': expected an array";
                return false;
            }
            // A given list replaces the inherited villages instead of adding to them; an empty
            // array removes them all.
            p.villages.clear();
            for (size_t i = 0; i < v.size(); ++i) {
                VillageFlat flat;
                if (!ReadVillage(v[i], i, flat, error)) return false;
                p.villages.push_back(flat);
            }
        } else {
            if (error) *error = "unknown island parameter '" + key + "'";
            return false;
        }
    }
    // Checked after the loop because keys come in any order and either radius may be inherited
    // from out. Equal radii are refused too.
    if (p.craterRadius >= p.islandRadius) {
        if (error) *error = "island parameter 'craterRadius' must be smaller than 'islandRadius'";
        return false;
    }
    out = p;
    return true;
}

}  // namespace bf
