// The sea's creatures. Each is built at a reference size (its body along z, nose at +z, centred on
// the origin) and then scaled to the requested length; shapes are chosen to read clearly from a
// camera behind and above the player. Each takes its builder's detail from its parameters, for the
// coarser versions drawn far away.
#include <cmath>

#include "platform/render/mesh_builder.h"

namespace bf::render::detail {
namespace {

const glm::vec4 kEye{0.05f, 0.05f, 0.07f, 1};

// Eyes are a few hundredths of a body long: the coarser versions, seen only from afar, have none.
void Eyes(MeshBuilder& b, float x, float y, float z, float r) {
    if (b.Detail() > 0) return;
    b.Box({x, y, z}, glm::vec3{r}, kEye);
    b.Box({-x, y, z}, glm::vec3{r}, kEye);
}

// A fin and its mirror image across x = 0.
void FinPair(MeshBuilder& b, glm::vec3 a, glm::vec3 c, glm::vec3 d, float thickness, const glm::vec4& color) {
    b.Fin(a, c, d, thickness, color);
    glm::vec3 m{-1, 1, 1};
    b.Fin(a * m, c * m, d * m, thickness, color);
}

}  // namespace

// Keys: length (2), color (back), bellyColor.
MeshData GenerateDolphin(Params& p) {
    float length = p.Number("length", 2.0f, 0.01f, 1e3f);
    glm::vec4 back = p.Color("color", {0.34f, 0.45f, 0.56f, 1});
    glm::vec4 belly = p.Color("bellyColor", {0.86f, 0.89f, 0.92f, 1});
    MeshBuilder b(p.Detail());
    // (z, half-width, half-height, centre y) from the tail stock to the tip of the beak.
    b.Body({{-0.96f, 0.015f, 0.03f, 0.0f},
            {-0.82f, 0.045f, 0.08f, 0.0f},
            {-0.55f, 0.11f, 0.15f, 0.01f},
            {-0.20f, 0.20f, 0.23f, 0.02f},
            {0.10f, 0.23f, 0.25f, 0.02f},
            {0.40f, 0.20f, 0.21f, 0.03f},
            {0.60f, 0.14f, 0.15f, 0.04f},
            {0.72f, 0.08f, 0.085f, 0.0f},
            {0.78f, 0.05f, 0.04f, -0.04f},
            {0.96f, 0.03f, 0.025f, -0.05f},
            {1.00f, 0.0f, 0.0f, -0.05f}},
           8, TwoTone(back, belly));
    b.Fin({0, 0.22f, 0.12f}, {0, 0.20f, -0.22f}, {0, 0.50f, -0.32f}, 0.035f, back);  // dorsal fin
    FinPair(b, {-0.15f, -0.10f, 0.38f}, {-0.15f, -0.12f, 0.22f}, {-0.44f, -0.27f, 0.14f}, 0.03f, back);
    FinPair(b, {0, 0, -0.84f}, {-0.34f, 0, -1.06f}, {-0.03f, 0, -1.0f}, 0.03f, back);  // flukes
    Eyes(b, 0.125f, 0.06f, 0.56f, 0.022f);
    b.Scale(length / 2.0f);
    return b.Take();
}

// Keys: length (0.6), color, bellyColor.
MeshData GenerateFish(Params& p) {
    float length = p.Number("length", 0.6f, 0.01f, 1e3f);
    glm::vec4 back = p.Color("color", {0.96f, 0.55f, 0.14f, 1});
    glm::vec4 belly = p.Color("bellyColor", {1.0f, 0.90f, 0.62f, 1});
    MeshBuilder b(p.Detail());
    b.Body({{-0.30f, 0.015f, 0.03f, 0.0f},
            {-0.22f, 0.04f, 0.09f, 0.0f},
            {0.0f, 0.08f, 0.17f, 0.0f},
            {0.20f, 0.075f, 0.15f, 0.0f},
            {0.38f, 0.045f, 0.08f, -0.01f},
            {0.48f, 0.0f, 0.0f, -0.02f}},
           6, TwoTone(back, belly));
    b.Fin({0, 0, -0.27f}, {0, 0.19f, -0.52f}, {0, -0.19f, -0.52f}, 0.015f, back);    // tail
    b.Fin({0, 0.14f, 0.10f}, {0, 0.13f, -0.10f}, {0, 0.26f, -0.09f}, 0.012f, back);  // dorsal
    Eyes(b, 0.055f, 0.04f, 0.30f, 0.018f);
    b.Scale(length);
    return b.Take();
}

// Keys: length (3), color, bellyColor.
MeshData GenerateShark(Params& p) {
    float length = p.Number("length", 3.0f, 0.01f, 1e3f);
    glm::vec4 back = p.Color("color", {0.44f, 0.50f, 0.56f, 1});
    glm::vec4 belly = p.Color("bellyColor", {0.90f, 0.90f, 0.90f, 1});
    MeshBuilder b(p.Detail());
    b.Body({{-0.95f, 0.02f, 0.04f, 0.05f},
            {-0.70f, 0.07f, 0.10f, 0.03f},
            {-0.30f, 0.17f, 0.20f, 0.02f},
            {0.10f, 0.22f, 0.24f, 0.0f},
            {0.45f, 0.19f, 0.19f, -0.01f},
            {0.70f, 0.12f, 0.12f, -0.02f},
            {0.88f, 0.06f, 0.06f, -0.03f},
            {1.00f, 0.0f, 0.0f, -0.03f}},
           8, TwoTone(back, belly));
    b.Fin({0, 0.20f, 0.15f}, {0, 0.20f, -0.15f}, {0, 0.62f, -0.22f}, 0.04f, back);    // dorsal
    b.Fin({0, 0.10f, -0.55f}, {0, 0.08f, -0.68f}, {0, 0.20f, -0.71f}, 0.025f, back);  // second dorsal
    FinPair(b, {-0.18f, -0.10f, 0.35f}, {-0.18f, -0.12f, 0.10f}, {-0.62f, -0.32f, 0.0f}, 0.035f, back);
    b.Fin({0, 0.0f, -0.85f}, {0, 0.58f, -1.20f}, {0, 0.06f, -1.0f}, 0.03f, back);     // upper tail lobe
    b.Fin({0, 0.0f, -0.85f}, {0, -0.32f, -1.08f}, {0, -0.03f, -0.98f}, 0.03f, back);  // lower tail lobe
    Eyes(b, 0.10f, 0.04f, 0.70f, 0.025f);
    b.Scale(length / 2.0f);
    return b.Take();
}

// Keys: length (1.5), color, bellyColor. Long, thin and banded.
MeshData GenerateBarracuda(Params& p) {
    float length = p.Number("length", 1.5f, 0.01f, 1e3f);
    glm::vec4 back = p.Color("color", {0.70f, 0.75f, 0.80f, 1});
    glm::vec4 belly = p.Color("bellyColor", {0.93f, 0.94f, 0.95f, 1});
    MeshBuilder b(p.Detail());
    FaceColor base = TwoTone(back, belly);
    b.Body({{-0.90f, 0.01f, 0.02f, 0.0f},
            {-0.75f, 0.035f, 0.06f, 0.0f},
            {-0.30f, 0.07f, 0.11f, 0.0f},
            {0.20f, 0.075f, 0.11f, 0.0f},
            {0.60f, 0.06f, 0.08f, -0.005f},
            {0.85f, 0.035f, 0.04f, -0.01f},
            {1.00f, 0.0f, 0.0f, -0.01f}},
           6, [base, back](const glm::vec3& c, const glm::vec3& n) {
               bool band = n.y > 0.0f && std::sin(c.z * 22.0f) > 0.55f;
               return band ? back * glm::vec4{0.65f, 0.68f, 0.72f, 1} : base(c, n);
           });
    b.Fin({0, 0, -0.78f}, {0, 0.21f, -1.02f}, {0, 0.02f, -0.92f}, 0.02f, back);
    b.Fin({0, 0, -0.78f}, {0, -0.21f, -1.02f}, {0, -0.02f, -0.92f}, 0.02f, back);
    b.Fin({0, 0.10f, 0.05f}, {0, 0.09f, -0.10f}, {0, 0.20f, -0.08f}, 0.015f, back);
    b.Fin({0, 0.08f, -0.50f}, {0, 0.06f, -0.60f}, {0, 0.15f, -0.62f}, 0.015f, back);
    Eyes(b, 0.05f, 0.03f, 0.78f, 0.015f);
    b.Scale(length / 2.0f);
    return b.Take();
}

// Keys: size (bell diameter, 1), color. A translucent bell (colour alpha 0.75) with hanging
// tentacles; the bell's top is +y.
MeshData GenerateJellyfish(Params& p) {
    float size = p.Number("size", 1.0f, 0.01f, 1e3f);
    glm::vec4 color = p.Color("color", {0.92f, 0.55f, 0.86f, 0.75f});
    MeshBuilder b(p.Detail());
    b.Dome({0, 0, 0}, {0.5f, 0.42f, 0.5f}, 10, 4, color, color * glm::vec4{1.05f, 1.15f, 1.05f, 1});
    for (int i = 0; i < 8; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / 8.0f;
        glm::vec3 root{0.32f * std::cos(a), -0.01f, 0.32f * std::sin(a)};
        std::vector<glm::vec3> pts;
        std::vector<float> radii;
        for (int k = 0; k < 5; ++k) {
            float t = static_cast<float>(k) / 4.0f;
            float wave = 0.06f * std::sin(t * 6.0f + a);
            pts.push_back(root * (1.0f - 0.3f * t) + glm::vec3{wave * std::cos(a + 1.5f), -0.9f * t, wave});
            radii.push_back(0.025f * (1.0f - 0.7f * t));
        }
        b.Limb(pts, radii, 3, Solid(color));
    }
    b.Scale(size);
    return b.Take();
}

// Keys: length (1.2), shellColor, skinColor.
MeshData GenerateTurtle(Params& p) {
    float length = p.Number("length", 1.2f, 0.01f, 1e3f);
    glm::vec4 shell = p.Color("shellColor", {0.36f, 0.46f, 0.24f, 1});
    glm::vec4 skin = p.Color("skinColor", {0.56f, 0.62f, 0.40f, 1});
    MeshBuilder b(p.Detail());
    b.Dome({0, 0, 0}, {0.55f, 0.35f, 0.8f}, 10, 4, shell, {0.86f, 0.80f, 0.55f, 1});
    b.Body({{0.60f, 0.08f, 0.07f, 0.0f},
            {0.75f, 0.12f, 0.10f, 0.02f},
            {0.92f, 0.11f, 0.09f, 0.03f},
            {1.0f, 0.0f, 0.0f, 0.02f}},
           6, Solid(skin));
    FinPair(b, {-0.40f, 0.0f, 0.40f}, {-0.40f, 0.0f, 0.15f}, {-0.82f, -0.06f, 0.05f}, 0.04f, skin);
    FinPair(b, {-0.35f, 0.0f, -0.45f}, {-0.30f, 0.0f, -0.62f}, {-0.60f, -0.03f, -0.88f}, 0.035f, skin);
    Eyes(b, 0.09f, 0.07f, 0.86f, 0.02f);
    b.Scale(length / 2.0f);
    return b.Take();
}

// Keys: size (body width, 0.6), color. Six legs, two claws, eyes on stalks; it faces +z.
MeshData GenerateCrab(Params& p) {
    float size = p.Number("size", 0.6f, 0.01f, 1e3f);
    glm::vec4 color = p.Color("color", {0.86f, 0.30f, 0.14f, 1});
    MeshBuilder b(p.Detail());
    FaceColor shell = Solid(color);
    b.Ellipsoid({0, 0.30f, 0}, {0.5f, 0.18f, 0.38f}, 8, 4, color, true);
    for (int side = -1; side <= 1; side += 2) {
        float sx = static_cast<float>(side);
        for (int i = 0; i < 3; ++i) {
            float z = 0.16f - 0.16f * static_cast<float>(i);
            b.Limb({{sx * 0.40f, 0.28f, z}, {sx * 0.75f, 0.45f, z * 1.4f}, {sx * 0.98f, 0.02f, z * 1.7f}},
                   {0.05f, 0.04f, 0.012f}, 4, shell);
        }
        b.Limb({{sx * 0.30f, 0.30f, 0.28f}, {sx * 0.50f, 0.34f, 0.52f}}, {0.05f, 0.045f}, 4, shell);
        b.Ellipsoid({sx * 0.52f, 0.36f, 0.66f}, {0.12f, 0.08f, 0.17f}, 6, 3, color, true);
        b.Fin({sx * 0.50f, 0.36f, 0.78f}, {sx * 0.58f, 0.36f, 0.78f}, {sx * 0.55f, 0.36f, 0.95f}, 0.04f,
              color);
        b.Limb({{sx * 0.12f, 0.42f, 0.30f}, {sx * 0.14f, 0.56f, 0.34f}}, {0.02f, 0.018f}, 4, shell);
        if (b.Detail() == 0) b.Box({sx * 0.14f, 0.59f, 0.34f}, glm::vec3{0.035f}, kEye);
    }
    b.Scale(size);
    return b.Take();
}

}  // namespace bf::render::detail
