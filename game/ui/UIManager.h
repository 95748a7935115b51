// The window manager: the registry of windows by name, their three layers (normal, popup, top),
// the lists of shown windows, the popup and touch masks as windows come and go, freezing or
// hiding the others when a window opens, and the UI's logical resolution.
//
// Windows placed under the scene's `windows` node are registered when the manager is created;
// others are loaded from the window bundle the first time they are named.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/foundation/Singletons.h"
#include "game/ui/UIBaseWindow.h"
#include "game/ui/UIDefine.h"
#include "game/ui/UIIBaseWindow.h"
#include "game/ui/WindowParameter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UIFrameWork {

class UIManager : public SingletonComponent<UIManager> {
public:
    std::map<std::string, UIIBaseWindow*> allWindows;
    std::map<UIIBaseWindow*, std::vector<UIIBaseWindow*>> frozenWindowDic;
    std::vector<UIIBaseWindow*> showWindows;
    std::vector<UIIBaseWindow*> normalWindows, popupWindows, topWindows;
    std::vector<UIIBaseWindow*> activeCanBackPopupWindows;
    std::vector<UIIBaseWindow*> showedPopupWindows;

    // Wired in the scene.
    engine::Ref<engine::Camera> uiCamera;
    engine::Ref<engine::EventSystem> eventSystem;
    engine::Ref<engine::Node> uiRoot;
    engine::Ref<engine::Node> windows;
    engine::Ref<engine::RectTransform> uiNormalTr, uiPopupTr, uiTopTr, uiNotchTr;
    engine::Ref<engine::CanvasScaler> canvasScaler;
    engine::Ref<engine::Canvas> canvasNormal, canvasPopup, canvasTop, canvasNotchMask, canvasTouchMask;

    Vector2Int Resolution{1080, 1920};
    engine::Vector2 PixelResolution;
    engine::Vector2 PixelRate;
    // The part of the screen the game is laid out in, normalised (x, y, width, height). A screen
    // wider than the reference shape (a tablet, a desktop window) keeps the reference shape in its
    // middle, the whole height; the scene's side art fills the rest. Other screens use all of it.
    engine::Rect Stage{0, 0, 1, 1};
    engine::AnimatorUpdateMode animatorUpdateMode = engine::AnimatorUpdateMode::UnscaledTime;

    std::string TypeName() const override { return "UIManager"; }

    engine::Camera* UICamera() const { return uiCamera.Get(); }
    engine::EventSystem* EventSystem() const { return eventSystem.Get(); }
    bool EnableBackKey() const { return enableBackKey_; }
    void SetEnableBackKey(bool enable) { enableBackKey_ = enable; }
    int ShowedPopupCount() const { return static_cast<int>(showedPopupWindows.size()); }

    void FindWindows();
    void InitWindow(UIBaseWindow* baseWindow);
    // The registered window, loading it from the window bundle when none is registered.
    UIBaseWindow* GetWindow(const std::string& windowName);
    template <class T> T* GetWindow(const std::string& windowName) { return dynamic_cast<T*>(GetWindow(windowName)); }
    bool IsShowWindow(const std::string& windowName) const;

    void ShowWindow(const std::string& windowName);
    void ShowWindow(const std::string& windowName, const WindowParameter& windowParameter);
    void ShowWindow(const std::string& windowName, WindowHideAction hideAction);
    void ShowWindow(const std::string& windowName, const std::string& showTrigger);
    void ShowWindow(const std::string& windowName, const char* showTrigger) {
        ShowWindow(windowName, std::string(showTrigger));
    }
    void ShowWindow(const std::string& windowName, const WindowParameter& windowParameter, WindowHideAction hideAction);
    void ShowWindow(const std::string& windowName, const WindowParameter& windowParameter,
                    const std::string& showTrigger);
    void ShowWindow(const std::string& windowName, WindowHideAction hideAction, const std::string& showTrigger);
    void ShowWindow(const std::string& windowName, const WindowParameter& windowParameter, WindowHideAction hideAction,
                    const std::string& showTrigger);
    // The full form; a null parameter is none.
    void ShowWindow(const std::string& windowName, std::shared_ptr<WindowParameter> windowParameter,
                    WindowHideAction hideAction, const std::string& showTrigger);

    void HideWindow(const std::string& windowName, const std::string& triggerName);
    void HideWindow(const std::string& windowName) { HideWindow(windowName, "hide"); }
    void HideAllPopupWindows();
    void HideAll();
    // The back action: the most recently opened popup that allows it goes back (Back()); with no
    // popup open at all, the topmost screen's BackWithoutPopup().
    void Back();
    // Whether the back key reaches the windows now: the input-event system is on, no text field
    // holds the keyboard, no window is animating out (the touch mask is down), no top-layer window
    // (a request under way, its error) stands over everything, and the app is not paused (an ad
    // covers the game).
    bool BackKeyReady() const;

    void FreezeOtherWindow(UIIBaseWindow* baseWindow, bool freazeAll);
    void UnfreezeOtherWindow(UIIBaseWindow* baseWindow);

    void OnOpenWindow(UIIBaseWindow* window);
    void OnWindowShowed(UIIBaseWindow* window);
    void OnCloseWindow(UIIBaseWindow* window);
    void OnWindowHid(UIIBaseWindow* window);
    void OnUnFreezeWindow(UIIBaseWindow* window);

    // Lowers the top edge of the three layers by -offsetMaxY and extends the notch strip down to it.
    void AdjustOffsetMax(float offsetMaxY);

    // Works out Resolution, PixelResolution and PixelRate for a screen of this size in pixels
    // (Start does it once for the real screen) and sets the scaler's match.
    void ComputeResolution(engine::Vector2 screenPixels);
    // Puts the scene's camera in the Stage.
    void ApplyStage();

    // Authoring operations (building the UI, not the game flow).
    void CheckCreateTempNode(const std::string& windowName);
    void CheckCreateNode();
    engine::Node* CreateWindow(const std::string& windowName);
    void AddLayoutRect(engine::Node& node);

    // A window whose node is going away leaves every list.
    void Forget(UIIBaseWindow* window);

    void Start() override;
    // The platform's back key (Escape on a desktop) runs the back action, once per press.
    void Update() override;

protected:
    void Init() override;

private:
    bool enableBackKey_ = true;
};

// The class name of a window (for the registry's messages).
std::string WindowClassName(const UIIBaseWindow* window);

} // namespace UIFrameWork
