#include "engine/anim/Easing.h"

#include "engine/core/Math.h"

#include <cmath>
#include <iterator>

namespace engine {

namespace {
const char* const kNames[] = {"linear",   "step",       "smooth", "inQuad",  "outQuad",   "inOutQuad",  "inCubic",
                              "outCubic", "inOutCubic", "inBack", "outBack", "inOutBack", "outElastic", "outBounce"};

float Bounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
} // namespace

float Easing::Evaluate(KeyEase ease, float t) {
    t = Mathf::Clamp01(t);
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (ease) {
    case KeyEase::Linear:
        return t;
    case KeyEase::Step:
        return t < 1 ? 0.0f : 1.0f;
    case KeyEase::Smooth:
        return t * t * (3 - 2 * t);
    case KeyEase::InQuad:
        return t * t;
    case KeyEase::OutQuad:
        return 1 - (1 - t) * (1 - t);
    case KeyEase::InOutQuad:
        return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case KeyEase::InCubic:
        return t * t * t;
    case KeyEase::OutCubic:
        return 1 - std::pow(1 - t, 3.0f);
    case KeyEase::InOutCubic:
        return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case KeyEase::InBack:
        return c3 * t * t * t - c1 * t * t;
    case KeyEase::OutBack:
        return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case KeyEase::InOutBack:
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case KeyEase::OutElastic: {
        if (t <= 0 || t >= 1)
            return t;
        const float c4 = 2 * Mathf::PI / 3;
        return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    }
    case KeyEase::OutBounce:
        return Bounce(t);
    }
    return t;
}

bool Easing::FromName(std::string_view name, KeyEase& out) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i]) {
            out = static_cast<KeyEase>(i);
            return true;
        }
    return false;
}

const char* Easing::Name(KeyEase ease) {
    size_t i = static_cast<size_t>(ease);
    return i < std::size(kNames) ? kNames[i] : "linear";
}

} // namespace engine
