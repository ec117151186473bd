// Draws the HUD icons into one atlas at build time: icons.png and icons.json (named pixel rects).
// Every shape is a signed distance function, so edges come out anti-aliased at any icon size.
//
//   bf_icongen OUTPUT_DIR
#include <cstdio>
#include <utility>

#include "atlas_drawing.h"

namespace {

using namespace bf::atlasgen;

// Colours are straight alpha in 0..1. Fill scales only the alpha by a pixel's coverage, so don't
// multiply a colour by its alpha beforehand.
const vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const vec4 kRed{0.92f, 0.22f, 0.24f, 1.0f};
const vec4 kYellow{1.0f, 0.84f, 0.2f, 1.0f};
const vec4 kBlue{0.25f, 0.62f, 0.98f, 1.0f};
const vec4 kOrange{1.0f, 0.6f, 0.2f, 1.0f};
const vec4 kGreen{0.35f, 0.82f, 0.35f, 1.0f};
const vec4 kGrey{0.62f, 0.65f, 0.7f, 1.0f};
const vec4 kGold{1.0f, 0.78f, 0.25f, 1.0f};
const vec4 kPink{1.0f, 0.55f, 0.72f, 1.0f};

// Two circles make the lobes and a polygon the point. Offsets and radii are both multiplied by
// `s`, so the result stays a distance in icon units and Fill's edge keeps its one-pixel width at
// any scale. The lambdas capture by value because they are called after this function returns.
Sdf Heart(vec2 c, float s) {
    return Union({[=](vec2 p) { return Circle(p, c + s * vec2(-0.26f, 0.18f), 0.3f * s); },
                  [=](vec2 p) { return Circle(p, c + s * vec2(0.26f, 0.18f), 0.3f * s); },
                  [=](vec2 p) {
                      // The upper middle corner, at 0.3, lies just under the crossing of the two
                      // circles at about 0.33, so the circles draw the cleft and no hole opens
                      // below it.
                      return Polygon(p, {c + s * vec2(-0.54f, 0.1f), c + s * vec2(0.0f, -0.62f),
                                         c + s * vec2(0.54f, 0.1f), c + s * vec2(0.0f, 0.3f)});
                  }});
}

Sdf Drop(vec2 c, float s) {
    return Union({[=](vec2 p) { return Circle(p, c + s * vec2(0.0f, -0.22f), 0.45f * s); },
                  [=](vec2 p) {
                      // The base corners are about 0.444 from the circle's centre, just inside its
                      // radius of 0.45, so the straight sides leave the belly without a step.
                      return Polygon(p, {c + s * vec2(-0.41f, -0.05f), c + s * vec2(0.0f, 0.78f),
                                         c + s * vec2(0.41f, -0.05f)});
                  }});
}

// A fish seen from the side, facing right.
Sdf Fish(vec2 c, float s) {
    // Ellipse gives an approximate distance, scaled by the shorter radius. At the nose it is 0.3 /
    // 0.52 of the true one, so the edge there blends over about 1.7 pixels.
    return Union({[=](vec2 p) { return Ellipse(p, c + s * vec2(0.12f, 0.0f), s * vec2(0.52f, 0.3f)); },
                  [=](vec2 p) {
                      return Polygon(p, {c + s * vec2(-0.3f, 0.0f), c + s * vec2(-0.78f, 0.34f),
                                         c + s * vec2(-0.66f, 0.0f), c + s * vec2(-0.78f, -0.34f)});
                  }});
}

// A dolphin seen from the side, facing right.
Sdf Dolphin(vec2 c, float s) {
    // Moves and scales points given in the dolphin's own coordinates. Radii and half-sizes don't
    // pass through it and need their own factor `s`.
    auto at = [=](float x, float y) { return c + s * vec2(x, y); };
    // Neighbouring parts overlap so that the union has no gaps: the snout starts at x = 0.5,
    // inside an ellipse that ends at 0.6. At s = 1 the whole runs from -0.96 to 0.85.
    Sdf body = Union({
        [=](vec2 p) { return Ellipse(p, at(0.0f, 0.0f), s * vec2(0.6f, 0.22f)); },
        [=](vec2 p) { return Segment(p, at(0.5f, -0.02f), at(0.8f, -0.07f), 0.05f * s); },
        [=](vec2 p) {
            return Polygon(p, {at(-0.1f, 0.15f), at(0.18f, 0.18f), at(-0.2f, 0.46f)});
        },
        [=](vec2 p) { return Segment(p, at(-0.45f, 0.0f), at(-0.72f, 0.08f), 0.07f * s); },
        [=](vec2 p) {
            return Polygon(p, {at(-0.7f, 0.06f), at(-0.95f, 0.32f), at(-0.84f, 0.06f), at(-0.96f, -0.18f)});
        },
        [=](vec2 p) {
            return Polygon(p, {at(0.08f, -0.12f), at(0.26f, -0.14f), at(-0.02f, -0.38f)});
        },
    });
    // The eye is a hole, not a colour. Under Icon the rim grows the shape by 0.06, more than the
    // hole's radius of 0.035 at s = 1, so the rim fills it and the eye shows dark.
    return Subtract(body, [=](vec2 p) { return Circle(p, at(0.38f, 0.03f), 0.035f * s); });
}

// `open` affects only the shackle. Body and keyhole stay put, so the two states line up when one
// picture replaces the other.
Sdf Padlock(vec2 c, float s, bool open) {
    float lift = open ? 0.22f : 0.0f;
    Sdf body = [=](vec2 p) {
        return RoundBox(p, c + s * vec2(0.0f, -0.2f), s * vec2(0.42f, 0.34f), 0.08f * s);
    };
    // Closed, the arc is centred on the body's top edge, -0.2 + 0.34 = 0.14, and the legs run on
    // down to 0.0 inside the body, so no gap shows at the joint.
    Sdf shackle = [=](vec2 p) {
        float arc = Arc(p, c + s * vec2(0.0f, 0.14f + lift), 0.26f * s, 0.0f, 3.1415927f, 0.07f * s);
        float left = Segment(p, c + s * vec2(-0.26f, 0.14f + lift),
                             c + s * vec2(-0.26f, open ? 0.14f + lift : 0.0f), 0.07f * s);
        float right = Segment(p, c + s * vec2(0.26f, 0.14f + lift), c + s * vec2(0.26f, 0.0f), 0.07f * s);
        return std::min(arc, std::min(left, open ? 1e9f : right));
    };
    Sdf keyhole = [=](vec2 p) {
        return std::min(Circle(p, c + s * vec2(0.0f, -0.14f), 0.08f * s),
                        Segment(p, c + s * vec2(0.0f, -0.16f), c + s * vec2(0.0f, -0.34f), 0.035f * s));
    };
    // Cut first, then joined, so the keyhole can take nothing from the shackle.
    return Union({Subtract(body, keyhole), shackle});
}

Sdf Tooth(vec2 c, float s) {
    return Union(
        {[=](vec2 p) { return RoundBox(p, c + s * vec2(0.0f, 0.25f), s * vec2(0.4f, 0.3f), 0.22f * s); },
         [=](vec2 p) {
             // The middle corner at -0.15 is below the crown's lower edge, 0.25 - 0.3 = -0.05, so
             // the gap between the roots stays visible.
             return Polygon(
                 p, {c + s * vec2(-0.4f, 0.1f), c + s * vec2(-0.22f, -0.7f), c + s * vec2(0.0f, -0.15f),
                     c + s * vec2(0.22f, -0.7f), c + s * vec2(0.4f, 0.1f)});
         }});
}


// Nothing is painted here: the entries hold functions that run when `draw` is called with a cell.
// Inside a picture later fills lie over earlier ones, so the order of calls is the order of
// layers. Icons() looks some entries up by name.
std::vector<IconDef> BaseIcons() {
    const vec2 o{0.0f, 0.0f};
    return {
        {"joystick_pad", 256, 256,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.94f); }, vec4(1, 1, 1, 0.22f));
             // The absolute value turns the circle's distance into a line at radius 0.9, and
             // taking off 0.04 widens it to a ring from 0.86 to 0.94, flush with the disc's edge.
             c.Fill([](vec2 p) { return std::fabs(Circle(p, {0, 0}, 0.9f)) - 0.04f; }, vec4(1, 1, 1, 0.75f));
             for (int k = 0; k < 4; ++k) {
                 // Quarter turns: `d` points outwards, `n` is at right angles to it. For k = 1 the
                 // corners are (0, 0.8), (-0.1, 0.66) and (0.1, 0.66), an arrowhead pointing up.
                 float a = 1.5707963f * static_cast<float>(k);
                 vec2 d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
                 c.Fill(
                     [=](vec2 p) {
                         return Polygon(p, {d * 0.8f, d * 0.66f + n * 0.1f, d * 0.66f - n * 0.1f});
                     },
                     vec4(1, 1, 1, 0.7f));
             }
         }},
        {"joystick_knob", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.96f); }, vec4(0.05f, 0.1f, 0.15f, 0.4f));
             c.Fill(
                 [](vec2 p) {
                     return Circle(p, {0, 0}, 0.88f);
                 },
                 [](vec2 p) {
                     // Shades away from a light spot at the upper left. The knob's far edge is
                     // about 0.88 + 0.46 = 1.34 from it, beyond 1.3, so the clamp stops mix from
                     // running past the second colour.
                     float t = std::clamp(glm::length(p - vec2(-0.3f, 0.35f)) / 1.3f, 0.0f, 1.0f);
                     return glm::mix(vec4(1, 1, 1, 0.95f), vec4(0.72f, 0.8f, 0.88f, 0.95f), t);
                 });
         }},
        {"eat", 128, 128,
         [o](const Cell& c) {
             Sdf fish = Fish(o, 1.1f);
             // Cutting the bite before Icon lets the rim follow the bitten outline. The bite is
             // not scaled with the fish, whose nose is at 0.64 * 1.1 = 0.70, so a new fish scale
             // needs new numbers here.
             c.Icon(Subtract(fish, [](vec2 p) { return Circle(p, {0.72f, 0.18f}, 0.22f); }), kOrange);
         }},
        {"drink", 128, 128,
         [](const Cell& c) {
             c.Icon(Drop({0.0f, 0.18f}, 0.85f), kBlue);
             c.Icon([](vec2 p) { return Arc(p, {0.0f, -0.2f}, 0.8f, -2.3f, -0.84f, 0.06f); }, kWhite);
         }},
        {"companion", 128, 128, [o](const Cell& c) { c.Icon(Dolphin(o, 1.0f), kBlue); }},
        // The dolphin's own window: the player's dolphin in white, set apart from the blue of
        // the companions.
        {"dolphin", 128, 128, [o](const Cell& c) { c.Icon(Dolphin(o, 1.0f), kWhite); }},
        {"baby", 128, 128,
         [](const Cell& c) {
             c.Icon(Dolphin({-0.1f, -0.15f}, 0.78f), kBlue);
             c.Icon(Heart({0.52f, 0.5f}, 0.5f), kPink);
         }},
        {"attack", 128, 128,
         [](const Cell& c) {
             std::vector<Sdf> teeth;
             for (int k = 0; k < 4; ++k) {
                 float x = -0.6f + 0.4f * static_cast<float>(k);
                 teeth.push_back([=](vec2 p) {
                     return Polygon(p, {{x - 0.2f, 0.55f}, {x + 0.2f, 0.55f}, {x, 0.05f}});
                 });
                 // A lower tooth stands between two upper ones, so the last upper tooth adds none.
                 // Tips stop at 0.05 and -0.05, which keeps the rows apart.
                 if (k == 3) continue;
                 teeth.push_back([=](vec2 p) {
                     return Polygon(p, {{x, -0.55f}, {x + 0.2f, -0.05f}, {x + 0.4f, -0.55f}});
                 });
             }
             // Joining the teeth under one Icon keeps a tooth's rim from darkening its neighbour.
             c.Icon(Union(teeth), kWhite);
         }},
        {"jump", 128, 128,
         [](const Cell& c) {
             c.Icon(Union({[](vec2 p) {
                               return Arc(p, {0.0f, -0.55f}, 0.7f, 0.55f, 2.6f, 0.09f);
                           },
                           [](vec2 p) {
                               return Polygon(p, {{0.75f, 0.25f}, {0.92f, -0.25f}, {0.42f, -0.12f}});
                           },
                           [](vec2 p) {
                               return Segment(p, {-0.85f, -0.7f}, {0.85f, -0.7f}, 0.05f);
                           }}),
                    kWhite);
         }},
        {"dash", 128, 128,
         [](const Cell& c) {
             // The two arms share the end at x + 0.2, where their round caps close the corner. `x`
             // is captured by value because the shape outlives this call.
             auto chevron = [](float x) {
                 return Sdf([x](vec2 p) {
                     return std::min(Segment(p, {x - 0.25f, 0.5f}, {x + 0.2f, 0.0f}, 0.11f),
                                     Segment(p, {x + 0.2f, 0.0f}, {x - 0.25f, -0.5f}, 0.11f));
                 });
             };
             c.Icon(Union({chevron(-0.25f), chevron(0.35f)}), kYellow);
         }},
        {"health", 128, 128, [o](const Cell& c) { c.Icon(Heart(o, 1.2f), kRed); }},
        {"energy", 128, 128,
         [](const Cell& c) {
             c.Icon(
                 [](vec2 p) {
                     // Corners must follow the outline in order, since Polygon joins neighbours
                     // and the last to the first. Its inside test counts crossed edges, so a
                     // concave outline works.
                     return Polygon(p, {{0.15f, 0.9f},
                                        {-0.5f, -0.08f},
                                        {-0.05f, -0.08f},
                                        {-0.2f, -0.9f},
                                        {0.5f, 0.15f},
                                        {0.05f, 0.15f}});
                 },
                 kYellow);
         }},
        {"hunger", 128, 128,
         [](const Cell& c) {
             std::vector<Sdf> bones{
                 [](vec2 p) {
                     return Segment(p, {-0.55f, 0.0f}, {0.45f, 0.0f}, 0.06f);
                 },
                 [](vec2 p) {
                     return Polygon(p, {{0.4f, 0.3f}, {0.85f, 0.0f}, {0.4f, -0.3f}});
                 },
                 [](vec2 p) {
                     return Polygon(p, {{-0.5f, 0.0f}, {-0.85f, 0.3f}, {-0.75f, 0.0f}, {-0.85f, -0.3f}});
                 }};
             for (int k = 0; k < 4; ++k) {
                 float x = -0.32f + 0.2f * static_cast<float>(k);
                 bones.push_back([=](vec2 p) { return Segment(p, {x, 0.32f}, {x, -0.32f}, 0.045f); });
             }
             c.Icon(Union(bones), kOrange);
         }},
        {"water", 128, 128, [o](const Cell& c) { c.Icon(Drop(o, 1.05f), kBlue); }},
        {"crit_locked", 128, 128,
         [](const Cell& c) {
             c.Icon(Tooth({-0.18f, 0.15f}, 0.95f), kGrey);
             c.Icon(Padlock({0.48f, -0.45f}, 0.55f, false), kGrey);
         }},
        {"crit_unlocked", 128, 128,
         [](const Cell& c) {
             c.Icon(Tooth({-0.18f, 0.15f}, 0.95f), kGold);
             c.Icon(Padlock({0.48f, -0.45f}, 0.55f, true), kGreen);
         }},
        {"mission_play", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.92f); }, kGreen);
             c.Fill(
                 [](vec2 p) {
                     return Polygon(p, {{-0.3f, 0.48f}, {0.52f, 0.0f}, {-0.3f, -0.48f}});
                 },
                 kWhite);
         }},
        {"mission_lock", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.92f); }, vec4(0.4f, 0.44f, 0.5f, 1.0f));
             // The keyhole has no coverage, so the disc painted before it shows through.
             c.Fill(Padlock({0.0f, 0.05f}, 1.0f, false), kWhite);
         }},
        {"mission_check", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.92f); }, kGold);
             c.Fill(
                 [](vec2 p) {
                     return std::min(Segment(p, {-0.45f, 0.02f}, {-0.12f, -0.32f}, 0.1f),
                                     Segment(p, {-0.12f, -0.32f}, {0.5f, 0.38f}, 0.1f));
                 },
                 kWhite);
         }},
        {"arrow", 128, 128,
         [](const Cell& c) {
             c.Icon(Union({[](vec2 p) {
                               return RoundBox(p, {-0.25f, 0.0f}, {0.5f, 0.14f}, 0.06f);
                           },
                           [](vec2 p) {
                               return Polygon(p, {{0.15f, 0.55f}, {0.85f, 0.0f}, {0.15f, -0.55f}});
                           }}),
                    kWhite);
         }},
        // The height slider's knob: it rises and it dives.
        {"rise_dive", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.96f); }, vec4(0.05f, 0.1f, 0.15f, 0.5f));
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.88f); }, vec4(0.15f, 0.45f, 0.75f, 0.95f));
             c.Icon(Union({[](vec2 p) {
                               return Polygon(p, {{-0.42f, 0.12f}, {0.42f, 0.12f}, {0.0f, 0.66f}});
                           },
                           [](vec2 p) {
                               return Polygon(p, {{0.42f, -0.12f}, {-0.42f, -0.12f}, {0.0f, -0.66f}});
                           }}),
                    kWhite);
         }},
        {"button_round", 128, 128,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.96f); }, vec4(0.05f, 0.1f, 0.15f, 0.45f));
             c.Fill(
                 [](vec2 p) {
                     // Raising the face by 0.02 makes the rim narrower at the top, 0.96 - 0.90 =
                     // 0.06, and wider at the bottom, 0.10.
                     return Circle(p, {0, 0.02f}, 0.88f);
                 },
                 [](vec2 p) {
                     return glm::mix(vec4(1, 1, 1, 1), vec4(0.82f, 0.86f, 0.9f, 1), 0.5f - 0.5f * p.y);
                 });
         }},
        {"button_rounded_rect", 256, 96,
         [](const Cell& c) {
             // Units follow the shorter side: the cell spans -2.67..2.67 by -1..1.
             c.Fill(
                 [](vec2 p) {
                     return RoundBox(p, {0, 0}, {2.6f, 0.94f}, 0.4f);
                 },
                 vec4(0.05f, 0.1f, 0.15f, 0.45f));
             c.Fill(
                 [](vec2 p) {
                     // The corner radius is smaller than the frame's because the face is smaller;
                     // with equal radii the rim would thicken at the corners.
                     return RoundBox(p, {0, 0.02f}, {2.5f, 0.84f}, 0.34f);
                 },
                 [](vec2 p) {
                     return glm::mix(vec4(1, 1, 1, 1), vec4(0.82f, 0.86f, 0.9f, 1), 0.5f - 0.5f * p.y);
                 });
         }},
        // A creature's health bar: a dark frame, and a fill that the bar scales along x. The
        // cells span -8..8 by -1..1 and -6..6 by -1..1.
        {"health_bar_back", 128, 16,
         [](const Cell& c) {
             c.Fill([](vec2 p) { return RoundBox(p, {0, 0}, {7.9f, 0.9f}, 0.5f); }, vec4(0.05f, 0.08f, 0.1f, 0.7f));
         }},
        {"health_bar_fill", 120, 10,
         [](const Cell& c) {
             // A unit is 5 pixels here and half the width is 120 / 10 = 12 units, so the box stops
             // half a pixel short of the cell's edges.
             c.Fill([](vec2 p) { return RoundBox(p, {0, 0}, {11.9f, 0.9f}, 0.4f); },
                    [](vec2 p) { return glm::mix(vec4(0.95f, 0.2f, 0.15f, 1), vec4(1, 0.45f, 0.3f, 1), 0.5f + 0.5f * p.y); });
         }},
        {"pause", 128, 128,
         [](const Cell& c) {
             c.Icon(Union({[](vec2 p) {
                               return RoundBox(p, {-0.3f, 0.0f}, {0.16f, 0.62f}, 0.06f);
                           },
                           [](vec2 p) {
                               return RoundBox(p, {0.3f, 0.0f}, {0.16f, 0.62f}, 0.06f);
                           }}),
                    kWhite);
         }},
    };
}

