/*
 * Turns one chest's counts into reward icons and labels, then pays those rewards into the player's
 * saved props. Show copies the chest from its parameter, and RefreshRewards builds rewardInfos
 * from it, the one list that both the display and Pay read, so the amounts shown are the amounts
 * paid before any doubling. The claim button and the video callback both end in Pay followed by
 * Hide, and paid_ lets just the first of them through. Init has to run before Show, because
 * RefreshRewards indexes the nested lists that Init builds.
 */
#include "game/rewards/ChestOpenWindow.h"
#include "game/tables/GameData.h"
#include "engine/io/Prefs.h"

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardedVideo.h"
#include "game/rewards/VideoReason.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

TRAYFALL_COMPONENT(ChestOpenWindow) {
    type.Field("btnWatchVideo", &ChestOpenWindow::btnWatchVideo)
        .Field("btnClaim", &ChestOpenWindow::btnClaim)
        .Field("imgCap", &ChestOpenWindow::imgCap)
        .Field("imgBox", &ChestOpenWindow::imgBox)
        .Field("imgBorder", &ChestOpenWindow::imgBorder)
        .Field("spCapLevel", &ChestOpenWindow::spCapLevel)
        .Field("spBoxLevel", &ChestOpenWindow::spBoxLevel)
        .Field("spBorderLevel", &ChestOpenWindow::spBorderLevel)
        .Field("spCapStar", &ChestOpenWindow::spCapStar)
        .Field("spBoxStar", &ChestOpenWindow::spBoxStar)
        .Field("spBorderStar", &ChestOpenWindow::spBorderStar)
        .Field("gaRewards", &ChestOpenWindow::gaRewards)
        .Field("imgRewards1", &ChestOpenWindow::imgRewards1)
        .Field("imgRewards2", &ChestOpenWindow::imgRewards2)
        .Field("imgRewards3", &ChestOpenWindow::imgRewards3)
        .Field("txtRewards1", &ChestOpenWindow::txtRewards1)
        .Field("txtRewards2", &ChestOpenWindow::txtRewards2)
        .Field("txtRewards3", &ChestOpenWindow::txtRewards3)
        .Field("spRemind", &ChestOpenWindow::spRemind)
        .Field("spFreeze", &ChestOpenWindow::spFreeze)
        .Field("spCoin", &ChestOpenWindow::spCoin);
}
TRAYFALL_ANIMATION_EVENT(ChestOpenWindow, OnRewardsShown);

// The pot waits for the player from this many coins on.
static constexpr int PotOpensFrom = 1000;

// Groups the separately bound lists by layout, so that index n - 1 gives the icons or labels for n
// rewards. The grouped lists are copies: a later change to imgRewards1 or its siblings does not
// reach them.
void ChestOpenWindow::Init(engine::AnimatorUpdateMode animatorUpdateMode) {
    UIBaseWindow::Init(animatorUpdateMode);
    imgRewards = {imgRewards1, imgRewards2, imgRewards3};
    txtRewards = {txtRewards1, txtRewards2, txtRewards3};
}

void ChestOpenWindow::Start() {
    ButtonExtension::AddListener(btnWatchVideo.Get(), [this] { OnClickWatchVideo(); });
    ButtonExtension::AddListener(btnClaim.Get(), [this] { OnClickClaim(); });
}

void ChestOpenWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter,
                           UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) {
    // Must come before OnRewardsShown, which switches the button back on; hiding it any later
    // could take the offer away again.
    if (engine::Button* b = btnWatchVideo.Get())
        b->GetNode().SetActive(false); // offered once the rewards are visible
    // The base call moves parameter away, so this second pointer keeps the content readable
    // afterwards.
    std::shared_ptr<UIFrameWork::WindowParameter> held = parameter;
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    // A null parameter gives a level chest with zero counts: no layout is shown and claiming it
    // grants nothing.
    chestInfo = held ? held->GetContent<ChestInfo>() : ChestInfo{};
    bool star = chestInfo.boxType == BoxType::Star;
    if (engine::Image* i = imgCap.Get())
        i->sprite = star ? spCapStar : spCapLevel;
    if (engine::Image* i = imgBox.Get())
        i->sprite = star ? spBoxStar : spBoxLevel;
    if (engine::Image* i = imgBorder.Get())
        i->sprite = star ? spBorderStar : spBorderLevel;
    // The same window can be shown again. A true left over from the last opening would make both
    // payment paths return at once, and the claim button would no longer close the window.
    paid_ = false;
    RefreshRewards();
    // Without an animation to run its event (none, or the window cannot play it) the rewards are
    // shown at once.
    auto* animator = GetNode().GetComponent<engine::Animator>();
    bool animates = animator && animator->IsActiveAndEnabled() && GetNode().ActiveInHierarchy() &&
                    animator->HasParameter(showTrigger, engine::AnimatorControllerParameterType::Trigger);
    // The items come first because the last Hide left them inactive. OnRewardsShown then does what
    // the animation's event would have done.
    if (!animates) {
        SetRewardItemsActive(true);
        OnRewardsShown();
    }
}

