// The tasks: the current level chest (pass a given level) and the current collection chest
// (collect a number of stars on the in-game star counter), each with its progress and rewards,
// claimable once its threshold is met. A claim moves on to the next chest of its table; when the
// table has no next row that part of the window stays hidden.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"

class LocalizationText;

class TaskWindow : public UIFrameWork::UIBaseWindow {
public:
    // One chest part of the window.
    struct ChestPart {
        engine::Ref<engine::Node> box;
        engine::Ref<LocalizationText> title;
        engine::Ref<engine::Text> progress;
        engine::Ref<engine::Slider> slider;
        engine::Ref<engine::Node> rewardCoin, rewardFreeze, rewardRemind;
        engine::Ref<engine::Text> txtCoin, txtFreeze, txtRemind;
        engine::Ref<engine::Button> claim;
    };

    engine::Ref<engine::Node> gaLevelBox;
    engine::Ref<LocalizationText> txtLevelTitle;
    engine::Ref<engine::Text> txtLevelProgress;
    engine::Ref<engine::Slider> sliderLevel;
    engine::Ref<engine::Node> gaLevelRewardCoin, gaLevelRewardFreeze, gaLevelRewardRemind;
    engine::Ref<engine::Text> txtLevelRewardCoin, txtLevelRewardFreeze, txtLevelRewardRemind;
    engine::Ref<engine::Button> btnClaimLevelReward;

    engine::Ref<engine::Node> gaCollectionBox;
    engine::Ref<LocalizationText> txtCollectionTitle;
    engine::Ref<engine::Text> txtCollectionProgress;
    engine::Ref<engine::Slider> sliderCollecttion;
    engine::Ref<engine::Node> gaCollectionRewardCoin, gaCollectionRewardFreeze, gaCollectionRewardRemind;
    engine::Ref<engine::Text> txtCollectionRewardCoin, txtCollectionRewardFreeze, txtCollectionRewardRemind;
    engine::Ref<engine::Button> btnClaimCollectionReward;

    engine::Ref<engine::Button> btnClose;

    std::string TypeName() const override { return "TaskWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter,
              UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) override;

    void RefreshLevelBoxDisplay();
    void RefreshCollectionBoxDisplay();
    void OnClickClaimLevel();
    void OnClickClaimCollection();
    void OnClickClose();

private:
    ChestPart LevelPart() const;
    ChestPart CollectionPart() const;
    // Shows one chest: its title value, progress "value/threshold", slider, rewards and claim; a claim
    // not ready yet reads "oneMore" or "manyMore" with the count it waits for.
    static void ShowPart(const ChestPart& part, int titleValue, int value, int threshold, bool claimable, int coins,
                         int freezes, int reminds, const char* oneMore, const char* manyMore);
    static void Pay(int coins, int freezes, int reminds);
};
