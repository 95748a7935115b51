// The loading screen, one of the three windows that live in the game's scene rather than in the
// window bundle: it opens the bundles. The network windows that serve the sign-in meanwhile are
// game/screens/NetLoadingWindow.h and NetErrorWindow.h.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"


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
