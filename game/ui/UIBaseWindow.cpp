/*
 * Takes a window through its display states. Show and Hide set a transitional state, report to
 * UIManager and play an animator trigger; ShowComplete or HideComplete then settles the state,
 * when the animation has run or at once if none can play. Freeze and UnFreeze go through the same
 * PlayAnimation, a freeze ending in HideComplete and an unfreeze in ShowComplete. Show and Hide
 * first stop the running routines, so a completion left over from the opposite transition cannot
 * settle the state later.
 */
#include "game/ui/UIBaseWindow.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Selectable.h"
#include "game/foundation/Dbg.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIMaskManager.h"

#include <algorithm>

namespace UIFrameWork {

const char* ToString(DisplayState state) {
    switch (state) {
    case DisplayState::Null:
        return "Null";
    case DisplayState::Showing:
        return "Showing";
    case DisplayState::Show:
        return "Show";
    case DisplayState::Hiding:
        return "Hiding";
    case DisplayState::Hide:
        return "Hide";
    case DisplayState::Freeze:
        return "Freeze";
    }
    return "?";
}

std::string UIBaseWindow::WindowName() const {
    return GetNode().Name();
}

// The rename matters to the manager, which reads WindowName right after this call and registers
// the window under it, whatever the prefab's node was called.
void UIBaseWindow::Init(engine::AnimatorUpdateMode animatorUpdateMode) {
    if (auto* animator = CachedComponent<engine::Animator>())
        animator->updateMode = animatorUpdateMode;
    GetNode().SetName(TypeName());
    GetNode().SetActive(false);
}

void UIBaseWindow::Show(std::shared_ptr<WindowParameter> parameter, WindowHideAction hideAction,
                        const std::string& showTrigger) {
    StopAllRoutines(); // cancels a pending completion
    windowShowParameter = std::move(parameter);
    windowHideAction = std::move(hideAction);
    // A Multi window counts its openings: a second Show raises the count to 2 and replaces the
    // parameter and hide action, but plays nothing and does not report to the manager again.
    if (ExistType() == UIFrameWork::ExistType::Multi) {
        SetExistCount(ExistCount() + 1);
        if (ExistCount() > 1)
            return;
    }
    // The stopped hide will never reach OnWindowHid, so the touch block that its OnCloseWindow
    // raised is taken back here.
    if (displayState_ == UIFrameWork::DisplayState::Hiding)
        UIMaskManager::Instance()->SubTouchCount();
    displayState_ = UIFrameWork::DisplayState::Showing;
    UIManager::Instance()->OnOpenWindow(this);
    GetNode().SetAsLastSibling();
    PlayShowAnimation(showTrigger);
}

void UIBaseWindow::ShowComplete() {
    displayState_ = UIFrameWork::DisplayState::Show;
    UIManager::Instance()->OnWindowShowed(this);
}

void UIBaseWindow::Back() {
    engine::Button* button = BackButton();
    if (!button) {
        Hide();
        return;
    }
    // A named button that is hidden or disabled swallows the back action; the plain hide is not a
    // fallback for it.
    if (button->IsActiveAndEnabled())
        button->Press();
}

void UIBaseWindow::Hide() {
    Hide("hide", false);
}

void UIBaseWindow::Hide(const std::string& hideTrigger, bool invokeHideAction) {
    StopAllRoutines();
    if (invokeHideAction && windowHideAction)
        windowHideAction(windowHideParameter);
    // Cleared whether or not it ran, so an action never outlives the showing it was given for.
    windowHideAction = nullptr;
    // The counterpart of the count in Show: after three openings the first two hides only lower it
    // to 2 and 1, and the third closes the window.
    if (ExistType() == UIFrameWork::ExistType::Multi) {
        SetExistCount(ExistCount() - 1);
        if (ExistCount() > 0)
            return;
    }
    // A show cut short gets no ShowComplete, so the touch block is lowered here instead of in
    // OnWindowShowed.
    if (displayState_ == UIFrameWork::DisplayState::Showing)
        UIMaskManager::Instance()->SubTouchCount();
    displayState_ = UIFrameWork::DisplayState::Hiding;
    UIManager::Instance()->OnCloseWindow(this);
    PlayHideAnimation(hideTrigger);
}

// Ends a freeze as well as a hide. A frozen window therefore rests in the state Hide with its node
// inactive, yet stays in the manager's showWindows, because Freeze does not call OnCloseWindow.
void UIBaseWindow::HideComplete() {
    displayState_ = UIFrameWork::DisplayState::Hide;
    GetNode().SetAsFirstSibling();
    GetNode().SetActive(false);
    UIManager::Instance()->OnWindowHid(this);
}

void UIBaseWindow::Freeze() {
    // A window that is already hiding, hidden or frozen is left as it is.
    if (displayState_ != UIFrameWork::DisplayState::Show && displayState_ != UIFrameWork::DisplayState::Showing)
        return;
    if (ExistType() == UIFrameWork::ExistType::Multi) {
        SetExistCount(ExistCount() - 1);
        if (ExistCount() > 0)
            return;
    }
    displayState_ = UIFrameWork::DisplayState::Freeze;
    PlayFreezeAnimation();
}

void UIBaseWindow::UnFreeze() {
    if (ExistType() == UIFrameWork::ExistType::Repeat) {
        SetExistCount(ExistCount() + 1);
        if (ExistCount() > 1)
            return;
    }
    UIManager::Instance()->OnUnFreezeWindow(this);
    displayState_ = UIFrameWork::DisplayState::Show;
    GetNode().SetAsLastSibling();
    PlayUnFreezeAnimation();
}

void UIBaseWindow::PlayShowAnimation(const std::string& trigger) {
    PlayAnimation(trigger, true, &UIBaseWindow::ShowComplete);
}
void UIBaseWindow::PlayHideAnimation(const std::string& trigger) {
    PlayAnimation(trigger, false, &UIBaseWindow::HideComplete);
}
void UIBaseWindow::PlayFreezeAnimation() {
    PlayAnimation("freeze", false, &UIBaseWindow::HideComplete);
}
void UIBaseWindow::PlayUnFreezeAnimation() {
    PlayAnimation("unfreeze", true, &UIBaseWindow::ShowComplete);
}

void UIBaseWindow::PlayAnimation(const std::string& trigger, bool activate, void (UIBaseWindow::*complete)()) {
    // Activation comes before the animator is tested: an inactive node would fail the
    // ActiveInHierarchy check below and the window would appear without its animation.
    if (activate) {
        GetNode().SetActive(true);
        RefreshDisplay();
    }
    auto* animator = CachedComponent<engine::Animator>();
    // A window that is not in the scene's active part cannot animate (nor run the wait): it
    // completes at once rather than never.
    bool canWait = GetNode().ActiveInHierarchy() && animator && animator->IsActiveAndEnabled();
    // A controller without a "freeze" trigger, for instance, sends a freeze straight to
    // HideComplete within this call.
    if (!animator || !animator->HasParameter(trigger, engine::AnimatorControllerParameterType::Trigger) || !canWait) {
        (this->*complete)();
        return;
    }
    animator->SetTrigger(trigger);
    // The callback holds a Ref instead of a bare pointer, so a window gone by the end of the wait
    // is skipped.
    engine::Ref<UIBaseWindow> self(this);
    StartRoutine(DelayAnimation([self, complete] {
        if (UIBaseWindow* w = self.Get())
            (w->*complete)();
    }));
}

engine::Routine UIBaseWindow::DelayAnimation(std::function<void()> callback) {
    co_await engine::EndOfFrame(); // the trigger has started its state by now
    auto* animator = CachedComponent<engine::Animator>();
    float length = animator ? animator->GetCurrentAnimatorStateInfo(0).length : 0.0f;
    if (length <= 0)
        Dbg::LogError(WindowName() + "animationTime Error");
    // The wait follows the animator's own clock; on game time, a window animating in real time
    // would not complete while the game is paused.
    if (animator && animator->updateMode == engine::AnimatorUpdateMode::UnscaledTime)
        co_await engine::WaitForSecondsRealtime(length);
    else
        co_await engine::WaitForSeconds(length);
    if (callback)
        callback();
}

void UIBaseWindow::UpdateRoate() {
    if (!RotateConfig.allowRotate)
        return;
    // The cap applies before the factor of 10: an acceleration of 0.5 at speed 1 tilts by 5
    // degrees.
    float x = std::min(deviceAcceleration.x * RotateConfig.rotateXSpeed, RotateConfig.maxRotationX);
    float y = std::min(deviceAcceleration.y * RotateConfig.rotateYSpeed, RotateConfig.maxRotationY);
    GetTransform().SetLocalEulerAngles({10 * x, 10 * y, 0});
}

void UIBaseWindow::OnDestroy() {
    // The manager holds bare pointers to its windows, so it must drop this one now; at shutdown it
    // may already be gone itself.
    if (UIManager::HasInstance())
        UIManager::Instance()->Forget(this);
}

} // namespace UIFrameWork
