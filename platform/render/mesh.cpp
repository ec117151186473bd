/*
 * Builds triangle meshes from a generator name and JSON parameters, and holds the shape tools that
 * generators draw with. GenerateMesh finds the generator in a table, runs it with a parameter
 * reader, and keeps the mesh only if the reader met neither a bad value nor an unknown key. For
 * creatures it then runs the same generator at coarser detail and stores those versions beside the
 * full shape, in the same vertex arrays but with a separate index list and a measured distance
 * from the full shape. Most solid shapes get their winding from an inside point or from vertex
 * normals, so corner order matters little.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "platform/render/mesh_builder.h"

namespace bf::render {

glm::vec3 MeshData::BoundsMin() const {
    // An empty mesh reports a box of no size at the origin rather than reading a first position
    // that does not exist.
    if (positions.empty()) return glm::vec3{0.0f};
    glm::vec3 m = positions[0];
    for (const auto& p : positions)
        m = glm::min(m, p);
    return m;
}

glm::vec3 MeshData::BoundsMax() const {
    if (positions.empty()) return glm::vec3{0.0f};
    glm::vec3 m = positions[0];
    for (const auto& p : positions)
        m = glm::max(m, p);
    return m;
}

void MeshData::Append(const MeshData& o) {
    // Levels stand for the whole mesh as it was before the append and would lack the added shape,
    // so they are dropped. Coarser versions held by parts stay valid and are carried over below.
    levels.clear();
    // If only the other mesh is split into parts, the triangles already here become a part first;
    // otherwise they would belong to none.
    if (!o.parts.empty() && parts.empty() && !indices.empty()) EndPart(0);
    const size_t firstIndex = indices.size();
    // Must be taken before the positions grow: with 24 vertices here, index 3 of the other mesh
    // becomes 27.
    auto base = static_cast<uint32_t>(positions.size());
    positions.insert(positions.end(), o.positions.begin(), o.positions.end());
    normals.insert(normals.end(), o.normals.begin(), o.normals.end());
    colors.insert(colors.end(), o.colors.begin(), o.colors.end());
    uvs.insert(uvs.end(), o.uvs.begin(), o.uvs.end());
    for (uint32_t i : o.indices)
        indices.push_back(base + i);
    const auto coarseBase = static_cast<uint32_t>(coarseIndices.size());
    for (uint32_t i : o.coarseIndices)
        coarseIndices.push_back(base + i);
    if (o.parts.empty()) {
        // The other mesh has no parts, so what it brought is closed as one further part of this
        // split mesh.
        if (!parts.empty()) EndPart(firstIndex);
        return;
    }
    for (MeshPart p : o.parts) {
        p.firstIndex += static_cast<uint32_t>(firstIndex);
        // These ranges point into coarseIndices, so they move by its old length and not by
        // firstIndex.
        for (MeshPartLevel& l : p.coarser)
            l.firstIndex += coarseBase;
        parts.push_back(std::move(p));
    }
}

void MeshData::EndPart(size_t first) {
    // A part without indices is not recorded, and the bounds below need at least one index to
    // start from.
    if (first >= indices.size()) return;
    MeshPart p;
    p.firstIndex = static_cast<uint32_t>(first);
    p.indexCount = static_cast<uint32_t>(indices.size() - first);
    // The box starts at a vertex the range uses, so vertices of other parts cannot stretch it.
    p.boundsMin = p.boundsMax = positions[indices[first]];
    for (size_t i = first; i < indices.size(); ++i) {
        p.boundsMin = glm::min(p.boundsMin, positions[indices[i]]);
        p.boundsMax = glm::max(p.boundsMax, positions[indices[i]]);
    }
    parts.push_back(p);
}

namespace detail {

// ---- Params -------------------------------------------------------------------------------------

Params::Params(std::string generator, const Json& json, int detail)
    : generator_(std::move(generator)), detail_(detail) {
    // Null means no parameters. A value of a wrong type also leaves an empty object, so later
    // reads work and give defaults while the error waits for Finish.
    if (json.is_null()) {
        json_ = Json::object();
    } else if (json.is_object()) {
        json_ = json;
    } else {
        json_ = Json::object();
        Fail("parameters must be a JSON object");
    }
}

void Params::Fail(const std::string& message) {
    // The first problem is kept and later ones are ignored, since a generator goes on reading with
    // defaults after a bad value.
    if (error_.empty()) error_ = "mesh generator '" + generator_ + "': " + message;
}

const Json* Params::Find(const char* key) {
    // A key counts as known once it is asked for, even if it is absent or its value is rejected;
    // TakeRest and Finish go by this set.
    used_.insert(key);
    auto it = json_.find(key);
    return it == json_.end() ? nullptr : &*it;
}

static std::string RangeText(float lo, float hi) {
    auto fmt = [](float v) {
        std::string s = std::to_string(v);
        // The text has six decimals, so 0.250000 becomes 0.25. For 100.000000 the cut stops at the
        // point, which protects the zeros before it, and the next line removes the point.
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    };
    return fmt(lo) + " and " + fmt(hi);
}

// A rejected value gives the default and records an error, so the generator keeps running on a
// usable number and Finish reports the failure. The default itself is not checked against the
// range.
float Params::Number(const char* key, float def, float lo, float hi) {
    const Json* v = Find(key);
    if (!v) return def;
    if (!v->is_number()) {
        Fail(std::string("parameter '") + key + "' must be a number");
        return def;
    }
    float f = v->get<float>();
    // The finite test is needed because a NaN would pass both comparisons.
    if (!std::isfinite(f) || f < lo || f > hi) {
        Fail(std::string("parameter '") + key + "' must be between " + RangeText(lo, hi) + ", got " +
             v->dump());
        return def;
    }
    return f;
}

int Params::Integer(const char* key, int def, int lo, int hi) {
    const Json* v = Find(key);
    if (!v) return def;
    // A number written as 3.0 is stored as floating point and is refused here.
    if (!v->is_number_integer()) {
        Fail(std::string("parameter '") + key + "' must be an integer");
        return def;
    }
    // Read in the wide type so that 5000000000 is compared with the range before it is narrowed to
    // int.
    long long n = v->get<long long>();
    if (n < lo || n > hi) {
        Fail(std::string("parameter '") + key + "' must be between " + std::to_string(lo) + " and " +
             std::to_string(hi) + ", got " + v->dump());
        return def;
    }
    return static_cast<int>(n);
}

unsigned Params::Seed(const char* key, unsigned def) {
    const Json* v = Find(key);
    if (!v) return def;
    if (!v->is_number_integer() || v->get<long long>() < 0) {
        Fail(std::string("parameter '") + key + "' must be a non-negative integer");
        return def;
    }
    // With a 32-bit unsigned, larger seeds keep their low bits: 4294967297 gives the same seed as
    // 1.
    return static_cast<unsigned>(v->get<unsigned long long>());
}

glm::vec4 Params::Color(const char* key, glm::vec4 def) {
    const Json* v = Find(key);
    if (!v) return def;
    bool ok = v->is_array() && (v->size() == 3 || v->size() == 4);
    // Alpha starts at 1, so a colour of three numbers is opaque.
    glm::vec4 c{1.0f};
    for (size_t i = 0; ok && i < v->size(); ++i) {
        ok = (*v)[i].is_number() && (*v)[i].get<float>() >= 0.0f && (*v)[i].get<float>() <= 1.0f;
        if (ok) c[static_cast<int>(i)] = (*v)[i].get<float>();
    }
    if (!ok) {
        Fail(std::string("parameter '") + key +
             "' must be a colour [r, g, b] or [r, g, b, a] with values 0..1");
        return def;
    }
    return c;
}

// A single number stands for all three axes, so 2 means [2, 2, 2]. Both forms go through the same
// range check, and one bad axis rejects the whole value.
glm::vec3 Params::Size3(const char* key, glm::vec3 def, float lo, float hi) {
    const Json* v = Find(key);
    if (!v) return def;
    glm::vec3 out{0.0f};
    bool ok = true;
    if (v->is_number()) {
        out = glm::vec3{v->get<float>()};
    } else if (v->is_array() && v->size() == 3) {
        for (int i = 0; ok && i < 3; ++i) {
            ok = (*v)[static_cast<size_t>(i)].is_number();
            if (ok) out[i] = (*v)[static_cast<size_t>(i)].get<float>();
        }
    } else {
        ok = false;
    }
    for (int i = 0; ok && i < 3; ++i)
        ok = std::isfinite(out[i]) && out[i] >= lo && out[i] <= hi;
    if (!ok) {
        Fail(std::string("parameter '") + key + "' must be a number or [x, y, z], each between " +
             RangeText(lo, hi));
        return def;
    }
    return out;
}

glm::vec2 Params::Size2(const char* key, glm::vec2 def, float lo, float hi) {
    const Json* v = Find(key);
    if (!v) return def;
    glm::vec2 out{0.0f};
    bool ok = true;
    if (v->is_number()) {
        out = glm::vec2{v->get<float>()};
    } else if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number()) {
        out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
    } else {
        ok = false;
    }
    for (int i = 0; ok && i < 2; ++i)
        ok = std::isfinite(out[i]) && out[i] >= lo && out[i] <= hi;
    if (!ok) {
        Fail(std::string("parameter '") + key + "' must be a number or [width, height], each between " +
             RangeText(lo, hi));
        return def;
    }
    return out;
}

std::string Params::Choice(const char* key, const std::string& def,
                           std::initializer_list<const char*> options) {
    const Json* v = Find(key);
    if (!v) return def;
    std::string list;
    for (const char* o : options) {
        if (v->is_string() && v->get<std::string>() == o) return o;
        // The list grows while options fail to match, so it is complete by the time the error
        // below needs it. A value that is not a string matches none and ends there too.
        list += (list.empty() ? "" : ", ") + std::string("\"") + o + "\"";
    }
    Fail(std::string("parameter '") + key + "' must be one of " + list + ", got " + v->dump());
    return def;
}

// Hands over the keys not asked for so far and marks them as used, so that Finish does not call
// them unknown. The caller has to read its own parameters first, or they end up in the rest as
// well.
Json Params::TakeRest() {
    Json rest = Json::object();
    for (auto it = json_.begin(); it != json_.end(); ++it) {
        if (!used_.count(it.key())) rest[it.key()] = it.value();
    }
    for (auto it = json_.begin(); it != json_.end(); ++it)
        used_.insert(it.key());
    return rest;
}

// Call it after the generator has read its parameters: a key that was not asked for by then is
// reported as unknown. An earlier error takes precedence over that check.
bool Params::Finish(std::string* error) {
    for (auto it = json_.begin(); it != json_.end() && error_.empty(); ++it) {
        if (!used_.count(it.key())) Fail("unknown parameter '" + it.key() + "'");
    }
    if (!error_.empty()) {
        if (error) *error = error_;
        return false;
    }
    return true;
}

// ---- MeshBuilder --------------------------------------------------------------------------------

void MeshBuilder::Tri(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& color) {
    // The length of this product is twice the triangle's area. The three corners get vertices of
    // their own with the face normal, which gives flat shading with hard edges.
    glm::vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    // Written as a negated comparison so that a NaN length is dropped as well.
    if (!(len > 1e-12f)) return;  // degenerate: would only add a zero normal
    n /= len;
    auto base = static_cast<uint32_t>(mesh_.positions.size());
    for (const glm::vec3* p : {&a, &b, &c}) {
        mesh_.positions.push_back(*p);
        mesh_.normals.push_back(n);
        mesh_.colors.push_back(color);
        mesh_.uvs.push_back({0.0f, 0.0f});
    }
    mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::TriAway(glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& inside,
                          const glm::vec4& color) {
    glm::vec3 n = glm::cross(b - a, c - a);
    // If the normal points back towards the inside point, swapping two corners reverses the
    // winding. This holds for a face whose outer side looks away from that point, so the point
    // must lie behind it.
    if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0.0f) std::swap(b, c);
    Tri(a, b, c, color);
}

void MeshBuilder::TwoSided(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                           const glm::vec4& color) {
    // The two triangles have opposite winding and separate vertices, so each side is lit by its
    // own normal.
    Tri(a, b, c, color);
    Tri(a, c, b, color);
}

// The normal must not be zero, since normalizing it would give NaN. The vertex shows nothing until
// SmoothTri puts the returned index to use.
uint32_t MeshBuilder::Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec4& color, glm::vec2 uv) {
    mesh_.positions.push_back(p);
    mesh_.normals.push_back(glm::normalize(n));
    mesh_.colors.push_back(color);
    mesh_.uvs.push_back(uv);
    return static_cast<uint32_t>(mesh_.positions.size() - 1);
}

void MeshBuilder::SmoothTri(uint32_t a, uint32_t b, uint32_t c) {
    const auto& P = mesh_.positions;
    glm::vec3 n = glm::cross(P[b] - P[a], P[c] - P[a]);
    if (!(glm::length(n) > 1e-12f)) return;
    // The sum of the vertex normals tells which side is outward, so callers may give the corners
    // in either order. The vertices stay shared, which makes the shading run smoothly across
    // edges.
    glm::vec3 want = mesh_.normals[a] + mesh_.normals[b] + mesh_.normals[c];
    if (glm::dot(n, want) < 0.0f) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
}

// Twelve sides become 10 at detail 1 and (6 + 1) & ~1 = 6 at detail 2. Five become 3 at both, as
// fewer could not enclose a volume.
int MeshBuilder::Sides(int sides) const {
    if (detail_ <= 0) return sides;
    if (detail_ == 1) return std::max(3, sides - 2);
    // Half as many, kept even where that can be so that the widest and highest points stay.
    return std::max(3, (sides / 2 + 1) & ~1);
}

// Joins neighbouring rings with bands of triangles and closes both ends. The colour function is
// asked once per triangle, with its centre and outward normal.
void MeshBuilder::Tube(const std::vector<Ring>& allRings, int fullSides, const FaceColor& color) {
    const int sides = Sides(fullSides);
    // The coarsest version of a long body keeps every other ring, and always both ends.
    std::vector<Ring> thinned;
    // Of six rings, 0, 2, 4 and 5 stay. Bodies with fewer than five rings are left as they are,
    // since dropping one would change their outline too much.
    if (detail_ >= 2 && allRings.size() >= 5) {
        for (size_t i = 0; i < allRings.size(); ++i)
            if (i % 2 == 0 || i + 1 == allRings.size()) thinned.push_back(allRings[i]);
    }
    const std::vector<Ring>& rings = thinned.empty() ? allRings : thinned;
    auto point = [&](const Ring& r, int k) {
        float t = 6.2831853f * static_cast<float>(k) / static_cast<float>(sides);
        return r.center + r.u * (r.ru * std::cos(t)) + r.v * (r.rv * std::sin(t));
    };
    auto face = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& inside) {
        glm::vec3 n = glm::cross(b - a, c - a);
        float len = glm::length(n);
        if (!(len > 1e-12f)) return;
        glm::vec3 centroid = (a + b + c) / 3.0f;
        // TriAway settles the winding by itself, but the colour function needs the outward normal
        // before that: TwoTone tells back from belly by it.
        if (glm::dot(n, centroid - inside) < 0.0f) n = -n;
        TriAway(a, b, c, inside, color(centroid, n / len));
    };
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        // Each band has its own inside point halfway between its ring centres, so a bent body
        // still gets outward faces where one common centre would fail.
        glm::vec3 mid = (rings[i].center + rings[i + 1].center) * 0.5f;
        for (int k = 0; k < sides; ++k) {
            glm::vec3 a = point(rings[i], k), b = point(rings[i], k + 1);
            glm::vec3 c = point(rings[i + 1], k + 1), d = point(rings[i + 1], k);
            face(a, b, c, mid);
            face(a, c, d, mid);
        }
    }
    auto cap = [&](const Ring& r, const glm::vec3& inward) {
        // An end ring with a zero radius has shrunk to a point or a line and leaves no opening to
        // close.
        if (r.ru <= 0.0f || r.rv <= 0.0f) return;
        for (int k = 0; k < sides; ++k)
            face(r.center, point(r, k), point(r, k + 1), r.center + inward);
    };
    // A single ring has no neighbour to tell which way is inward, so it draws nothing.
    if (rings.size() >= 2) {
        cap(rings.front(), (rings[1].center - rings[0].center) * 0.5f);
        cap(rings.back(), (rings[rings.size() - 2].center - rings.back().center) * 0.5f);
    }
}

void MeshBuilder::Limb(const std::vector<glm::vec3>& pts, const std::vector<float>& radii, int sides,
                       const FaceColor& color) {
    std::vector<Ring> rings;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The direction at a point runs from the previous point to the next, which tilts the ring
        // evenly at a bend; the ends use their one neighbour. These two points must differ, so at
        // least two points are needed, and radii must have an entry for each point.
        glm::vec3 along = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
        along = glm::normalize(along);
        // Near the vertical the cross product with the up axis would shrink to nothing, so the x
        // axis takes its place.
        glm::vec3 ref = std::fabs(along.y) < 0.9f ? glm::vec3{0, 1, 0} : glm::vec3{1, 0, 0};
        glm::vec3 u = glm::normalize(glm::cross(ref, along));
        glm::vec3 v = glm::cross(along, u);
        rings.push_back({pts[i], u, v, radii[i], radii[i]});
    }
    Tube(rings, sides, color);
}

void MeshBuilder::Scale(float s) {
    for (auto& p : mesh_.positions)
        p *= s;
    for (auto& part : mesh_.parts) {
        // A negative factor swaps low and high: bounds of -1 and 2 times -1 give 1 and -2, so
        // minimum and maximum are taken afresh.
        const glm::vec3 a = part.boundsMin * s, b = part.boundsMax * s;
        part.boundsMin = glm::min(a, b);
        part.boundsMax = glm::max(a, b);
    }
}

void MeshBuilder::Body(const std::vector<glm::vec4>& sections, int sides, const FaceColor& color) {
    std::vector<Ring> rings;
    // A section holds the place along z, the half width, the half height and the height of its
    // centre. {1, 0.5, 0.3, 0.2} is a ring at z = 1, 1 wide and 0.6 high, centred at y = 0.2.
    for (const auto& s : sections)
        rings.push_back({{0.0f, s.w, s.x}, {1, 0, 0}, {0, 1, 0}, s.y, s.z});
    Tube(rings, sides, color);
}

void MeshBuilder::Fin(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float thickness,
                      const glm::vec4& color) {
    glm::vec3 n = glm::cross(b - a, c - a);
    if (!(glm::length(n) > 1e-12f)) return;
    if (detail_ > 0) {
        // Far away the fin's thickness is far below a pixel: a flat sheet has its outline.
        TwoSided(a, b, c, color);
        return;
    }
    // Half the thickness goes to either side of the given triangle, so it stays the middle plane.
    // Two faces and three edge strips make 8 triangles, against 2 for the flat sheet.
    n = glm::normalize(n) * (thickness * 0.5f);
    glm::vec3 mid = (a + b + c) / 3.0f;
    glm::vec3 p[3] = {a, b, c};
    TriAway(a + n, b + n, c + n, mid, color);
    TriAway(a - n, b - n, c - n, mid, color);
    for (int i = 0; i < 3; ++i) {
        const glm::vec3& u = p[i];
        const glm::vec3& v = p[(i + 1) % 3];
        TriAway(u + n, v + n, v - n, mid, color);
        TriAway(u + n, v - n, u - n, mid, color);
    }
}

void MeshBuilder::Box(const glm::vec3& c, const glm::vec3& h, const glm::vec4& color) {
    glm::vec3 corner[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the side in x, y and z: corner 5 is binary 101 and
        // lies at +x, -y, +z.
        corner[i] = c + glm::vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    }
    // Corners run around each face, so that 0-1-2 and 0-2-3 split it along a diagonal. The first
    // face has bit 2 clear in its four corners, which makes it the -z side.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        glm::vec3 a = corner[f[0]], b = corner[f[1]], cc = corner[f[2]], d = corner[f[3]];
        glm::vec3 n = glm::normalize((a + b + cc + d) * 0.25f - c);
        // Axis-aligned faces: snap the normal to the face axis.
        glm::vec3 an = glm::abs(n);
        int axis = an.x > an.y ? (an.x > an.z ? 0 : 2) : (an.y > an.z ? 1 : 2);
        glm::vec3 fn{0.0f};
        fn[axis] = n[axis] > 0 ? 1.0f : -1.0f;
        const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Faces do not share vertices, as a corner needs a different normal and uv on each of its
        // three faces.
        uint32_t i0 = Vertex(a, fn, color, uv[0]), i1 = Vertex(b, fn, color, uv[1]);
        uint32_t i2 = Vertex(cc, fn, color, uv[2]), i3 = Vertex(d, fn, color, uv[3]);
        SmoothTri(i0, i1, i2);
        SmoothTri(i0, i2, i3);
    }
}

void MeshBuilder::Ellipsoid(const glm::vec3& center, const glm::vec3& radii, int fullSegments, int fullRings,
                            const glm::vec4& color, bool flat,
                            const std::function<float(const glm::vec3& dir)>& radial) {
    const int segments = Sides(fullSegments);
    const int rings = detail_ >= 2 ? std::max(2, fullRings / 2) : fullRings;
    auto dir = [&](int ring, int seg) {
        float phi = 3.14159265f * static_cast<float>(ring) / static_cast<float>(rings);
        // The wrap puts the last column exactly on the first, so rounding leaves no gap at the
        // seam.
        float theta = 6.2831853f * static_cast<float>(seg % segments) / static_cast<float>(segments);
        return glm::vec3{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
    };
    auto pos = [&](const glm::vec3& d) { return center + d * radii * (radial ? radial(d) : 1.0f); };
    if (flat) {
        for (int r = 0; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                glm::vec3 a = pos(dir(r, s)), b = pos(dir(r, s + 1));
                glm::vec3 c = pos(dir(r + 1, s + 1)), d = pos(dir(r + 1, s));
                // The two halves of a quad pass different points to Jitter, so they usually differ
                // slightly in shade and the facets show.
                TriAway(a, b, c, center, Jitter(color, a + c, 0.05f));
                TriAway(a, c, d, center, Jitter(color, a + d, 0.05f));
            }
        }
        return;
    }
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
        // The seam column is stored twice at the same place because u has to be 0 on one side and
        // 1 on the other.
        for (int s = 0; s <= segments; ++s) {
            glm::vec3 d = dir(r, s);
            glm::vec3 n = d / (radii * radii);  // the ellipsoid's gradient
            glm::vec2 uv{static_cast<float>(s) / static_cast<float>(segments),
                         static_cast<float>(r) / static_cast<float>(rings)};
            idx.push_back(Vertex(pos(d), n, color, uv));
        }
    }
    // A row holds segments + 1 vertices: with 8 segments, ring 2 and column 3 is entry 2 * 9 + 3 =
    // 21. This relies on the fill order above.
    auto at = [&](int r, int s) { return idx[static_cast<size_t>(r) * (segments + 1) + s]; };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // In the first row both upper corners are the top pole, so this triangle has no area
            // and SmoothTri drops it.
            SmoothTri(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            SmoothTri(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    }
}

void MeshBuilder::Dome(const glm::vec3& center, const glm::vec3& radii, int fullSegments, int fullRings,
                       const glm::vec4& top, const glm::vec4& bottom) {
    const int segments = Sides(fullSegments);
    const int rings = detail_ >= 2 ? std::max(1, fullRings / 2) : fullRings;
    auto pt = [&](int ring, int seg) {
        // Only a quarter turn: ring 0 is the top and the last ring is the rim at the height of the
        // centre.
        float phi = 1.5707963f * static_cast<float>(ring) / static_cast<float>(rings);
        float theta = 6.2831853f * static_cast<float>(seg % segments) / static_cast<float>(segments);
        return center +
               glm::vec3{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)} *
                   radii;
    };
    // The inside point is raised above the floor. The centre itself lies in the floor's plane and
    // could not tell its upper side from its lower one.
    glm::vec3 inside = center + glm::vec3{0.0f, radii.y * 0.3f, 0.0f};
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            glm::vec3 a = pt(r, s), b = pt(r, s + 1), c = pt(r + 1, s + 1), d = pt(r + 1, s);
            TriAway(a, b, c, inside, Jitter(top, a + c, 0.06f));
            TriAway(a, c, d, inside, Jitter(top, a + d, 0.06f));
        }
    }
    for (int s = 0; s < segments; ++s)
        TriAway(center, pt(rings, s), pt(rings, s + 1), inside, bottom);
}

FaceColor Solid(const glm::vec4& color, float jitter) {
    // The colour is captured by value, so the returned function may outlive the arguments.
    return [color, jitter](const glm::vec3& c, const glm::vec3&) { return Jitter(color, c, jitter); };
}

FaceColor TwoTone(const glm::vec4& back, const glm::vec4& belly) {
    return [back, belly](const glm::vec3& c, const glm::vec3& n) {
        // Faces with n.y of -0.6 or less take the belly colour and those from -0.1 up the back
        // colour, so flanks count as back. At -0.35 the two mix evenly.
        float t = glm::smoothstep(-0.6f, -0.1f, n.y);
        return Jitter(glm::mix(belly, back, t), c, 0.04f);
    };
}

glm::vec4 Jitter(const glm::vec4& color, const glm::vec3& at, float amount) {
    // A hash of the position instead of a random generator: the same point gets the same shade on
    // each build, with no state to keep.
    float h = std::sin(glm::dot(at, glm::vec3{12.9898f, 78.233f, 37.719f})) * 43758.5453f;
    h = h - std::floor(h);
    // The fraction h becomes a factor around 1: h = 0.75 with amount 0.05 gives 1.025. Alpha is
    // left alone.
    float k = 1.0f + (h * 2.0f - 1.0f) * amount;
    return {glm::clamp(glm::vec3{color} * k, 0.0f, 1.0f), color.a};
}

}  // namespace detail

namespace {

// Sorts p into one of seven regions, three corners, three edges and the interior, and returns the
// nearest point there. The edge tests come after the tests of their corners, so a point beyond an
// edge's end is already handled.
glm::vec3 ClosestOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    // d1 and d3 measure p along ab from either end. With a = (0, 0), b = (4, 0) and p = (1, -2)
    // they are 4 and -12, so the fraction is 4 / 16 = 0.25 and the point is (1, 0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = va + vb + vc;
    if (!(std::fabs(denom) > 0.0f)) return a;  // degenerate
    // Inside the triangle the three areas serve as weights; that of a is implied because they add
    // up to 1.
    return a + ab * (vb / denom) + ac * (vc / denom);
}

// The farthest sample of A's triangles from B's surface. Triangles are tried from the last one
// that was nearest and skipped when their bounding sphere is farther than the best so far, which
// keeps this near linear for neighbouring samples.
float OneSidedDistance(const std::vector<glm::vec3>& pa, const std::vector<uint32_t>& ia,
                       const std::vector<glm::vec3>& pb, const std::vector<uint32_t>& ib) {
    const size_t nb = ib.size() / 3;
    // With nothing to measure the result is 0, the same as for a perfect match, so callers have to
    // rule out empty shapes themselves.
    if (nb == 0 || ia.size() < 3) return 0.0f;
    std::vector<glm::vec4> spheres(nb);
    for (size_t t = 0; t < nb; ++t) {
        const glm::vec3 a = pb[ib[3 * t]], b = pb[ib[3 * t + 1]], c = pb[ib[3 * t + 2]];
        const glm::vec3 m = (a + b + c) / 3.0f;
        // Centred on the centroid and reaching to the farthest corner, the sphere encloses the
        // whole triangle.
        spheres[t] = {m, std::max({glm::length(a - m), glm::length(b - m), glm::length(c - m)})};
    }
    float worst = 0.0f;
    size_t last = 0;
    auto sample = [&](const glm::vec3& p) {
        auto distance = [&](size_t t) {
            return glm::length(p - ClosestOnTriangle(p, pb[ib[3 * t]], pb[ib[3 * t + 1]], pb[ib[3 * t + 2]]));
        };
        float best = distance(last);
        if (best <= worst) return;  // cannot raise the worst any more
        for (size_t t = 0; t < nb; ++t) {
            // The gap to the sphere is a lower bound for the distance to its triangle: 10 from the
            // centre with radius 2 means at least 8, which cannot beat a best of 5.
            if (glm::length(p - glm::vec3(spheres[t])) - spheres[t].w >= best) continue;
            const float d = distance(t);
            if (d < best) {
                best = d;
                last = t;
                // The nearest distance can only fall further, so this sample no longer matters for
                // the maximum.
                if (best <= worst) return;
            }
        }
        worst = std::max(worst, best);
    };
    for (size_t i = 0; i + 2 < ia.size(); i += 3) {
        const glm::vec3 a = pa[ia[i]], b = pa[ia[i + 1]], c = pa[ia[i + 2]];
        // Seven samples per triangle: corners, edge midpoints and centroid. The true greatest
        // distance may lie between them, so the result is an estimate from below.
        for (const glm::vec3& p : {a, b, c, (a + b) * 0.5f, (b + c) * 0.5f, (c + a) * 0.5f, (a + b + c) / 3.0f})
            sample(p);
    }
    return worst;
}

// Builds the coarser versions of a generator's shape and adds them to its mesh, each only when
// it has fewer triangles than the one before.
void AddLevels(MeshData& mesh, int count, const std::function<MeshData(int detail)>& build) {
    size_t triangles = mesh.TriangleCount();
    for (int detail = 1; detail <= count; ++detail) {
        MeshData coarse = build(detail);
        // A skipped version leaves the count as it was: after 200 triangles, another 200 are
        // passed over and a following 90 are kept.
        if (coarse.Empty() || coarse.TriangleCount() >= triangles) continue;
        triangles = coarse.TriangleCount();
        MeshLevel level;
        level.firstIndex = static_cast<uint32_t>(mesh.coarseIndices.size());
        level.indexCount = static_cast<uint32_t>(coarse.indices.size());
        // Measured against the full shape and not the previous level, so the errors of different
        // levels can be compared directly.
        level.error = ShapeDistance(mesh.positions, mesh.indices, coarse.positions, coarse.indices);
        // Coarse vertices go behind the existing ones and mesh.indices stays untouched, so the
        // full shape draws as before. BoundsMin and BoundsMax go over all positions and therefore
        // take these in too.
        const auto base = static_cast<uint32_t>(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(), coarse.positions.begin(), coarse.positions.end());
        mesh.normals.insert(mesh.normals.end(), coarse.normals.begin(), coarse.normals.end());
        mesh.colors.insert(mesh.colors.end(), coarse.colors.begin(), coarse.colors.end());
        mesh.uvs.insert(mesh.uvs.end(), coarse.uvs.begin(), coarse.uvs.end());
        for (uint32_t i : coarse.indices)
            mesh.coarseIndices.push_back(base + i);
        mesh.levels.push_back(level);
    }
}

}  // namespace

float ShapeDistance(const std::vector<glm::vec3>& positionsA, const std::vector<uint32_t>& indicesA,
                    const std::vector<glm::vec3>& positionsB, const std::vector<uint32_t>& indicesB) {
    // One direction is not enough: a fin missing from B lies far from B, while the points of B may
    // all be close to A.
    return std::max(OneSidedDistance(positionsA, indicesA, positionsB, indicesB),
                    OneSidedDistance(positionsB, indicesB, positionsA, indicesA));
}

// This list feeds the error text and is separate from the table in GenerateMesh, so a new
// generator needs an entry in both.
const std::vector<std::string>& MeshGeneratorNames() {
    static const std::vector<std::string> names{
        "terrain", "seafloor",  "water",     "sky",    "rock", "palm", "hut",    "dolphin", "fish",
        "shark",   "barracuda", "jellyfish", "turtle", "crab", "box",  "sphere", "quad"};
    return names;
}

MeshData GenerateMesh(const std::string& generator, const Json& params, std::string* error) {
    using namespace detail;
    using Fn = MeshData (*)(Params&);
    // Function pointers suffice because the lambdas capture nothing. Terrain and seafloor share
    // one generator and differ in its flag.
    static const std::map<std::string, Fn> table{
        {"terrain", [](Params& p) { return GenerateTerrain(p, false); }},
        {"seafloor", [](Params& p) { return GenerateTerrain(p, true); }},
        {"water", GenerateWater},
        {"sky", GenerateSky},
        {"rock", GenerateRock},
        {"palm", GeneratePalm},
        {"hut", GenerateHut},
        {"dolphin", GenerateDolphin},
        {"fish", GenerateFish},
        {"shark", GenerateShark},
        {"barracuda", GenerateBarracuda},
        {"jellyfish", GenerateJellyfish},
        {"turtle", GenerateTurtle},
        {"crab", GenerateCrab},
        {"box", GenerateBox},
        {"sphere", GenerateSphere},
        {"quad", GenerateQuad},
    };
    auto it = table.find(generator);
    if (it == table.end()) {
        if (error) {
            std::string known;
            for (const auto& n : MeshGeneratorNames())
                known += (known.empty() ? "" : ", ") + n;
            *error = "unknown mesh generator '" + generator + "' (known: " + known + ")";
        }
        return {};
    }
    Params p(generator, params);
    MeshData mesh = it->second(p);
    // Comes after the generator has run, since its reads decide which keys are known. A mesh built
    // from defaults after a bad value is thrown away here.
    if (!p.Finish(error)) return {};
    // Parameters can pass their range checks and still leave no triangles, which is reported as an
    // error instead of returning an empty mesh in silence.
    if (mesh.Empty()) {
        if (error) *error = "mesh generator '" + generator + "' produced no triangles with these parameters";
        return {};
    }
    // The sea fills with creatures, most of them far from the camera.
    static const std::set<std::string> withLevels{"dolphin", "fish",   "shark", "barracuda",
                                                  "jellyfish", "turtle", "crab"};
    if (withLevels.count(generator)) {
        AddLevels(mesh, 2, [&](int detail) {
            // These parameters have already passed Finish for the full shape, so the coarse
            // reader's error is not asked for.
            Params coarse(generator, params, detail);
            return it->second(coarse);
        });
    }
    return mesh;
}

}  // namespace bf::render
