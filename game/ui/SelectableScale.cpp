/*
 * Animates the node's scale towards a target chosen by each pointer event. The Play methods all go
 * through ScaleTo, which replaces the running routine with a new ScaleToCo, so one routine at a
 * time writes the scale. `scaling_` is true while that routine runs and tells OnDisable whether
 * there is an unfinished animation to reset.
 */
#include "game/ui/SelectableScale.h"

#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

TRAYFALL_COMPONENT(SelectableScale) {
    type.Base<SelectableAnimation>();
}

void SelectableScale::PlayMoveIn() {
    ScaleTo({magnifyScale, magnifyScale, 1}, duration);
}

void SelectableScale::PlayMoveOut() {
    ScaleTo({1, 1, 1}, duration);
}

void SelectableScale::PlayDown() {
    // Press and release take half the hover time: 0.1 s at the default duration of 0.2.
    ScaleTo({shrinkScale, shrinkScale, 1}, duration * 0.5f);
}

void SelectableScale::PlayUp() {
    ScaleTo({1, 1, 1}, duration * 0.5f);
}

void SelectableScale::ScaleTo(engine::Vector3 scale, float time) {
    if (scaleRoutine_)
        StopRoutine(scaleRoutine_);
    scaleRoutine_ = {};
    // A stopped routine never reaches its own last line, so the flag is cleared here.
    scaling_ = false;
    if (!tr)
        return;
    if (time <= 0) {
        tr->SetLocalScale(scale);
        return;
    }
    // Not on an active node (the routine could not run): the scale is simply set.
    if (!IsActiveAndEnabled()) {
        tr->SetLocalScale(scale);
        return;
    }
    scaleRoutine_ = StartRoutine(ScaleToCo(scale, time));
}

engine::Routine SelectableScale::ScaleToCo(engine::Vector3 scale, float time) {
    scaling_ = true;
    engine::Vector3 start = tr ? tr->LocalScale() : engine::Vector3{1, 1, 1};
    float elapsed = 0;
    while (elapsed < time) {
        co_await engine::EndOfFrame();
        elapsed += FrameTime();
        if (!tr)
            break;
        // Going from 1 to 1.1 in 0.2 s, an elapsed 0.05 s gives a quarter of the way, 1.025. The
        // clamp makes an overlong last frame land exactly on the target.
        tr->SetLocalScale(engine::Vector3::Lerp(start, scale, engine::Mathf::Clamp01(elapsed / time)));
    }
    scaling_ = false;
}

float SelectableScale::FrameTime() const {
    return updateMode == engine::AnimatorUpdateMode::UnscaledTime ? engine::Time::UnscaledDeltaTime()
                                                                  : engine::Time::DeltaTime();
}

void SelectableScale::OnDisable() {
    if (!scaling_)
        return;
    if (scaleRoutine_)
        StopRoutine(scaleRoutine_);
    scaleRoutine_ = {};
    scaling_ = false;
    if (tr)
        tr->SetLocalScale({1, 1, 1});
}