// The look of a HUD button whose whole picture changes with what it offers: a disc of the
// button's colour under a rim, with the icon inset as the action buttons' icons are.
IconDef OnDisc(const IconDef& icon, vec4 disc) {
    // The closure keeps its own copy of `icon`, because the caller's vector may move its elements
    // as it grows.
    return {icon.name + "_button", icon.w, icon.h, [icon, disc](const Cell& c) {
                c.Fill([](vec2 p) { return Circle(p, {0, 0}, 0.96f); }, vec4(0.05f, 0.1f, 0.15f, 0.45f));
                c.Fill([](vec2 p) { return Circle(p, {0, 0.02f}, 0.88f); }, disc);
                // Multiplying before dividing matters in integers: 128 * 14 / 110 = 16, while 14 /
                // 110 alone is 0. The width sets the inset on both axes, which suits square icons.
                const int inset = c.w * 14 / 110;
                // The smaller cell shares the canvas and moves the origin. Fill takes its scale
                // from the cell, so the icon shrinks as a whole, from 128 to 96 pixels.
                icon.draw(Cell{c.canvas, c.x + inset, c.y + inset, c.w - 2 * inset, c.h - 2 * inset});
            }};
}

// Every icon, then the looks on a disc of the eat button, the companion button and the dolphin's
// window button made from theirs.
std::vector<IconDef> Icons() {
    std::vector<IconDef> icons = BaseIcons();
    const vec4 eatDisc{0.2f, 0.6f, 0.3f, 0.92f}, companionDisc{0.6f, 0.4f, 0.8f, 0.92f},
        dolphinDisc{0.1f, 0.5f, 0.7f, 0.92f};
    // Names must match BaseIcons() exactly; one that matches nothing is passed over without an
    // error.
    const std::pair<const char*, vec4> looks[] = {{"eat", eatDisc},
                                                  {"drink", eatDisc},
                                                  {"companion", companionDisc},
                                                  {"baby", companionDisc},
                                                  {"dolphin", dolphinDisc}};
    // The pass uses an index and a count taken beforehand, because push_back may move the storage
    // and appended pictures must not extend the search. OnDisc has finished its result before
    // push_back runs, so its reference into the vector is still valid when read.
    for (const auto& [name, disc] : looks)
        for (size_t i = 0, n = icons.size(); i < n; ++i)
            if (icons[i].name == name) icons.push_back(OnDisc(icons[i], disc));
    return icons;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong call returns 2, distinct from the 1 that WriteAtlas returns on failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: bf_icongen OUTPUT_DIR\n");
        return 2;
    }
    return WriteAtlas(argv[1], "icons", Icons(), 1024, "bf_icongen");
}
