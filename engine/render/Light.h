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

    Vector3 Direction() const;
};

struct RenderSettings {
    inline static Color ambientLight{0.42f, 0.42f, 0.48f, 1.0f};
    // The soft rim every lit surface gets, strongest where it turns away from the viewer.
    inline static Color rimColor{0.35f, 0.35f, 0.4f, 1.0f};
    inline static float rimPower = 3.0f;
    inline static Color defaultOutlineColor{1.0f, 0.92f, 0.25f, 1.0f};
};

} // namespace engine
