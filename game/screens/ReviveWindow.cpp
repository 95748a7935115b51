/*
 * Offers a lost level three ways on: a rewarded video, a payment in coins, or giving up. The
 * video's reward comes later through a callback, so each request gets a number and pendingVideo_
 * holds the one still awaited, 0 meaning none. Paying, closing or a new show resets it, which
 * makes a late reward harmless to the current state. Both ways of reviving end in HideAndRevive,
 * while closing reports the level as failed.
 */
#include "game/screens/ReviveWindow.h"

#include "game/flow/GameController.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/screens/ScreenKit.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

void ReviveWindow::Start() {
    ButtonExtension::AddListener(btnWatchVideo.Get(), [this] { OnClickWatchVideo(); });
    ButtonExtension::AddListener(btnCostCoin.Get(), [this] { OnClickCostCoin(); });
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
}

void ReviveWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter,
                        UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) {
    pendingVideo_ = 0; // a new loss: a video asked for before does not revive this one
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
}

void ReviveWindow::ShowComplete() {
    UIBaseWindow::ShowComplete();
    // The buttons hidden in OnWindowShow come back only after this delay, counted from the end of
    // the showing.
    StartRoutine(ScreenKit::ActivateAfter(gaButton, ScreenKit::ButtonsDelay));
}

void ReviveWindow::OnWindowShow(UIFrameWork::UIIBaseWindow* basewindow) {
    UIBaseWindow::OnWindowShow(basewindow);
    ScreenKit::SetActive(gaButton.Get(), false);
}

void ReviveWindow::OnClickWatchVideo() {
    AnalysisController::TraceEvent("click_revive_video", "");
    if (!AdController::IsRewardedAdReady()) {
        UITipsManager::Instance()->Show(TextKeys::NoRewardedVideo);
        return;
    }
    // If video 1 is still open when video 2 is asked for, pendingVideo_ becomes 2: the callback
    // carrying 1 is ignored and only 2 revives.
    uint64_t video = ++videosAsked_;
    pendingVideo_ = video;
    engine::Ref<ReviveWindow> self(this);
    AdController::ShowRewardedAd(
        [self, video] {
            if (self)
                self->OnVideoWatched(video);
        },
        AdReason());
}

void ReviveWindow::OnVideoWatched(uint64_t video) {
    if (video != pendingVideo_)
        return; // revived with coins or closed meanwhile, or a video of an earlier loss
    // Cleared before reviving, so a second callback for the same video does nothing.
    pendingVideo_ = 0;
    HideAndRevive();
}

void ReviveWindow::OnClickCostCoin() {
    AnalysisController::TraceEvent("click_revive_coins", "");
    IntData& coins = PlayerData::CoinCount();
    // A balance equal to the price is enough and leaves 0 coins.
    if (coins.Value() < ReviveCoins) {
        UITipsManager::Instance()->Show(TextKeys::NotEnoughCoins);
        return;
    }
    coins.SetValue(coins.Value() - ReviveCoins);
    pendingVideo_ = 0;
    HideAndRevive();
}

void ReviveWindow::OnClickClose() {
    // Cleared first, so that a reward arriving afterwards cannot revive a level already reported
    // as failed.
    pendingVideo_ = 0;
    Hide();
    GameController::Instance()->GameFailed();
}

void ReviveWindow::HideAndRevive() {
    // Through the manager: a window already closed stays closed.
    UIFrameWork::UIManager::Instance()->HideWindow(WindowName());
    // Called whether or not the window was still open.
    Revive();
}

TRAYFALL_COMPONENT(ReviveWindow) {
    type.Field("btnWatchVideo", &ReviveWindow::btnWatchVideo)
        .Field("btnCostCoin", &ReviveWindow::btnCostCoin)
        .Field("btnClose", &ReviveWindow::btnClose)
        .Field("gaButton", &ReviveWindow::gaButton);
}
