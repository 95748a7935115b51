// Shown on the top layer when a server request failed; its button runs the retry the failed
// request left in OnConfirm, then closes the window. It lives in the game's scene, under the window
// manager's windows node, like the loading window. A second failure while it is up keeps the one
// window and replaces the retry.
#pragma once

#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"

#include <functional>

namespace engine {
class Button;
}

class NetErrorWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "NetErrorWindow";
    // Set by the server client to the failed request's error callback each time it opens this
    // window; never cleared (each failure sets it again). None: the button only closes the window.
    static inline std::function<void()> OnConfirm;
    engine::Ref<engine::Button> btnRetry;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Translucence; }
    void Start() override;
    void OnClickRetry();
};
