/*
 * Presents one reward and pays it out after a rewarded video. Show stores the offer in rewardInfo
 * and draws it through ShowReward; a click on the watch button checks that a video can be had,
 * sets videoPending_ and starts it. The video's callback clears that flag and switches on the
 * stored type: props and coins go into PlayerData, while energy is left to a NetManager request.
 * The type and count are read again at payment, so rewardInfo must still hold the offer the video
 * was started for.
 */
#include "game/rewards/VideoShopWindow.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "game/foundation/Dbg.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/VideoReason.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UITipsManager.h"

void VideoShopWindow::Start() {
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    ButtonExtension::AddListener(btnWatchVideo.Get(), [this] { OnClickWatchVideo(); });
}

void VideoShopWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> windowParameter,
                           UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) {
    // The offer has to be read before windowParameter is moved into the base Show at the end.
    if (windowParameter)
        rewardInfo = windowParameter->GetContent<RewardInfo>();
    else
        Dbg::LogError("VideoShopWindow::Show(): opened without a RewardInfo; it offers the previous reward");
    // A new opening offers a new video: a reward still owed from an earlier one is not paid here.
    videoPending_ = false;
    ShowReward();
    UIBaseWindow::Show(std::move(windowParameter), std::move(hideAction), showTrigger);
}

void VideoShopWindow::ShowReward() {
    // Null counts as not energy, so it shows gaCoin and the new count with whatever icon was
    // there.
    bool strength = rewardInfo.type == PropType::Strength;
    if (engine::Node* n = gaStrength.Get())
        n->SetActive(strength);
    if (engine::Node* n = gaCoin.Get())
        n->SetActive(!strength);
    const engine::AssetRef<engine::Sprite>* icon = nullptr;
    switch (rewardInfo.type) {
    case PropType::Remind:
        icon = &spRemind;
        break;
    case PropType::Freeze:
        icon = &spFreeze;
        break;
    case PropType::Coin:
        icon = &spCoin;
        break;
    case PropType::Strength:
        icon = &spStrength;
        break;
    case PropType::Null:
        break; // keeps the previous icon
    }
    if (engine::Image* image = imgIcon.Get(); image && icon)
        image->sprite = *icon;
    if (engine::Text* t = txtCount.Get())
        t->text = "x" + std::to_string(rewardInfo.count);
}

void VideoShopWindow::OnClickClose() {
    HideWithAction();
}

void VideoShopWindow::OnClickWatchVideo() {
    // Traced before the checks below, so refused clicks are counted too; a coin offer sends no
    // event.
    switch (rewardInfo.type) {
    case PropType::Remind:
    case PropType::Freeze:
        AnalysisController::TraceEvent("click_prop_watch", "");
        break;
    case PropType::Strength:
        AnalysisController::TraceEvent("click_energy_watch", "");
        break;
    default:
        break;
    }
    // Only energy has a daily limit here; the other types go straight to the ad check.
    if (rewardInfo.type == PropType::Strength && UserInfo::DailyADStrength == 0) {
        UITipsManager::Instance()->Show(TextKeys::NoEnergyVideosLeft);
        return;
    }
    if (!AdController::IsRewardedAdReady()) {
        UITipsManager::Instance()->Show(TextKeys::NoRewardedVideo);
        return;
    }
    // Set before the call, so the callback finds it even if it runs before ShowRewardedAd returns.
    videoPending_ = true;
    engine::Ref<VideoShopWindow> self(this);
    AdController::ShowRewardedAd(
        [self] {
            if (self)
                self->OnWatchVideoCallback();
        },
        VideoReason::videoShop);
}

void VideoShopWindow::OnWatchVideoCallback() {
    // Only the video of this opening pays (a new opening forgets an earlier one).
    if (!videoPending_)
        return;
    // Cleared before paying, so a repeated callback for the same video stops at the check above
    // and adds nothing.
    videoPending_ = false;
    // Adds to what is owned at this moment: 3 owned and a count of 2 stores 5.
    auto add = [this](IntData& owned) { owned.SetValue(owned.Value() + rewardInfo.count); };
    switch (rewardInfo.type) {
    case PropType::Remind:
        add(PlayerData::RemindCount());
        break;
    case PropType::Freeze:
        add(PlayerData::FreezeCount());
        break;
    case PropType::Coin:
        add(PlayerData::CoinCount());
        break;
    // rewardInfo.count is not added for energy; it only feeds the label.
    case PropType::Strength:
        WatchStrengthVideoCallback();
        break;
    case PropType::Null:
        break;
    }
    // Closing the window leaves videoPending_ set, so the reward may arrive while it is hidden: it
    // is still paid, and only the hide is skipped.
    if (IsShow())
        HideWithAction();
}

void VideoShopWindow::WatchStrengthVideoCallback() {
    // The server decides the amount; the window does not wait for the answer.
    NetManager::Instance()->WatchVideoAddStrength(nullptr, [] { WatchStrengthVideoCallback(); });
}

// rewardInfo is not registered, since Show fills it from the window parameter.
TRAYFALL_COMPONENT(VideoShopWindow) {
    type.Field("btnClose", &VideoShopWindow::btnClose)
        .Field("btnWatchVideo", &VideoShopWindow::btnWatchVideo)
        .Field("imgIcon", &VideoShopWindow::imgIcon)
        .Field("txtCount", &VideoShopWindow::txtCount)
        .Field("spRemind", &VideoShopWindow::spRemind)
        .Field("spFreeze", &VideoShopWindow::spFreeze)
        .Field("spCoin", &VideoShopWindow::spCoin)
        .Field("spStrength", &VideoShopWindow::spStrength)
        .Field("gaCoin", &VideoShopWindow::gaCoin)
        .Field("gaStrength", &VideoShopWindow::gaStrength);
}
