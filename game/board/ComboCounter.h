// The combo count over the tray: triples removed within `window` seconds of each other count up,
// and from the second one on the count pops up ("×2", "×3", ...) for `duration` seconds. Numbers
// only, so it reads the same in every language. Its object starts hidden.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class Text;
class CanvasGroup;
} // namespace engine

class ComboCounter : public OptimizedComponent {
public:
    engine::Ref<engine::Text> txtCount;
    engine::Ref<engine::CanvasGroup> group; // fades the badge
    float window = 2.0f;
    float duration = 0.4f;
    int count = 0;

    // A triple was removed now (game time); returns the combo count it makes.
    int OnTriple();

private:
    double lastTime_ = -1e9;
    engine::Tween show_, fade_;
};
