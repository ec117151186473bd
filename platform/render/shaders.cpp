// GLSL kept inside what both GLSL 330 core and GLSL ES 3.00 accept: explicit attribute and output
// locations, float literals everywhere, no implicit conversions, texture() only.
#include "platform/render/gl_internal.h"

namespace bf::render::detail {

const char* const kMeshVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
// Per instance: copies of one mesh with one material share a draw.
layout(location = 4) in mat4 iModel;         // locations 4-7
layout(location = 8) in mat3 iNormalMatrix;  // locations 8-10
layout(location = 11) in vec4 iColor;
layout(location = 12) in vec4 iBend;         // phase (radians), amplitude, middle z, half length
layout(location = 13) in vec4 iUvRect;       // the part of the texture uv 0..1 spans

uniform mat4 uViewProj;
uniform float uTime;
uniform float uWaveHeight;
uniform vec3 uBendAxis;

out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;

void main() {
    vec3 p = aPos;
    if (iBend.y != 0.0 && iBend.w > 0.0) {
        float t = clamp((iBend.z - p.z) / iBend.w, 0.0, 1.0);
        p += uBendAxis * (iBend.y * t * t * sin(iBend.x - 1.6 * t));
    }
    vec4 world = iModel * vec4(p, 1.0);
    vec3 n = normalize(iNormalMatrix * aNormal);
#ifdef WATER
    {
        vec2 q = world.xz;
        float a1 = q.x * 0.12 + uTime * 1.3;
        float a2 = q.y * 0.09 + uTime * 1.1 + 1.7;
        float a3 = (q.x + q.y) * 0.21 + uTime * 2.1;
        world.y += uWaveHeight * (0.5 * sin(a1) + 0.35 * sin(a2) + 0.15 * sin(a3));
        float dx = uWaveHeight * (0.5 * 0.12 * cos(a1) + 0.15 * 0.21 * cos(a3));
        float dz = uWaveHeight * (0.35 * 0.09 * cos(a2) + 0.15 * 0.21 * cos(a3));
        // A mirrored surface (seen from below) keeps its normal on the side it faces.
        n = normalize(vec3(-dx, 1.0, -dz)) * (n.y < 0.0 ? -1.0 : 1.0);
    }
#endif
    vWorld = world.xyz;
    vNormal = n;
    vColor = aColor * iColor;
    vUv = mix(iUvRect.xy, iUvRect.zw, aUv);
    gl_Position = uViewProj * world;
}
)";

// Light comes first and fog last, so highlights fade with distance too; unlit surfaces skip the
// light but still get fog, and alpha is never fogged. uToLight is used as given, so it must have
// length 1 for the dot products to be cosines. Flipping n on back faces lets both sides be lit,
// and on water it makes n.y < 0 mean a view from below. With density 0.01, a point 100 units away
// keeps exp(-1), about 37%, of its own colour.
const char* const kMeshFragmentShader = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;

uniform sampler2D uTexture;
uniform float uUnlit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform float uFog;
uniform vec3 uFogColor;
uniform float uFogDensity;

layout(location = 0) out vec4 fragColor;

void main() {
#ifdef TEXTURED
    vec4 c = vColor * texture(uTexture, vUv);
#else
    vec4 c = vColor;
#endif
    vec3 rgb = c.rgb;
    if (uUnlit < 0.5) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float diffuse = max(dot(n, uToLight), 0.0);
        rgb = c.rgb * (uAmbient + uLightColor * diffuse);
#ifdef WATER
        vec3 v = normalize(uCameraPos - vWorld);
        if (n.y < 0.0) {
            // Seen from below (n faces the viewer): the sunlight comes through the surface, and
            // the sun shows as a bright patch where the view meets it.
            rgb = c.rgb * (uAmbient + uLightColor * (0.8 * max(-dot(n, uToLight), 0.0)));
            rgb += uLightColor * (0.6 * pow(max(dot(-v, uToLight), 0.0), 24.0));
        } else {
            vec3 h = normalize(v + uToLight);
            rgb += uLightColor * (0.45 * pow(max(dot(n, h), 0.0), 64.0));
        }
#endif
    }
    if (uFog > 0.5) {
        float visible = clamp(exp(-uFogDensity * length(vWorld - uCameraPos)), 0.0, 1.0);
        rgb = mix(uFogColor, rgb, visible);
    }
    fragColor = vec4(rgb, c.a);
}
)";

