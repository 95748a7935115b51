/*
 * Flies the icon to a target and can put it back. OnEnable records the home parent, place and
 * scale; Fly reparents the icon and starts two things side by side, a routine that moves it and a
 * tween sequence that scales it and runs the callback. ResetPos restores the recorded values and
 * the sibling index noted by Fly, so it belongs after a flight.
 */
#include "game/board/FlyStengthIcon.h"

#include "game/board/UIInput.h"
#include "game/foundation/SoundController.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

using Board::SetUIInput;

void FlyStengthIcon::OnEnable() {
    Instance = this;
    engine::Transform& tr = GetTransform();
    originParent = tr.Parent();
    originLocalPos = tr.LocalPosition();
    originLocalScale = tr.LocalScale();
}

void FlyStengthIcon::Fly(std::function<void()> callback, engine::Transform* target) {
    if (!target)
        return;
    engine::Transform& tr = GetTransform();
    // Read before SetParent, which takes the icon out of its old order.
    sibling = tr.SiblingIndex();
    tr.SetParent(target, true);
    SetUIInput(false);
    engine::Ref<engine::Transform> to(target);
    StartRoutine(MoveCo(to));
    engine::Ref<FlyStengthIcon> self(this);
    engine::Tweens::NewSequence()
        .Append(engine::Tweens::Scale(tr, {1.3f, 1.3f, 1}, FlyTime))
        .AppendInterval(0.3f)
        .AppendCallback([self, to, callback] {
            SetUIInput(true);
            if (callback)
                callback();
            if (self && to)
                self->GetTransform().SetLocalPosition(to->LocalPosition());
        })
        .SetTarget(&tr);
}

engine::Routine FlyStengthIcon::MoveCo(engine::Ref<engine::Transform> target) {
    engine::Transform& tr = GetTransform();
    engine::Vector3 from = tr.Position();
    float t = 0;
    while (target) {
        t += engine::Time::DeltaTime();
        if (t >= FlyTime) {
            tr.SetPosition(target->Position());
            SoundController::Instance()->PlaySound(SoundType::StrengthFlyEnd, false, 1);
            co_return;
        }
        // The target is read anew each frame, so the icon follows one that moves; at t = 0.3 it is
        // halfway. The loop ends quietly if the target goes.
        tr.SetPosition(engine::Vector3::Lerp(from, target->Position(), t / FlyTime));
        co_await engine::NextFrame();
    }
}

void FlyStengthIcon::ResetPos() {
    engine::Transform& tr = GetTransform();
    tr.SetParent(originParent.Get(), false);
    tr.SetLocalPosition(originLocalPos);
    tr.SetLocalScale(originLocalScale);
    tr.SetSiblingIndex(sibling);
}

TRAYFALL_COMPONENT(FlyStengthIcon) {}
