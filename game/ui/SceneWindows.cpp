/*
 * Runs the loading screen until three conditions hold: the progress time has run out, the asset
 * bundles are ready and the login has succeeded. Start launches one routine for the time and one
 * for the bundles, while LoginSuccess reports the third. They may finish in any order, so each
 * sets its own flag and then tests the other two; the last one calls Completed, which swaps this
 * window for the main one.
 */
#include "game/ui/SceneWindows.h"

#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/ui/UIManager.h"

#include <cmath>
#include <fmt/format.h>

// ---- LoadingWindow ---------------------------------------------------------------------------

void LoadingWindow::Start() {
    ShowProgress();
    StartRoutine(LoadingCo());
    StartRoutine(LoadingAssetBundleCo());
}

void LoadingWindow::ShowProgress() {
    float rate = loadingTime > 0 ? curTime / loadingTime : 1.0f;
    if (engine::Text* t = progress.Get())
        t->text = fmt::format("{}%", static_cast<int>(std::floor(curTime * 100 / loadingTime)));
    if (engine::Slider* s = slider.Get())
        s->SetValue(rate);
}

engine::Routine LoadingWindow::LoadingCo() {
    while (curTime < loadingTime) {
        co_await engine::EndOfFrame();
        curTime += engine::Time::UnscaledDeltaTime();
        if (curTime >= loadingTime) {
            // Clamped so that a long last frame still shows 100% and not more.
            curTime = loadingTime;
            loaded = true;
        }
        ShowProgress();
        // If the login or the bundles are still pending, the loop ends here and whichever of them
        // finishes later calls Completed.
        if (loaded && logined && isLoadedAssetBundle) {
            Completed();
            co_return;
        }
    }
}

engine::Routine LoadingWindow::LoadingAssetBundleCo() {
    co_await engine::EndOfFrame();
    AssetBundleManager::Instance()->Load();
    while (!AssetBundleManager::Instance()->IsInited())
        co_await engine::EndOfFrame();
    isLoadedAssetBundle = true;
    if (loaded && logined)
        Completed();
}

void LoadingWindow::LoginSuccess() {
    logined = true;
    if (loaded && isLoadedAssetBundle)
        Completed();
}

void LoadingWindow::Completed() {
    if (completed_)
        return; // whichever activity finishes last calls it, once
    // Later calls return above, so the main window is requested once.
    completed_ = true;
    Hide();
    UIFrameWork::UIManager::Instance()->ShowWindow("MainWindow");
}

TRAYFALL_COMPONENT(LoadingWindow) {
    type.Field("slider", &LoadingWindow::slider)
        .Field("progress", &LoadingWindow::progress)
        .Field("loadingTime", &LoadingWindow::loadingTime);
}
