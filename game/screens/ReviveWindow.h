// What the two revive screens share (the time-out and the full tray): one revive offered for 100
// coins or a rewarded video, or refused, which fails the level. The controller opens them while
// the level's revives last and counts each revive.
//
// A video revives only through the ad service's completion action, once per video asked for: a
// video closed early grants nothing, a second completion of the same video grants nothing more,
// and a completion that arrives after the video's own window has closed still grants the revive.
#pragma once

#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"

#include <cstdint>

namespace engine {
class Button;
class Node;
} // namespace engine

class ReviveWindow : public UIFrameWork::UIBaseWindow {
public:
    // The coins a revive costs.
    static constexpr int ReviveCoins = 100;

    engine::Ref<engine::Button> btnWatchVideo, btnCostCoin, btnClose;
    engine::Ref<engine::Node> gaButton; // holds the buttons

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter,
              UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) override;
    void ShowComplete() override;
    // Any window starting to show while this one is up (this one too) hides the buttons.
    void OnWindowShow(UIFrameWork::UIIBaseWindow* basewindow) override;

    void OnClickWatchVideo();
    void OnClickCostCoin();
    void OnClickClose();

    // The rewarded video asked for and not yet granted, or 0.
    uint64_t PendingVideo() const { return pendingVideo_; }

protected:
    // The rewarded-video reason of this screen.
    virtual const char* AdReason() const = 0;
    // The controller's continue that belongs to this screen.
    virtual void Revive() = 0;

private:
    void OnVideoWatched(uint64_t video);
    void HideAndRevive();
    uint64_t pendingVideo_ = 0;
    uint64_t videosAsked_ = 0;
};
