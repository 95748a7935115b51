// Shown on the top layer while a server request the player waits for is under way; it has no
// behaviour of its own. It lives in the game's scene, under the window manager's windows node: the
// sign-in of the loading screen needs it before the window bundle opens.
#pragma once

#include "game/ui/UIBaseWindow.h"

class NetLoadingWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "NetLoadingWindow";

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
};
