// The scene's directional light (it shines along its node's forward axis) and the global light
// settings the renderer reads.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class LightType { Directional };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::Soft;
    float shadowStrength = 0.55f; // 0: no darkening, 1: black
    // Where shadows are cast along, when not along the light (zero): a board seen from straight
    // above reads best with a key light from the side for its highlights and shadows cast almost
    // straight down, so that each sits close under its caster instead of beside it.
    Vector3 shadowDirection{};
    // The blur of a shadow's edge, in scene units (0: about one texel of the map, a hard edge).
    float shadowSoftness = 0.0f;

    Vector3 Direction() const;
    // The direction shadows are cast along, normalised.
    Vector3 ShadowDirection() const;
};

struct RenderSettings {
    // Ambient light from above (surfaces facing up) and from below (facing down); between them it
    // blends with the surface's slope, so the sides of an object seen from above read as sides.
    inline static Color ambientLight{0.52f, 0.53f, 0.6f, 1.0f};
    inline static Color groundLight{0.26f, 0.25f, 0.32f, 1.0f};
    // The soft rim (a fresnel term) every lit surface gets, strongest where it turns away from the
    // viewer.
    inline static Color rimColor{0.3f, 0.32f, 0.4f, 1.0f};
    inline static float rimPower = 2.5f;
    // The key light's highlight on a surface of "_Glossiness" 1 (0: none), its sharpness from
    // broad (gloss 0) to tight (gloss 1) as a Blinn-Phong exponent.
    inline static float specular = 0.55f;
    inline static float specularPowerMatte = 12.0f, specularPowerGlossy = 90.0f;
    inline static Color defaultOutlineColor{1.0f, 0.92f, 0.25f, 1.0f};
};

} // namespace engine
