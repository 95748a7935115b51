// The video shop: a popup that offers props, coins or energy for one rewarded video. It is opened
// with a RewardInfo as its window parameter (and, by the in-game screens, with a hide action that it
// runs when it closes). Energy comes from the server, which decides the amount and the videos left
// today; the other rewards are granted on the device.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/rewards/RewardInfo.h"
#include "game/ui/UIBaseWindow.h"

class VideoShopWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Button> btnClose;
    engine::Ref<engine::Button> btnWatchVideo;
    engine::Ref<engine::Image> imgIcon;
    engine::Ref<engine::Text> txtCount; // "x" and the amount
    engine::AssetRef<engine::Sprite> spRemind, spFreeze, spCoin, spStrength;
    engine::Ref<engine::Node> gaCoin;     // shown for offers other than energy
    engine::Ref<engine::Node> gaStrength; // shown for energy offers
    RewardInfo rewardInfo;                // what the window offers, from the opening parameter

    std::string TypeName() const override { return "VideoShopWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    // Takes the RewardInfo of the parameter (a parameter of another type is a programming error).
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void OnClickClose();
    void OnClickWatchVideo();
    // The reward of the video: granted once per video watched, then the window closes.
    void OnWatchVideoCallback();
    // Asks the server for the video's energy; a failure's retry (the error window) asks again,
    // without another video.
    static void WatchStrengthVideoCallback();

    // A video was asked for and its reward has not been granted yet.
    bool VideoPending() const { return videoPending_; }

private:
    void ShowReward();
    bool videoPending_ = false;
};
