// The interface through which the window manager handles windows.
#pragma once

#include "game/ui/UIDefine.h"
#include "game/ui/WindowParameter.h"

#include <memory>
#include <string>

namespace UIFrameWork {

class UIIBaseWindow {
public:
    virtual ~UIIBaseWindow() = default;

    virtual std::string WindowName() const = 0;
    virtual UIFrameWork::WindowType WindowType() const = 0;
    virtual UIFrameWork::DisplayType DisplayType() const = 0;
    virtual UIFrameWork::LucencyType LucencyType() const = 0;
    virtual UIFrameWork::DisplayState DisplayState() const = 0;
    virtual void SetDisplayState(UIFrameWork::DisplayState state) = 0;
    // The back action may close it.
    virtual bool CanBackHide() const = 0;
    // Touches are blocked while it animates in.
    virtual bool EnableShowTouchMask() const = 0;
    virtual UIFrameWork::ExistType ExistType() const = 0;
    virtual int32_t ExistCount() const = 0;
    virtual void SetExistCount(int32_t count) = 0;
    virtual void Show(std::shared_ptr<WindowParameter> windowParameter, WindowHideAction hideAction,
                      const std::string& showTrigger) = 0;
    virtual void ShowComplete() = 0;
    virtual void Back() = 0;
    virtual void Hide() = 0;
    virtual void Hide(const std::string& hideTrigger, bool invokeHideAction) = 0;
    virtual void HideComplete() = 0;
    virtual void Freeze() = 0;
    virtual void UnFreeze() = 0;
    // Another window (or this one) has started to show.
    virtual void OnWindowShow(UIIBaseWindow* basewindow) = 0;
    // Another window has finished hiding or freezing.
    virtual void OnWindowHide(UIIBaseWindow* basewindow) = 0;
    virtual void ReceiveOtherWindowHide(std::shared_ptr<WindowParameter> windowParameter) = 0;
};

} // namespace UIFrameWork
