/*
 * Turns keyframe easing names into curves and curves into progress values. Names and enumerators
 * are tied together by position alone, and evaluation clamps t before it picks a curve, so times
 * outside the segment give the end values.
 */
#include "engine/anim/Easing.h"

#include "engine/core/Math.h"
#include "engine/tween/Ease.h"

#include <iterator>

namespace engine {

namespace {
// Indexed by KeyEase, so the order must match the enum exactly: "inCubic" is entry 6 and so is
// KeyEase::InCubic.
const char* const kNames[] = {"linear",   "step",       "smooth", "inQuad",  "outQuad",   "inOutQuad",  "inCubic",
                              "outCubic", "inOutCubic", "inBack", "outBack", "inOutBack", "outElastic", "outBounce"};

} // namespace

float Easing::Evaluate(KeyEase ease, float t) {
    t = Mathf::Clamp01(t);
    // Step and Smooth are keyframe-only; every other curve is the tween library's.
    switch (ease) {
    // Holds the old key for the whole segment and jumps at its very end: t = 0.99 still gives 0.
    case KeyEase::Step: return t < 1 ? 0.0f : 1.0f;
    // Flat at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.156.
    case KeyEase::Smooth: return t * t * (3 - 2 * t);
    // The qualification is needed, because a plain Evaluate would find Easing::Evaluate first.
    case KeyEase::Linear: return engine::Evaluate(Ease::Linear, t);
    case KeyEase::InQuad: return engine::Evaluate(Ease::InQuad, t);
    case KeyEase::OutQuad: return engine::Evaluate(Ease::OutQuad, t);
    case KeyEase::InOutQuad: return engine::Evaluate(Ease::InOutQuad, t);
    case KeyEase::InCubic: return engine::Evaluate(Ease::InCubic, t);
    case KeyEase::OutCubic: return engine::Evaluate(Ease::OutCubic, t);
    case KeyEase::InOutCubic: return engine::Evaluate(Ease::InOutCubic, t);
    case KeyEase::InBack: return engine::Evaluate(Ease::InBack, t);
    case KeyEase::OutBack: return engine::Evaluate(Ease::OutBack, t);
    case KeyEase::InOutBack: return engine::Evaluate(Ease::InOutBack, t);
    case KeyEase::OutElastic: return engine::Evaluate(Ease::OutElastic, t);
    case KeyEase::OutBounce: return engine::Evaluate(Ease::OutBounce, t);
    }
    // Reached by a number cast to KeyEase that matches no enumerator; it behaves as linear.
    return t;
}

// Matching is case-sensitive, and out keeps its value when the name is unknown.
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
