/*
 * Move stores the curve and arms the flight; Update then counts frame time, waits out the delay,
 * places the object along the curve and finally runs the callback and destroys the component.
 */
#include "game/paths/BezierMove.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/paths/CurveUtils.h"

void BezierMove::Awake() {
    tr = &GetTransform();
}

void BezierMove::Move(float duration_, engine::Vector3 start_, engine::Vector3 center_, engine::Vector3 end_,
                      std::function<void()> onMoveEnd_, float delayDuration_) {
    duration = duration_;
    start = start_;
    center = center_;
    end = end_;
    onMoveEnd = std::move(onMoveEnd_);
    delayDuration = delayDuration_;
    time = 0;
    progress = 0;
    moving_ = true;
}

void BezierMove::Update() {
    if (!moving_ || !tr)
        return;
    time += engine::Time::DeltaTime();
    if (time <= delayDuration)
        return;
    // With a delay of 0.5 and a duration of 2, time 1.5 gives 0.5.
    progress = (time - delayDuration) / duration;
    if (progress < 1) {
        tr->SetPosition(CurveUtils::GetBezierPoint(start, center, end, progress));
        return;
    }
    // Lands exactly on the end, whatever the last frame overshot.
    tr->SetPosition(end);
    moving_ = false;
    if (onMoveEnd)
        onMoveEnd();
    engine::Destroy(this);
}
