// Draws the tutorial's effect atlas at build time: TutorialAtlas.png and TutorialAtlas.json, the six
// frames of a burning fire ball, the ten of a crackling bolt, and the play and share pictures that
// stand on signs.
//
//   bf_atlasgen OUTPUT_DIR
#include <cstdio>

#include "atlas_drawing.h"

namespace {

using namespace bf::atlasgen;

constexpr float kTau = 6.2831853f;

// A small repeatable noise, so every build draws the same frames.
float Hash(int a, int b) {
    unsigned h = static_cast<unsigned>(a) * 73856093u ^ static_cast<unsigned>(b) * 19349663u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Frame `k` of `n` of a fire ball: a hot core under a ring of tongues that lick upwards and turn
// with the frames, so the six loop without a jump.
IconDef Fireball(int k, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "fireball_%04d", k + 1);
    const float phase = kTau * static_cast<float>(k) / static_cast<float>(n);
    return {name, 128, 128, [phase](const Cell& c) {
                auto flame = [phase](float grow) {
                    return [phase, grow](vec2 p) {
                        const float a = std::atan2(p.y, p.x);
                        // Tongues: seven around, longer at the top, flickering with the phase.
                        const float lick = 0.5f + 0.5f * std::sin(7.0f * a + phase);
                        const float up = 0.5f + 0.5f * std::sin(a);
                        const float flicker = 0.5f + 0.5f * std::sin(3.0f * a - 2.0f * phase);
                        const float r = 0.5f + grow + 0.22f * lick * (0.4f + up) + 0.08f * flicker * up;
                        return glm::length(p - vec2(0.0f, -0.12f)) - r;
                    };
                };
                c.Fill(flame(0.12f), vec4(0.85f, 0.18f, 0.05f, 0.55f));
                c.Fill(flame(0.0f), [](vec2 p) {
                    const float t = std::clamp(glm::length(p - vec2(0.0f, -0.2f)) / 0.9f, 0.0f, 1.0f);
                    return glm::mix(vec4(1.0f, 0.95f, 0.6f, 1.0f), vec4(1.0f, 0.35f, 0.05f, 0.95f), t);
                });
                c.Fill([](vec2 p) { return Circle(p, {0.0f, -0.2f}, 0.3f); }, vec4(1.0f, 1.0f, 0.85f, 0.9f));
            }};
}

// Frame `k` of a bolt: a jagged stroke from top to bottom with a forked branch, a new path each
// frame, a pale core inside a blue glow.
IconDef Bolt(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "bolt_tesla_%04d", k + 1);
    std::vector<vec2> path;
    constexpr int kSteps = 7;
    for (int i = 0; i <= kSteps; ++i) {
        const float y = 0.78f - 1.56f * static_cast<float>(i) / kSteps;
        const float x = (i == 0 || i == kSteps) ? 0.0f : (Hash(k, i) - 0.5f) * 0.7f;
        path.push_back({x, y});
    }
    const int forkAt = 2 + static_cast<int>(Hash(k, 99) * 3.0f);
    const vec2 forkEnd = path[static_cast<size_t>(forkAt)] +
                         vec2(Hash(k, 50) > 0.5f ? 0.55f : -0.55f, -0.45f - 0.2f * Hash(k, 51));
    Sdf stroke = [path, forkAt, forkEnd](vec2 p) {
        float d = 1e9f;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            d = std::min(d, Segment(p, path[i], path[i + 1], 0.0f));
        d = std::min(d, Segment(p, path[static_cast<size_t>(forkAt)], forkEnd, 0.0f) + 0.015f);
        return d;
    };
    return {name, 128, 128, [stroke](const Cell& c) {
                c.Fill(Grow(stroke, 0.16f), vec4(0.25f, 0.5f, 1.0f, 0.25f));
                c.Fill(Grow(stroke, 0.07f), vec4(0.45f, 0.75f, 1.0f, 0.75f));
                c.Fill(Grow(stroke, 0.025f), vec4(0.95f, 0.98f, 1.0f, 1.0f));
            }};
}

// A round button face of `disc` colour under a soft rim, with `mark` in white on it.
IconDef Button(const char* name, vec4 disc, Sdf mark) {
    return {name, 128, 128, [disc, mark](const Cell& c) {
                c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.97f); }, vec4(0.05f, 0.1f, 0.15f, 0.5f));
                c.Fill([](vec2 p) { return Circle(p, {0, 0.02f}, 0.9f); }, disc);
                c.Fill(mark, vec4(1.0f, 1.0f, 1.0f, 1.0f));
            }};
}

std::vector<IconDef> Pictures() {
    std::vector<IconDef> pictures;
    for (int k = 0; k < 6; ++k)
        pictures.push_back(Fireball(k, 6));
    for (int k = 0; k < 10; ++k)
        pictures.push_back(Bolt(k));
    pictures.push_back(Button("play", {0.2f, 0.7f, 0.3f, 1.0f}, [](vec2 p) {
        return Polygon(p, {{-0.28f, 0.45f}, {0.5f, 0.0f}, {-0.28f, -0.45f}});
    }));
    // Lower-case letters of strokes: t, f and b on the share buttons' own colours.
    pictures.push_back(Button("t_share", {0.2f, 0.65f, 0.95f, 1.0f}, [](vec2 p) {
        return Union({[](vec2 q) { return Segment(q, {-0.05f, 0.55f}, {-0.05f, -0.3f}, 0.11f); },
                      [](vec2 q) { return Segment(q, {-0.32f, 0.25f}, {0.3f, 0.25f}, 0.1f); },
                      [](vec2 q) { return Arc(q, {0.2f, -0.3f}, 0.25f, 3.1415927f, 4.9f, 0.11f); }})(p);
    }));
    pictures.push_back(Button("f_share", {0.23f, 0.35f, 0.6f, 1.0f}, [](vec2 p) {
        return Union({[](vec2 q) { return Segment(q, {-0.05f, 0.3f}, {-0.05f, -0.6f}, 0.11f); },
                      [](vec2 q) { return Arc(q, {0.2f, 0.3f}, 0.25f, 0.6f, 3.1415927f, 0.11f); },
                      [](vec2 q) { return Segment(q, {-0.3f, 0.05f}, {0.25f, 0.05f}, 0.1f); }})(p);
    }));
    pictures.push_back(Button("b_share", {0.95f, 0.45f, 0.15f, 1.0f}, [](vec2 p) {
        return Union({[](vec2 q) { return Segment(q, {-0.25f, 0.6f}, {-0.25f, -0.5f}, 0.11f); },
                      [](vec2 q) { return std::fabs(Circle(q, {0.05f, -0.2f}, 0.3f)) - 0.11f; }})(p);
    }));
    return pictures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bf_atlasgen OUTPUT_DIR\n");
        return 2;
    }
    return WriteAtlas(argv[1], "TutorialAtlas", Pictures(), 1024, "bf_atlasgen");
}