// Switches the direct children of every layout and leaves the layouts themselves alone, since
// RefreshRewards decides which of those is active.
void ChestOpenWindow::SetRewardItemsActive(bool active) {
    for (const auto& layout : gaRewards)
        if (engine::Node* n = layout.Get())
            for (size_t i = 0; i < n->ChildCount(); ++i)
                n->Child(i)->SetActive(active);
}

// Counts of zero or less are dropped and the rest move up. Counts of 2, 0 and 50 give n = 2,
// Remind and Coin, so gaRewards[1] is shown and txtRewards[1] reads "x2" and "x50".
void ChestOpenWindow::RefreshRewards() {
    rewardInfos.clear();
    if (chestInfo.remindCount > 0)
        rewardInfos.emplace_back(PropType::Remind, chestInfo.remindCount);
    if (chestInfo.freezeCount > 0)
        rewardInfos.emplace_back(PropType::Freeze, chestInfo.freezeCount);
    if (chestInfo.coinCount > 0)
        rewardInfos.emplace_back(PropType::Coin, chestInfo.coinCount);
    const size_t n = rewardInfos.size();
    for (size_t i = 0; i < gaRewards.size(); ++i)
        if (engine::Node* layout = gaRewards[i].Get())
            layout->SetActive(n == i + 1);
    // For n == 0 the index n - 1 would wrap round to a huge size_t. The return stands after the
    // loop above, so an empty chest still switches off the layout of the previous one.
    if (n == 0 || n > imgRewards.size())
        return;
    for (size_t k = 0; k < n; ++k) {
        const RewardInfo& reward = rewardInfos[k];
        // A layout bound with fewer labels or icons than rewards just shows less; Pay goes by
        // rewardInfos and still grants everything.
        if (k < txtRewards[n - 1].size())
            if (engine::Text* t = txtRewards[n - 1][k].Get())
                t->text = "x" + std::to_string(reward.count);
        if (k < imgRewards[n - 1].size())
            if (engine::Image* image = imgRewards[n - 1][k].Get())
                image->sprite = reward.type == PropType::Remind   ? spRemind
                                : reward.type == PropType::Freeze ? spFreeze
                                                                  : spCoin;
    }
}

void ChestOpenWindow::OnRewardsShown() {
    SoundController::Instance()->PlaySound(SoundType::OpenBox, false, 1);
    if (engine::Button* b = btnWatchVideo.Get())
        b->GetNode().SetActive(true);
}

// The factor applies to the reward counts alone: with times = 2, 50 coins become 100, while a star
// chest's price is taken once.
void ChestOpenWindow::Pay(int times) {
    paid_ = true;
    // The rewards and, for a star chest, its price and the step to the next chest are one commit: an
    // app that ends while the window is open has paid nothing and taken nothing, and the chest opens
    // again after the next won level.
    engine::PlayerPrefs::Transaction([&] {
        for (const RewardInfo& reward : rewardInfos)
            AddPlayerProp(reward.type, reward.count * times);
        if (chestInfo.boxType == BoxType::Star)
            TakeStarChestPrice();
    });
}

// Runs inside Pay's transaction. With 25 stars banked and a price of 20, 5 stars remain and the
// chest level rises by one.
void ChestOpenWindow::TakeStarChestPrice() {
    const auto& rows = GameData::StarBoxInfoDic();
    auto row = rows.find(PlayerData::CurStarChestLevel().Value());
    // With no table row for the current level, neither stars nor level change, though the rewards
    // in Pay are still granted.
    if (row == rows.end())
        return;
    // The surplus carries over into the next chest.
    PlayerData::CurStarCount().SetValue(PlayerData::CurStarCount().Value() - row->second.unlockStar);
    PlayerData::CurStarChestLevel().SetValue(PlayerData::CurStarChestLevel().Value() + 1);
}

void ChestOpenWindow::OnClickClaim() {
    if (paid_)
        return;
    Pay(1);
    Hide();
}

void ChestOpenWindow::OnClickWatchVideo() {
    AnalysisController::TraceEvent("click_2props_video", "");
    // With no video ready this shows a tip and pays nothing, so the window stays open and the
    // chest can still be claimed.
    RewardedVideo::Play(this, &ChestOpenWindow::OnWatchVideoCallback, VideoReason::videoDoubleStarReward);
}

void ChestOpenWindow::OnWatchVideoCallback() {
    // One opening pays once: a chest already claimed has nothing left to double.
    if (paid_)
        return;
    Pay(2);
    UITipsManager::Instance()->Show(TextKeys::RewardDoubled);
    Hide();
}

void ChestOpenWindow::Hide(const std::string& hideTrigger, bool invokeHideAction) {
    UIBaseWindow::Hide(hideTrigger, invokeHideAction);
    SetRewardItemsActive(false); // the opening animation shows them again next time
    // Read on each closing, whether or not the chest was paid. The limit equals
    // PotWindow::VideosFrom, so the pot appears once keys can be earned; change the two together.
    if (PlayerData::PotCoinCount.Value() >= PotOpensFrom)
        UIFrameWork::UIManager::Instance()->ShowWindow("PotWindow");
}
