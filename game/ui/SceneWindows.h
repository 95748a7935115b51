// The three windows that live in the game's scene rather than in the window bundle: the loading
// screen opens the bundles, and the network windows serve the sign-in that runs meanwhile.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"

#include <functional>

// The first screen: a bar that fills in `loadingTime` seconds of real time while the asset bundles
// open and the player signs in; when all three are done it gives way to the main screen.
class LoadingWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> progress;
    float loadingTime = 5;
    float curTime = 0;
    bool loaded = false;
    bool logined = false;
    bool isLoadedAssetBundle = false;

    void Start() override;
    // The sign-in has succeeded.
    void LoginSuccess();
    void Completed();

private:
    engine::Routine LoadingCo();
    engine::Routine LoadingAssetBundleCo();
    void ShowProgress();
    bool completed_ = false;
};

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
