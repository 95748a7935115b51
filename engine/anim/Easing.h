// Easing curves for keyframe segments: t in [0, 1] to progress (may overshoot for the Back family).
#pragma once

#include <string_view>

namespace engine {

// Keyframe easing (it has Step and Smooth, which tweens do not); tweens use engine::Ease.
enum class KeyEase {
    Linear,
    Step,
    Smooth,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    OutElastic,
    OutBounce
};

namespace Easing {
float Evaluate(KeyEase ease, float t);
// "linear", "step", "smooth", "inQuad", "outBack", ...; false for an unknown name.
bool FromName(std::string_view name, KeyEase& out);
const char* Name(KeyEase ease);
} // namespace Easing

} // namespace engine
