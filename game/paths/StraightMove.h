// Moves in a straight line (in x and y) towards a point, at a speed that may grow.
#pragma once

#include "engine/core/Component.h"
#include "game/foundation/Singletons.h"
#include "engine/core/Math.h"

#include <functional>

namespace PathMaker {

class StraightMove : public OptimizedComponent {
public:
    std::function<void()> onMoveEnd;
    bool autoRotate = false; // stored, not read: the object always turns along its way
    bool loop = false;       // true: the object never stops

    void Move(std::function<void()> onMoveEnd, engine::Vector3 targetPos, float speed, float acceleration,
              bool autoRotate, bool loop);
    void End();

private:
    engine::Routine MoveCo(engine::Vector3 targetPos, float speed, float acceleration);
};

} // namespace PathMaker
