// Flies its object along one quadratic Bezier curve in a given time after a delay, then removes
// itself.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <functional>

namespace engine {
class Transform;
}

class BezierMove : public engine::Component {
public:
    engine::Ref<engine::Transform> tr;
    float time = 0; // seconds since Move
    float progress = 0;
    float duration = 0;
    engine::Vector3 start, center, end;
    std::function<void()> onMoveEnd;
    float delayDuration = 0;

    void Awake() override;
    void Move(float duration, engine::Vector3 start, engine::Vector3 center, engine::Vector3 end,
              std::function<void()> onMoveEnd, float delayDuration = 0);
    void Update() override;

private:
    bool moving_ = false;
};
