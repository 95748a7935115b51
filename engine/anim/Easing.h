// Easing curves for keyframe segments: t in [0, 1] to progress (may overshoot for the Back family).
#pragma once

#include <string_view>

namespace engine {

enum class Ease {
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
float Evaluate(Ease ease, float t);
// "linear", "step", "smooth", "inQuad", "outBack", ...; false for an unknown name.
bool FromName(std::string_view name, Ease& out);
const char* Name(Ease ease);
} // namespace Easing

} // namespace engine
