// The lucky wheel: one spin per rewarded video, up to the day's spins the server allows. The server
// has already chosen what the next spin lands on (UserInfo::wheelRewardInfo); after the video the
// window claims that reward, spins the disc to its sector and pays its cash or energy when the
// prize icons reach their counter.
//
// Without a pending reward while spins are left (a claim's answer may leave none) the wheel does
// not spin: the window says the network let it down and asks the server again through a login,
// which brings the next pending reward.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/board/ExplodeOutAndFlyEffect.h"
#include "game/net/UserInfo.h"
#include "game/ui/UIBaseWindow.h"
#include "trayfall/WheelSectors.h"

class LocalizationText;
class Wheel;

class WheelWindow : public UIFrameWork::UIBaseWindow {
public:
    // The disc's sectors: the rows of the content's sector table.
    static constexpr int SectorCount = static_cast<int>(ContentTables::WheelSectors.size());
    static constexpr int DailySpinsShown = 10; // the "/10" of the spins-left label

    engine::Ref<engine::Button> btnWatchVideo, btnClose;
    engine::Ref<Wheel> wheel;
    engine::Ref<LocalizationText> txtLeftCount; // spins left today, in its suffix
    engine::Ref<ExplodeOutAndFlyEffect> explodeOutAndFlyEffect; // group 0: cash, group 1: energy
    engine::Ref<engine::RectTransform> trDiamond, trStrength; // the cash and energy counters
    engine::Ref<engine::Text> txtCash, txtStrength;           // their numbers, kept live
    engine::Ref<engine::Node> gaMask;                         // shown when no spin is left
    UserInfo::WheelRewardInfo rewardInfo;                     // the spin in progress

    std::string TypeName() const override { return "WheelWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void Update() override;
    void RefreshDisplay() override;
    // Closing while the prize icons still spawn or fly pays the prize at once (the icons go with the
    // window), so the counters never stay short of what the server booked.
    void Hide(const std::string& hideTrigger, bool invokeHideAction) override;
    using UIBaseWindow::Hide;

    void OnClickWatchVideo();
    void OnWatchVideoCompleted();
    void RotateBegin();
    void OnRotateEnded();
    void OnClickClose();
    // The mend for a missing pending reward: the network tip, then a login for a fresh one.
    void AskWheelRewardAgain();

private:
    void RefreshCounters();
    // Flies `count` icons of `group` to `target`, then runs `paid`.
    void FlyPrize(int group, int count, engine::RectTransform* target, std::function<void()> paid);
    // Runs the prize's payment if it has not run yet.
    void PayPrize();

    std::function<void()> unpaidPrize_;              // the last spin's, until paid
    engine::Ref<ExplodeOutAndFlyGroup> prizeFlight_; // its icons under way
};
