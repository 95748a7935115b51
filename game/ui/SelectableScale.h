// The buttons' press-and-hover scale: up to `magnifyScale` while the pointer is over the node, down
// to `shrinkScale` while pressed, back to 1 on release and exit. Each event continues from the
// scale the previous one reached.
//
// Clocks: Normal runs on game time, UnscaledTime on real time, and AnimatePhysics on game time too
// (the clock the physics steps follow), so a press under the physics mode animates and ends like
// Normal and stands still while the game is paused.
//
// A node deactivated or disabled in the middle of an animation (a window closed by its own
// button) comes back at its resting scale 1 rather than frozen half-pressed.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/ui/SelectableAnimation.h"

class SelectableScale : public SelectableAnimation {
public:
    std::string TypeName() const override { return "SelectableScale"; }

    // Stops the running scale animation, if any, and scales from the current local scale to
    // `scale` in `duration` seconds of the update mode's clock (at once when `duration` <= 0).
    void ScaleTo(engine::Vector3 scale, float duration);
    engine::Routine ScaleToCo(engine::Vector3 scale, float duration);
    bool IsScaling() const { return scaling_; }

    void PlayMoveIn() override;
    void PlayMoveOut() override;
    void PlayDown() override;
    void PlayUp() override;
    void OnDisable() override;

private:
    float FrameTime() const;

    engine::RoutineHandle scaleRoutine_;
    bool scaling_ = false;
};
