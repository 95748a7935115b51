/*
 * Adds speed times the frame's delta time to one Euler component every frame, so the turn per
 * second does not depend on the frame rate.
 */
#include "game/ui/RotateAnimation.h"

#include "engine/core/Motion.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

TRAYFALL_COMPONENT(RotateAnimation) {
    type.Field("speed", &RotateAnimation::speed)
        .Field("direction", &RotateAnimation::direction)
        .Field("axis", &RotateAnimation::axis);
}

void RotateAnimation::Awake() {
    tr = &GetTransform();
}

void RotateAnimation::Update() {
    engine::Transform* t = tr.Get();
    if (!t || engine::Motion::Reduced()) // a looping motion for show stands still
        return;
    float step = speed * engine::Time::DeltaTime();
    // Clockwise is the negative angle: at speed 100 and a frame of 0.02 s the step is -2 degrees.
    if (direction == Direction::Clockwise)
        step = -step;
    engine::Vector3 delta{axis == Axis::X ? step : 0, axis == Axis::Y ? step : 0, axis == Axis::Z ? step : 0};
    t->Rotate(delta);
}