// Billboards, world text and the UI share one batched quad format.
const char* const kSpriteVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;   // method, amount, origin, clockwise

uniform mat4 uTransform;

out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vFill;

void main() {
    vWorld = aPos;
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    gl_Position = uTransform * vec4(aPos, 1.0);
}
)";

// Fill methods arrive as floats, so they are told apart at half steps: below 0.5 no fill, 1
// horizontal, 2 vertical, above that radial. Radial origins 0 to 3 start at the bottom, right, top
// and left. For a clockwise radial fill from the top, the middle of the right edge has a = 0 and
// start = -pi/2, so its position is 0.25 and it shows once the amount reaches a quarter. Nearly
// invisible texels are discarded, so they write nothing at all.
const char* const kSpriteFragmentShader = R"(
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vFill;

uniform sampler2D uTexture;
uniform vec3 uCameraPos;
uniform float uFog;
uniform vec3 uFogColor;
uniform float uFogDensity;

layout(location = 0) out vec4 fragColor;

const float TAU = 6.2831853;

// How far into the fill this point is, 0..1 (local: 0,0 top-left, 1,1 bottom-right).
float FillPosition(vec2 l, float method, float origin, float clockwise) {
    if (method < 1.5) return origin < 0.5 ? l.x : 1.0 - l.x;
    if (method < 2.5) return origin < 0.5 ? 1.0 - l.y : l.y;
    vec2 d = l - vec2(0.5);
    float a = atan(d.y, d.x);  // with y down this grows clockwise on screen
    float start = origin < 0.5 ? 1.5707963 : origin < 1.5 ? 0.0 : origin < 2.5 ? -1.5707963 : 3.1415927;
    float turn = clockwise > 0.5 ? a - start : start - a;
    return mod(turn + 2.0 * TAU, TAU) / TAU;
}

void main() {
    if (vFill.x > 0.5 && FillPosition(vLocal, vFill.x, vFill.z, vFill.w) > vFill.y) discard;
    vec4 c = vColor * texture(uTexture, vUv);
    if (c.a <= 0.002) discard;
    if (uFog > 0.5) {
        float visible = clamp(exp(-uFogDensity * length(vWorld - uCameraPos)), 0.0, 1.0);
        c.rgb = mix(uFogColor, c.rgb, visible);
    }
    fragColor = c;
}
)";

// One triangle covering the screen, without vertex data.
const char* const kPostVertexShader = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// uStrength is a shift in texture coordinates: 0.01 moves a lookup by at most one hundredth of the
// screen on each axis. The clamp keeps shifted lookups inside the scene, so the border repeats its
// edge pixels. uTint.a is the weight of the tint: 0 leaves the scene's colour and 1 replaces it,
// while the output alpha stays 1.
const char* const kPostFragmentShader = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform float uTime;
uniform vec4 uTint;
uniform float uStrength;
layout(location = 0) out vec4 fragColor;
void main() {
    vec2 wobble = vec2(sin(vUv.y * 23.0 + uTime * 2.1), cos(vUv.x * 19.0 + uTime * 1.7));
    vec2 uv = clamp(vUv + uStrength * wobble, vec2(0.0), vec2(1.0));
    vec3 c = texture(uScene, uv).rgb;
    fragColor = vec4(mix(c, uTint.rgb, uTint.a), 1.0);
}
)";

}  // namespace bf::render::detail
