// The guide mask's look: a dimming overlay with a hole that shows one UI element. The hole is the
// union of a circle of radius "_Silder" around "_Center" and a rounded rectangle of half size
// "_EXTENX" x "_EXTENY" around the same centre (corner radius "_Corner"), all in the overlay's
// local units; its edge is soft over "_Softness" units and ringed by a glow of colour "_RimColor"
// and width "_RimWidth". The overlay's colour is "_Color" times the image's own.
//
// The same formula exists twice: as the GL renderer's fragment shader, and in C++ for headless
// runs and tests (the null renderer draws nothing, but the look can still be checked there).
#pragma once

#include "engine/core/Math.h"

namespace engine {

class Material;

namespace UIGuideMaskShader {

inline constexpr const char* Name = "UI/GuideMask";

struct Params {
    Vector2 center;
    Vector2 extent;    // half width, half height of the target
    float radius = 0;  // the circle
    float corner = 24; // corner radius of the target's rectangle
    float softness = 10;
    Color color{0, 0, 0, 0.72f};
    Color rimColor{1, 0.93f, 0.62f, 0.9f};
    float rimWidth = 14;
};

// The material's values; absent properties keep the defaults above.
Params FromMaterial(const Material& material);
// Signed distance to the hole's edge: negative inside the hole.
float HoleDistance(Vector2 local, const Params& params);
// The colour the fragment shader writes at `local` for an image pixel of colour `pixel`
// (straight alpha, blended over what lies below).
Color Shade(Vector2 local, const Params& params, Color pixel = Color::White());

// GLSL 3.30 fragment shader; inputs vUv, vColor, vLocal of the UI vertex shader, uniforms uTex,
// uTint, uCenter, uExtent, uRadius, uCorner, uSoftness, uRimColor, uRimWidth.
extern const char* const FragmentSource;

} // namespace UIGuideMaskShader
} // namespace engine
