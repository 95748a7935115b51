/*
 * Runs one prize-wheel spin from the button press to the payout. OnClickWatchVideo checks the
 * spins left and the pending reward before it plays the video; the finished video leads to
 * ClaimWheelReward, whose success callback starts RotateBegin. That copies the reward into
 * rewardInfo, and OnRotateEnded reads the copy to start FlyPrize. From there unpaidPrize_ and
 * prizeFlight_ carry the payout until PayPrize empties them: when the icons land, when the next
 * prize starts or when the window hides. Input goes off in RotateBegin and comes back in
 * OnRotateEnded, so the two must stay paired.
 */
#include "game/rewards/WheelWindow.h"

#include <utility>

#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/ui/EventSystem.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/net/NetManager.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardedVideo.h"
#include "game/rewards/VideoReason.h"
#include "game/rewards/WalletCurrency.h"
#include "game/rewards/Wheel.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

#include <utility>

TRAYFALL_COMPONENT(WheelWindow) {
    type.Field("btnWatchVideo", &WheelWindow::btnWatchVideo)
        .Field("btnClose", &WheelWindow::btnClose)
        .Field("wheel", &WheelWindow::wheel)
        .Field("txtLeftCount", &WheelWindow::txtLeftCount)
        .Field("explodeOutAndFlyEffect", &WheelWindow::explodeOutAndFlyEffect)
        .Field("trDiamond", &WheelWindow::trDiamond)
        .Field("trStrength", &WheelWindow::trStrength)
        .Field("txtCash", &WheelWindow::txtCash)
        .Field("txtStrength", &WheelWindow::txtStrength)
        .Field("gaMask", &WheelWindow::gaMask);
}

namespace {
// The values of rewardInfo.Type that OnRotateEnded pays out. They are not the icon groups, which
// are 0 for cash and 1 for energy.
constexpr int32_t CashType = 2;
constexpr int32_t EnergyType = 4;

void SetInputEnabled(bool enabled) {
    if (engine::EventSystem* events = UIFrameWork::UIManager::Instance()->EventSystem())
        events->SetEnabled(enabled);
}

// With 3 spins left this gives " 3/10"; the leading space parts it from the localized text it is
// appended to.
std::string SpinsLeftSuffix() {
    return " " + std::to_string(UserInfo::DailyADSpin) + "/" + std::to_string(WheelWindow::DailySpinsShown);
}
} // namespace

void WheelWindow::Start() {
    ButtonExtension::AddListener(btnWatchVideo.Get(), [this] { OnClickWatchVideo(); });
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
}

void WheelWindow::Update() {
    RefreshCounters();
}

// Runs every frame through Update, so a payment shows in the numbers whichever path made it, and
// PayPrize needs no refresh of its own.
void WheelWindow::RefreshCounters() {
    if (engine::Text* t = txtCash.Get())
        t->text = WalletCurrency::PlainText(LanguageData::CurLanguage(), UserInfo::Usd);
    if (engine::Text* t = txtStrength.Get())
        t->text = std::to_string(UserInfo::Strength);
}

void WheelWindow::RefreshDisplay() {
    if (LocalizationText* t = txtLeftCount.Get())
        t->SetSuffix(SpinsLeftSuffix());
    if (engine::Node* mask = gaMask.Get())
        mask->SetActive(UserInfo::DailyADSpin == 0);
    if (engine::Button* b = btnWatchVideo.Get()) {
        b->SetInteractable(UserInfo::DailyADSpin > 0);
        // With no spin left the mask stands in the button's place and says when to come back.
        b->GetNode().SetActive(UserInfo::DailyADSpin > 0);
    }
    RefreshCounters();
}

void WheelWindow::OnClickWatchVideo() {
    AnalysisController::TraceEvent("click_lottery_video", "");
    if (UserInfo::DailyADSpin <= 0) {
        UITipsManager::Instance()->Show(TextKeys::NoWheelSpinsLeft);
        return;
    }
    // Nothing to land on: no video is spent on a spin that cannot happen.
    if (!UserInfo::wheelRewardInfo) {
        AskWheelRewardAgain();
        return;
    }
    RewardedVideo::Play(this, &WheelWindow::OnWatchVideoCompleted, VideoReason::rotateWheel);
}

