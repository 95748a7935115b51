// A press-and-hover animation of a UI node: reacts to the pointer entering, leaving, going down
// and coming up over its node, and leaves the motion itself to the derived class.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventSystem.h"

class SelectableAnimation : public engine::Component,
                            public engine::IPointerEnterHandler,
                            public engine::IPointerExitHandler,
                            public engine::IPointerDownHandler,
                            public engine::IPointerUpHandler {
public:
    engine::Ref<engine::Transform> tr; // the node that moves; its own node when not set
    // The clock the animation runs on: game time (Normal), real time (UnscaledTime); see
    // SelectableScale for AnimatePhysics.
    engine::AnimatorUpdateMode updateMode = engine::AnimatorUpdateMode::UnscaledTime;
    float shrinkScale = 0.9f;  // while pressed
    float magnifyScale = 1.1f; // while the pointer is over it
    float duration = 0.2f;     // seconds

    void OnPointerEnter(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    // Takes its own node into `tr` when none was wired.
    void Awake() override;

    virtual void PlayMoveIn() = 0;
    virtual void PlayMoveOut() = 0;
    virtual void PlayDown() = 0;
    virtual void PlayUp() = 0;
};
