// The three windows that live in the game's scene rather than in the window bundle: the loading
// screen (game/screens/LoadingWindow.h) opens the bundles, and the network windows serve the
// sign-in that runs meanwhile.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "game/screens/LoadingWindow.h"
#include "game/ui/UIBaseWindow.h"

#include <functional>

// Shown on the top layer while a server request is under way.
class NetLoadingWindow : public UIFrameWork::UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
};

// Shown on the top layer when a server request failed; its button retries through OnConfirm.
class NetErrorWindow : public UIFrameWork::UIBaseWindow {
public:
    // Set by the server client to the failed request's error callback each time it opens this window.
    static inline std::function<void()> OnConfirm;
    engine::Ref<engine::Button> btnRetry;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Translucence; }
    void Start() override;
    void OnClickRetry();
};