void WheelWindow::OnWatchVideoCompleted() {
    engine::Ref<WheelWindow> self(this);
    NetManager::Instance()->ClaimWheelReward(
        [self] {
            if (self)
                self->RotateBegin();
        },
        [self] {
            if (self)
                self->OnWatchVideoCompleted(); // the error window's button claims again, without a video
        });
}

void WheelWindow::AskWheelRewardAgain() {
    UITipsManager::Instance()->Show(TextKeys::NetworkTip);
    engine::Ref<WheelWindow> self(this);
    NetManager::Instance()->Login(
        [self] {
            // The login can answer after the player has closed the window, so the display is
            // refreshed only while it is still shown.
            if (self && self->IsShow())
                self->RefreshDisplay();
        },
        [self] {
            if (self)
                self->AskWheelRewardAgain();
        });
}

void WheelWindow::RotateBegin() {
    // Runs before the answer replaces the pending reward with the next one.
    if (!UserInfo::wheelRewardInfo) {
        AskWheelRewardAgain();
        return;
    }
    // Only the label follows at once; the button and the mask wait for RefreshDisplay in
    // OnRotateEnded. With one spin left the label reads 0/10 while the disc still turns, and the
    // mask appears once it has stopped.
    UserInfo::DailyADSpin -= 1;
    rewardInfo = UserInfo::wheelRewardInfo->Clone();
    SetInputEnabled(false);
    if (LocalizationText* t = txtLeftCount.Get())
        t->SetSuffix(SpinsLeftSuffix());
    int turns = engine::Random::Range(8, 11);
    engine::Ref<WheelWindow> self(this);
    if (Wheel* w = wheel.Get()) {
        w->Rotate(rewardInfo.Index, SectorCount, turns, [self] {
            if (self)
                self->OnRotateEnded();
        });
    } else {
        // Without a wheel the spin ends on the spot, so input comes back and the prize is still
        // paid.
        OnRotateEnded();
    }
}

void WheelWindow::OnRotateEnded() {
    SetInputEnabled(true);
    // Captured by value below: the payment may run after a later spin has overwritten rewardInfo.
    int32_t amount = rewardInfo.Amount;
    if (rewardInfo.Type == EnergyType) {
        FlyPrize(1, amount, trStrength.Get(), [amount] { UserInfo::Strength += amount; });
    } else if (rewardInfo.Type == CashType) {
        FlyPrize(0, amount, trDiamond.Get(), [amount] { UserInfo::Usd += amount; });
    }
    RefreshDisplay();
}

void WheelWindow::FlyPrize(int group, int count, engine::RectTransform* target, std::function<void()> paid) {
    // The prize is paid as the last icon lands; without icons to fly (no effect, no counter, no
    // group of that index) it is paid at once, so a spin never goes unpaid.
    PayPrize(); // a prize still under way from a spin before is paid first, never dropped
    // Stored before the icons start, so PayPrize finds the payment even if the landing is reported
    // during the launch.
    unpaidPrize_ = std::move(paid);
    engine::Ref<WheelWindow> self(this);
    auto landed = [self] {
        if (self)
            self->PayPrize();
    };
    ExplodeOutAndFlyEffect* effect = explodeOutAndFlyEffect.Get();
    prizeFlight_ =
        effect && target && count > 0
            ? effect->ExplodeOutAndFly(group, count, &effect->GetNode().GetTransform(), target, nullptr, landed)
            : nullptr;
    if (!prizeFlight_)
        PayPrize();
}

void WheelWindow::PayPrize() {
    prizeFlight_ = nullptr;
    // The exchange empties the slot before the payment runs, so a second call finds nothing and
    // the prize is paid once.
    if (std::function<void()> paid = std::exchange(unpaidPrize_, nullptr))
        paid();
}

void WheelWindow::Hide(const std::string& hideTrigger, bool invokeHideAction) {
    // The flight is fetched and destroyed before PayPrize, which clears the reference to it.
    if (ExplodeOutAndFlyGroup* flight = prizeFlight_.Get())
        engine::Destroy(&flight->GetNode());
    PayPrize();
    UIBaseWindow::Hide(hideTrigger, invokeHideAction);
}

void WheelWindow::OnClickClose() {
    Hide();
}
