// Easing curves: how a tween's progress (0..1 of its duration) maps to the share of the way done.
#pragma once

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased share for progress `t` in [0, 1]; 0 maps to 0 and 1 to 1 for every curve. Back and
// elastic curves overshoot on the way.
float Evaluate(Ease ease, float t);

// Name of a curve as written in content ("OutQuad"), and back; ParseEase is false for unknown names.
const char* EaseName(Ease ease);
bool ParseEase(const char* name, Ease& out);

} // namespace engine
