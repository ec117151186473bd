// Drawing pictures for the build's atlases: shapes as signed distance functions (anti-aliased at
// any size), a canvas of cells to paint them into, and the writer that packs named pictures into
// one PNG with a JSON description of their pixel rectangles (the form ParseAtlasDescription reads).
#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace bf::atlasgen {

using glm::vec2;
using glm::vec3;
using glm::vec4;
using Sdf = std::function<float(vec2)>;

// ---- shapes, in icon units: the icon spans -1..1 on both axes, y up ----------------------------

inline float Circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}

inline float Ellipse(vec2 p, vec2 c, vec2 r) {
    vec2 q = (p - c) / r;
    return (glm::length(q) - 1.0f) * std::min(r.x, r.y);
}

inline float RoundBox(vec2 p, vec2 c, vec2 half, float radius) {
    vec2 q = glm::abs(p - c) - half + vec2(radius);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

inline float Segment(vec2 p, vec2 a, vec2 b, float r) {
    vec2 pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

inline float Polygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        vec2 e = v[j] - v[i], w = p - v[i];
        vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// An arc of a circle from angle a0 to a1 (radians), as a stroke of half-width r.
inline float Arc(vec2 p, vec2 c, float radius, float a0, float a1, float r) {
    float a = std::atan2(p.y - c.y, p.x - c.x);
    float mid = 0.5f * (a0 + a1), half = 0.5f * (a1 - a0);
    float da = std::remainder(a - mid, 6.2831853f);
    if (std::fabs(da) <= half) return std::fabs(glm::length(p - c) - radius) - r;
    vec2 e0 = c + radius * vec2(std::cos(a0), std::sin(a0)),
         e1 = c + radius * vec2(std::cos(a1), std::sin(a1));
    return std::min(glm::length(p - e0), glm::length(p - e1)) - r;
}

inline Sdf Union(std::vector<Sdf> parts) {
    return [parts](vec2 p) {
        float d = 1e9f;
        for (const auto& s : parts)
            d = std::min(d, s(p));
        return d;
    };
}

inline Sdf Subtract(Sdf a, Sdf b) {
    return [a, b](vec2 p) { return std::max(a(p), -b(p)); };
}

inline Sdf Grow(Sdf a, float by) {
    return [a, by](vec2 p) { return a(p) - by; };
}

// ---- the picture ---------------------------------------------------------------------------------

struct Canvas {
    int width, height;
    std::vector<vec4> px;  // straight alpha
    Canvas(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, vec4(0.0f)) {}
};

struct Cell {
    Canvas* canvas;
    int x, y, w, h;

    // Paints `color` where the shape is, blending its edge over one pixel.
    void Fill(const Sdf& shape, const std::function<vec4(vec2)>& color) const {
        float unitsPerPixel = 2.0f / static_cast<float>(std::min(w, h));
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                vec2 p{(static_cast<float>(i) + 0.5f - 0.5f * static_cast<float>(w)) * unitsPerPixel,
                       -(static_cast<float>(j) + 0.5f - 0.5f * static_cast<float>(h)) * unitsPerPixel};
                float cover = std::clamp(0.5f - shape(p) / unitsPerPixel, 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                vec4 src = color(p);
                src.a *= cover;
                vec4& dst = canvas->px[static_cast<size_t>(y + j) * canvas->width + (x + i)];
                float outA = src.a + dst.a * (1.0f - src.a);
                vec4 out{0.0f};
                if (outA > 0.0f) {
                    out = vec4((vec3(src) * src.a + vec3(dst) * dst.a * (1.0f - src.a)) / outA, outA);
                }
                dst = out;
            }
        }
    }
    void Fill(const Sdf& shape, vec4 color) const {
        Fill(shape, [color](vec2) { return color; });
    }
    // The usual HUD look: a soft dark rim under a bright shape, readable on sea and sky alike.
    void Icon(const Sdf& shape, vec4 color) const {
        Fill(Grow(shape, 0.06f), vec4(0.05f, 0.1f, 0.15f, 0.55f));
        Fill(shape, color);
    }
};

// One named picture of an atlas: its size in pixels and how it is painted into its cell.
struct IconDef {
    std::string name;
    int w, h;
    std::function<void(const Cell&)> draw;
};

// Packs `icons` into rows of `atlasWidth` pixels and writes `<stem>.png` and `<stem>.json` into
// `out` (created if missing). Returns the process status for the tool's main: 0, or 1 with the
// reason on stderr naming `tool` and the file.
int WriteAtlas(const std::filesystem::path& out, const std::string& stem, const std::vector<IconDef>& icons,
               int atlasWidth, const char* tool);

}  // namespace bf::atlasgen
