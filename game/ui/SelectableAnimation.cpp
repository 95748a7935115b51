/*
 * Forwards the four pointer events to the Play methods that a derived class implements, and
 * registers the fields they share.
 */
#include "game/ui/SelectableAnimation.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

void SelectableAnimation::Awake() {
    // A wired target is kept. A derived class that overrides Awake must call this one, or an
    // unwired `tr` stays empty.
    if (!tr)
        tr = &GetTransform();
}

void SelectableAnimation::OnPointerEnter(engine::PointerEventData&) {
    PlayMoveIn();
}

void SelectableAnimation::OnPointerExit(engine::PointerEventData&) {
    PlayMoveOut();
}

void SelectableAnimation::OnPointerDown(engine::PointerEventData&) {
    PlayDown();
}

void SelectableAnimation::OnPointerUp(engine::PointerEventData&) {
    PlayUp();
}

TRAYFALL_COMPONENT(SelectableAnimation) {
    type.Field("tr", &SelectableAnimation::tr)
        .Field("updateMode", &SelectableAnimation::updateMode)
        .Field("shrinkScale", &SelectableAnimation::shrinkScale)
        .Field("magnifyScale", &SelectableAnimation::magnifyScale)
        .Field("duration", &SelectableAnimation::duration);
}
