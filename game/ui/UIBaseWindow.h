// The base of every window: a node of the UI with its show, hide, freeze and unfreeze animations
// played through triggers of the node's animator, and the bookkeeping the window manager relies on.
//
// A window class overrides the kind properties by returning constants, reads its parameter in its
// Show override or in RefreshDisplay, and closes itself with Hide() or HideWithAction(). Windows are
// opened only through UIManager::ShowWindow, never by activating their node.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Routine.h"
#include "game/foundation/Singletons.h"
#include "game/ui/UIIBaseWindow.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Button;
}

namespace UIFrameWork {

class UIBaseWindow : public OptimizedComponent, public UIIBaseWindow {
public:
    std::shared_ptr<WindowParameter> windowShowParameter;
    WindowHideAction windowHideAction;
    std::shared_ptr<WindowParameter> windowHideParameter;
    UIFrameWork::RotateConfig RotateConfig;

    // The node's name, which Init sets to the class name.
    std::string WindowName() const override;
    int32_t ExistCount() const override { return existCount_; }
    void SetExistCount(int32_t count) override { existCount_ = count; }
    void Freeze() override;
    void UnFreeze() override;
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Normal; }
    UIFrameWork::DisplayType DisplayType() const override { return UIFrameWork::DisplayType::Cover; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Impenetrable; }
    UIFrameWork::DisplayState DisplayState() const override { return displayState_; }
    void SetDisplayState(UIFrameWork::DisplayState state) override { displayState_ = state; }
    bool CanBackHide() const override { return true; }
    bool EnableShowTouchMask() const override { return false; }
    UIFrameWork::ExistType ExistType() const override { return UIFrameWork::ExistType::Single; }
    // Sets the animator's update mode, names the node after the class and deactivates it.
    virtual void Init(engine::AnimatorUpdateMode animatorUpdateMode);
    void Show(std::shared_ptr<WindowParameter> windowShowParameter, WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void ShowComplete() override;
    // The back action on this popup: it presses BackButton() as a tap would, when the window
    // names one (only while that button is shown and interactable, so the window's own guards
    // hold); otherwise it hides the window.
    void Back() override;
    // The button that is the window's way back (close, continue, home); none: a plain hide is.
    // A popup whose plain hide would strand the flow names its button.
    virtual engine::Button* BackButton() const { return nullptr; }
    // The back key pressed while this is the topmost screen and no popup stands over it: nothing,
    // unless the screen has a step back of its own (the in-game screen pauses).
    virtual void BackWithoutPopup() {}
    void Hide() override;
    void Hide(const std::string& hideTrigger, bool invokeHideAction) override;
    void HideComplete() override;
    // Called each time the window becomes visible.
    virtual void RefreshDisplay() {}
    void OnWindowShow(UIIBaseWindow*) override {}
    void OnWindowHide(UIIBaseWindow*) override {}
    void ReceiveOtherWindowHide(std::shared_ptr<WindowParameter>) override {}

    bool IsShow() const {
        return displayState_ == UIFrameWork::DisplayState::Show || displayState_ == UIFrameWork::DisplayState::Showing;
    }
    void HideWithAction() { Hide("hide", true); }
    void HideWithAction(const std::string& hideTrigger) { Hide(hideTrigger, true); }

    void PlayShowAnimation(const std::string& trigger);
    void PlayHideAnimation(const std::string& trigger);
    void PlayFreezeAnimation();
    void PlayUnFreezeAnimation();
    // Waits for the end of the frame, then for the length of the animator's current state (real
    // time when the animator runs on real time), then runs `callback`.
    engine::Routine DelayAnimation(std::function<void()> callback);
    // Tilts the node by the device acceleration (offered to windows; nothing calls it).
    void UpdateRoate();

    // The device acceleration UpdateRoate reads (the platform sets it; zero without a sensor).
    static inline engine::Vector2 deviceAcceleration{};

    void OnDestroy() override;

private:
    // Plays `trigger` and completes with `complete`; at once when there is nothing to play.
    void PlayAnimation(const std::string& trigger, bool activate, void (UIBaseWindow::*complete)());
    UIFrameWork::DisplayState displayState_ = UIFrameWork::DisplayState::Null;
    int32_t existCount_ = 0;
};

} // namespace UIFrameWork
