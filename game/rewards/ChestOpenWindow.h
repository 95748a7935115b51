// A star or level chest opening: its rewards (one, two or three of Remind, Freeze and coins, in
// that order) shown in the layout for their number, paid once by the claim button or twice for a
// rewarded video. The opening animation shows the rewards and then offers the video.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/rewards/ChestInfo.h"
#include "game/rewards/RewardInfo.h"
#include "game/ui/UIBaseWindow.h"

#include <array>
#include <vector>

class ChestOpenWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Button> btnWatchVideo, btnClaim;
    engine::Ref<engine::Image> imgCap, imgBox, imgBorder;
    engine::AssetRef<engine::Sprite> spCapLevel, spBoxLevel, spBorderLevel, spCapStar, spBoxStar, spBorderStar;
    std::vector<engine::Ref<engine::Node>> gaRewards; // the layouts for one, two and three rewards
    std::vector<engine::Ref<engine::Image>> imgRewards1, imgRewards2, imgRewards3;
    std::vector<engine::Ref<engine::Text>> txtRewards1, txtRewards2, txtRewards3;
    std::vector<std::vector<engine::Ref<engine::Image>>> imgRewards; // filled by Init: 1, 2, 3
    std::vector<std::vector<engine::Ref<engine::Text>>> txtRewards;
    engine::AssetRef<engine::Sprite> spRemind, spFreeze, spCoin;
    ChestInfo chestInfo;
    std::vector<RewardInfo> rewardInfos; // in display order

    std::string TypeName() const override { return "ChestOpenWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Init(engine::AnimatorUpdateMode animatorUpdateMode) override;
    void Start() override;
    engine::Button* BackButton() const override { return btnClaim.Get(); }
    // Opened with a WindowParameter holding a ChestInfo.
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void Hide(const std::string& hideTrigger, bool invokeHideAction) override;
    using UIBaseWindow::Hide;

    void RefreshRewards();
    // Run by the opening animation's event once the rewards are visible.
    void OnRewardsShown();
    void OnClickWatchVideo();
    void OnWatchVideoCallback();
    void OnClickClaim();

private:
    void Pay(int times);
    // A star chest's price comes off the banked stars, and the next star chest is due.
    static void TakeStarChestPrice();
    void SetRewardItemsActive(bool active);
    bool paid_ = false;
};
