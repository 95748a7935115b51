/*
 * Works out the look of a dimming overlay with a soft hole and a glowing ring, once in C++ and
 * once as GLSL. Shade tints the image pixel, asks HoleDistance how far the point lies from the
 * hole's edge, and derives both the dimming and the ring from that one distance. The GLSL main()
 * takes the same steps from uniforms, so a change to the formula belongs in both.
 */
#include "engine/render/UIGuideMaskShader.h"

#include "engine/render/Material.h"

#include <algorithm>
#include <cmath>

namespace engine::UIGuideMaskShader {

Params FromMaterial(const Material& m) {
    Params p;
    Vector4 c = m.GetVector("_Center");
    p.center = {c.x, c.y};
    p.extent = {m.GetFloat("_EXTENX"), m.GetFloat("_EXTENY")};
    p.radius = m.GetFloat("_Silder");
    p.corner = m.GetFloat("_Corner", p.corner);
    p.softness = m.GetFloat("_Softness", p.softness);
    p.color = m.GetColor("_Color", p.color);
    p.rimColor = m.GetColor("_RimColor", p.rimColor);
    p.rimWidth = m.GetFloat("_RimWidth", p.rimWidth);
    return p;
}

namespace {
float SmoothStep(float edge0, float edge1, float x) {
    // Equal or reversed edges give a hard step and avoid dividing by zero.
    if (edge1 <= edge0)
        return x < edge0 ? 0.0f : 1.0f;
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
} // namespace

// Taking the smaller distance joins the two shapes. With extent (100, 50), corner 24 and a point
// 110 right of the centre, qx is 34 and qy is -26, so box is 34 - 24 = 10 units outside.
float HoleDistance(Vector2 local, const Params& p) {
    Vector2 d = local - p.center;
    float circle = d.Magnitude() - p.radius;
    float ex = std::max(p.extent.x, 0.0f), ey = std::max(p.extent.y, 0.0f);
    // The extents are clamped to 0 first, because std::clamp needs an upper bound not below the
    // lower one.
    float r = std::clamp(p.corner, 0.0f, std::min(ex, ey));
    float qx = std::abs(d.x) - ex + r, qy = std::abs(d.y) - ey + r;
    float outside = Vector2{std::max(qx, 0.0f), std::max(qy, 0.0f)}.Magnitude();
    float box = outside + std::min(std::max(qx, qy), 0.0f) - r;
    return std::min(circle, box);
}

Color Shade(Vector2 local, const Params& p, Color pixel) {
    float dist = HoleDistance(local, p);
    Color base{pixel.r * p.color.r, pixel.g * p.color.g, pixel.b * p.color.b, pixel.a * p.color.a};
    float dim = SmoothStep(0.0f, p.softness, dist);
    float half = std::max(p.rimWidth * 0.5f, 1e-4f);
    // The ring lies just outside the edge: at width 14 it peaks at distance 7 and fades to nothing
    // at 0 and 14.
    float band = std::clamp(1.0f - std::abs(dist - half) / half, 0.0f, 1.0f);
    float rim = p.rimWidth > 0 ? p.rimColor.a * pixel.a * SmoothStep(0.0f, 1.0f, band) : 0.0f;
    float baseA = base.a * dim;
    float a = rim + baseA * (1 - rim);
    if (a <= 1e-6f)
        return {base.r, base.g, base.b, 0};
    // Lays the ring over the dimmed base; dividing by the combined alpha gives straight, not
    // premultiplied, colour.
    auto mix = [&](float rimC, float baseC) { return (rimC * rim + baseC * baseA * (1 - rim)) / a; };
    return {mix(p.rimColor.r, base.r), mix(p.rimColor.g, base.g), mix(p.rimColor.b, base.b), a};
}

const char* const FragmentSource = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
uniform sampler2D uTex;
uniform vec4 uTint;
uniform vec2 uCenter;
uniform vec2 uExtent;
uniform float uRadius;
uniform float uCorner;
uniform float uSoftness;
uniform vec4 uRimColor;
uniform float uRimWidth;
out vec4 fragColor;

float HoleDistance(vec2 p) {
    vec2 d = p - uCenter;
    float circle = length(d) - uRadius;
    vec2 e = max(uExtent, vec2(0.0));
    float r = clamp(uCorner, 0.0, min(e.x, e.y));
    vec2 q = abs(d) - e + vec2(r);
    float box = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    return min(circle, box);
}

void main() {
    vec4 pixel = texture(uTex, vUv) * vColor;
    vec4 base = pixel * uTint;
    float dist = HoleDistance(vLocal);
    float dim = smoothstep(0.0, max(uSoftness, 1e-4), dist);
    float halfWidth = max(uRimWidth * 0.5, 1e-4);
    float band = clamp(1.0 - abs(dist - halfWidth) / halfWidth, 0.0, 1.0);
    float rim = uRimWidth > 0.0 ? uRimColor.a * pixel.a * smoothstep(0.0, 1.0, band) : 0.0;
    float baseA = base.a * dim;
    float a = rim + baseA * (1.0 - rim);
    vec3 rgb = a > 1e-6 ? (uRimColor.rgb * rim + base.rgb * baseA * (1.0 - rim)) / a : base.rgb;
    fragColor = vec4(rgb, a);
}
)";

} // namespace engine::UIGuideMaskShader
