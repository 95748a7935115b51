/*
 * Moves an object towards a point in a routine that steps once per frame, then snaps it to the
 * target and calls the callback. Direction and distance are fixed when the routine starts.
 */
#include "game/paths/StraightMove.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace PathMaker {

using engine::Vector3;

void StraightMove::Move(std::function<void()> onMoveEnd_, Vector3 targetPos, float speed, float acceleration,
                        bool autoRotate_, bool loop_) {
    onMoveEnd = std::move(onMoveEnd_);
    autoRotate = autoRotate_;
    loop = loop_;
    StartRoutine(MoveCo(targetPos, speed, acceleration));
}

engine::Routine StraightMove::MoveCo(Vector3 targetPos, float speed, float acceleration) {
    engine::Transform& tr = GetTransform();
    Vector3 start = tr.Position();
    Vector3 offset(targetPos.x - start.x, targetPos.y - start.y, 0);
    Vector3 direction = offset.Normalized();
    if (direction.SqrMagnitude() > 0)
        tr.SetRight(direction);
    for (bool first = true;; first = false) {
        // The first pass only tests for arrival, so an object already at its target finishes
        // without waiting for a frame.
        if (!first) {
            float dt = engine::Time::DeltaTime();
            tr.Translate(direction * speed * dt);
            speed += acceleration * dt;
        }
        // Already over the target (no offset to cover) counts as arrived, rather than never.
        bool arrived = offset.SqrMagnitude() == 0 || (tr.Position() - start).SqrMagnitude() > offset.SqrMagnitude();
        // Arrival means having gone further from the start than the target lies, so the object
        // passes it slightly before being set back onto it.
        if (!loop && arrived) {
            tr.SetPosition(targetPos);
            End();
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void StraightMove::End() {
    if (onMoveEnd)
        onMoveEnd();
}

} // namespace PathMaker
