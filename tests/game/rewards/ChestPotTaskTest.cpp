// The local reward loops: a chest paid once (twice for a video), the pot's keys and payout, the
// task chests claimable at their threshold only and once.
#include "engine/ui/Image.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/ChestOpenWindow.h"
#include "game/rewards/PotWindow.h"
#include "game/rewards/TaskWindow.h"
#include "game/tables/GameData.h"
#include "game/tables/TextKeys.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace {

// ---- chest opening ----

class ChestOpenWindowTest : public RewardsTest {
protected:
    // The counts after the box type are reminds, freezes and coins, in that order, as the payouts
    // checked below show. The window comes back two frames after it was shown, with its opening
    // animation still to run.
    ChestOpenWindow* OpenChest(ChestInfo chest) {
        auto* w = Open<ChestOpenWindow>("ChestOpenWindow", UIFrameWork::WindowParameter(chest));
        EXPECT_NE(w, nullptr);
        return w;
    }
};

TEST_F(ChestOpenWindowTest, TwoRewardsShowInTheTwoRewardLayoutFreezeFirstAndAreClaimedOnce) {
    // The stored counts are read at the moment a Props is made, so this one has to stand before
    // the claim. Made after it, the expected sums would include the reward.
    Props before;
    ChestOpenWindow* w = OpenChest(ChestInfo(BoxType::Star, 0, 2, 50));
    EXPECT_FALSE(w->btnWatchVideo->GetNode().ActiveSelf()) << "the video is offered once the rewards are shown";
    EXPECT_EQ(w->imgBox->sprite->Name(), "UI/chest_open_star_body");
    // The remind count is 0 and gets no entry, so of the three kinds two remain and the freezes
    // move up to slot 0.
    ASSERT_EQ(w->rewardInfos.size(), 2u);
    // The layout index is the number of rewards less one: two rewards show gaRewards[1], three
    // rewards show gaRewards[2] with its own images and texts.
    EXPECT_FALSE(w->gaRewards[0]->ActiveSelf());
    EXPECT_TRUE(w->gaRewards[1]->ActiveSelf());
    EXPECT_FALSE(w->gaRewards[2]->ActiveSelf());
    EXPECT_EQ(w->txtRewards2[0]->text, "x2");
    EXPECT_EQ(w->imgRewards2[0]->sprite->Name(), "UI/freeze");
    EXPECT_EQ(w->txtRewards2[1]->text, "x50");
    EXPECT_EQ(w->imgRewards2[1]->sprite->Name(), "UI/coin");

    rt.RunFor(1.5); // the opening animation, on real time
    EXPECT_TRUE(w->btnWatchVideo->GetNode().ActiveSelf());
    EXPECT_TRUE(w->imgRewards2[0]->GetNode().Parent()->ActiveInHierarchy()) << "the animation showed the rewards";

    // No frame runs between the two presses, so the second one meets the window in the state the
    // first left it in, before any closing animation has moved on.
    w->btnClaim->Press();
    w->btnClaim->Press(); // a second tap during the closing pays nothing more
    rt.RunFor(0.5);
    EXPECT_EQ(PlayerData::FreezeCount().Value(), before.freeze + 2);
    EXPECT_EQ(PlayerData::CoinCount().Value(), before.coins + 50);
    EXPECT_EQ(PlayerData::RemindCount().Value(), before.remind);
    EXPECT_FALSE(Shown("ChestOpenWindow"));
    EXPECT_FALSE(w->imgRewards2[0]->GetNode().Parent()->ActiveSelf()) << "hidden for the next opening's animation";
    EXPECT_FALSE(Shown("PotWindow")) << "an empty pot does not open";
}

TEST_F(ChestOpenWindowTest, AStarChestTakesItsPriceWhenItPaysAndStaysDueUntilThen) {
    const XlsxInfo::StarBoxInfo& first = GameData::StarBoxInfoDic().at(1);
    // Three stars above the price make the surplus visible: a claim that reset the count to 0
    // instead of subtracting the price would fail the check at the end.
    PlayerData::CurStarCount().SetValue(first.unlockStar + 3);
    PlayerData::CurStarChestLevel().SetValue(1);
    Props before;
    ChestOpenWindow* w = OpenChest(ChestInfo(BoxType::Star, 1, 0, 20));
    // The chest is fully open here but unclaimed. Price and chest level must still be untouched,
    // since a game ended at this point would otherwise have lost the stars without a reward.
    rt.RunFor(1.5);
    // The app ends here: nothing is paid, and nothing is taken.
    EXPECT_EQ(PlayerData::CurStarCount().Value(), first.unlockStar + 3);
    EXPECT_EQ(PlayerData::CurStarChestLevel().Value(), 1);
    w->btnClaim->Press();
    rt.RunFor(0.5);
    EXPECT_EQ(PlayerData::RemindCount().Value(), before.remind + 1);
    EXPECT_EQ(PlayerData::CoinCount().Value(), before.coins + 20);
    // The count was unlockStar + 3 and the claim subtracts unlockStar, which leaves 3 towards the
    // next chest. The chest level moves from 1 to 2 in the same claim.
    EXPECT_EQ(PlayerData::CurStarCount().Value(), 3) << "the surplus carries over";
    EXPECT_EQ(PlayerData::CurStarChestLevel().Value(), 2);
}

TEST_F(ChestOpenWindowTest, TheVideoPaysTwiceAndClosingWithAFullPotOpensThePot) {
    ASSERT_TRUE(AdReady());
    // 1000 is the smallest amount that counts as a full pot; with 999 the pot window offers no
    // video. Closing the chest has to find this amount to open the pot.
    PlayerData::PotCoinCount.SetValue(1000);
    Props before;
    ChestOpenWindow* w = OpenChest(ChestInfo(BoxType::Level, 1, 2, 50));
    EXPECT_EQ(w->imgCap->sprite->Name(), "UI/chest_open_level_lid");
    EXPECT_TRUE(w->gaRewards[2]->ActiveSelf());
    EXPECT_EQ(w->imgRewards3[0]->sprite->Name(), "UI/remind");
    rt.RunFor(1.5);
    w->btnWatchVideo->Press();
    ASSERT_TRUE(RunUntil([&] { return !Shown("ChestOpenWindow"); }));
    // Props{} reads the counts anew, so it is the state after the payout. Doubled, the chest of 1,
    // 2 and 50 gives 1 * 2 = 2 reminds, 2 * 2 = 4 freezes and 50 * 2 = 100 coins.
    EXPECT_EQ(Props{}, (Props{before.remind + 2, before.freeze + 4, before.coins + 100}));
    EXPECT_TRUE(TipShown(TextKeys::RewardDoubled));
    EXPECT_TRUE(Shown("PotWindow"));
    // The host may report the reward again: the video has paid.
    AdController::OnUserRewarded();
    // Calling the callback directly goes round the ad controller, so here the window itself has to
    // know that this opening was paid. The call before it tests the same rule from the host's
    // side.
    w->OnWatchVideoCallback(); // and the opening has paid
    EXPECT_EQ(Props{}, (Props{before.remind + 2, before.freeze + 4, before.coins + 100}));
}

// ---- the pot ----

class PotWindowTest : public RewardsTest {};

TEST_F(PotWindowTest, BelowAThousandCoinsNoKeyCanBeEarned) {
    // One coin short of the limit, so the test fails if the comparison is moved by one in that
    // direction.
    PlayerData::PotCoinCount.SetValue(999);
    auto* w = Open<PotWindow>("PotWindow");
    EXPECT_FALSE(w->btnWatchVideo->Interactable());
    EXPECT_EQ(w->btnWatchVideo->GetComponent<engine::Image>()->sprite->Name(), "UI/button_grey");
    EXPECT_EQ(w->txtCoinCount->text, "999");
    EXPECT_EQ(w->txtWatchCount->text, "0/3");
    EXPECT_EQ(w->txtWatchVideoCount->Suffix(), " 3 / 3");
}

TEST_F(PotWindowTest, TheThirdKeyEmptiesThePotIntoTheCoins) {
    ASSERT_TRUE(AdReady());
    PlayerData::PotCoinCount.SetValue(1200);
    // Two keys are already stored, so a single video brings the third and starts the payout. The
    // window must show them on opening: keys[1] is visible, keys[2] is not.
    PlayerData::WatchPotVideoCount.SetValue(2);
    // A copy taken before the video. The coins are compared with it twice, first unchanged while
    // the key is still moving and then raised by the pot.
    const int coins = PlayerData::CoinCount().Value();
    auto* w = Open<PotWindow>("PotWindow");
    EXPECT_TRUE(w->btnWatchVideo->Interactable());
    EXPECT_TRUE(w->keys[1]->ActiveSelf());
    EXPECT_FALSE(w->keys[2]->ActiveSelf());
    EXPECT_TRUE(w->boxClosed->ActiveSelf());
    w->btnWatchVideo->Press();
    // The payout sets the video count back to 0, so waiting for 3 alone could miss the moment. The
    // opened box is accepted as the other sign that the third key was earned.
    ASSERT_TRUE(RunUntil([&] { return PlayerData::WatchPotVideoCount.Value() == 3 || w->boxOpend->ActiveSelf(); }));
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins) << "paid when the key has landed";
    ASSERT_TRUE(RunUntil([&] { return !w->IsAddingKey(); }));
    // The whole pot is paid, 1200 and not just the 1000 it needs to open. Pot and key count then
    // start again from 0, which also takes the video button away.
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins + 1200);
    EXPECT_EQ(PlayerData::PotCoinCount.Value(), 0);
    EXPECT_EQ(PlayerData::WatchPotVideoCount.Value(), 0);
    EXPECT_TRUE(w->boxOpend->ActiveSelf());
    EXPECT_FALSE(w->boxClosed->ActiveSelf());
    EXPECT_FALSE(w->boxClosedMask->ActiveSelf());
    EXPECT_FALSE(w->btnWatchVideo->Interactable());
}

// ---- tasks ----

class TaskWindowTest : public RewardsTest {
protected:
    void SetUp() override {
        RewardsTest::SetUp();
        // The helpers below and the test bodies look chests up in the tables by id, so the tables
        // must be loaded before a body runs.
        GameData::Load();
    }
    TaskWindow* OpenTasks() { return Open<TaskWindow>("TaskWindow"); }
    static const XlsxInfo::LevelBoxInfo& LevelChest(int id) { return GameData::LevelBoxInfoDic().at(id); }
    static const XlsxInfo::CollectionBoxInfo& CollectionChest(int id) {
        return GameData::CollectionBoxInfoDic().at(id);
    }
};

TEST_F(TaskWindowTest, ALevelChestIsClaimableOnlyPastItsLevelAndOnlyOnce) {
    const auto& chest = LevelChest(1);
    // CurLevel is the level still to be played. Standing at unlockLevel means one level less is
    // passed: with an unlockLevel of 10 the progress reads "9/10" and the button "1 more level".
    PlayerData::CurLevel().SetValue(chest.unlockLevel); // not yet passed
    TaskWindow* w = OpenTasks();
    EXPECT_TRUE(w->gaLevelBox->ActiveSelf());
    EXPECT_EQ(w->txtLevelProgress->text,
              std::to_string(chest.unlockLevel - 1) + "/" + std::to_string(chest.unlockLevel));
    EXPECT_EQ(TextOf(&w->txtLevelTitle->GetNode()), "Pass level " + std::to_string(chest.unlockLevel));
    EXPECT_FALSE(w->btnClaimLevelReward->Interactable());
    EXPECT_EQ(TextOf(w->btnClaimLevelReward->GetNode().Find("Label/Label")), "1 more level")
        << "a chest not ready says what it waits for";
    Props before;
    w->btnClaimLevelReward->Press();
    // The press goes through the disabled button, this call straight to the handler. Both must
    // leave the props and the chest level alone, so the handler has to check the level itself.
    w->OnClickClaimLevel(); // even a click that slips past the button claims nothing
    EXPECT_EQ(Props{}, before);
    EXPECT_EQ(PlayerData::CurLevelChestLevel().Value(), 1);

    PlayerData::CurLevel().SetValue(chest.unlockLevel + 1);
    // The window is already open when the level changes, so the test asks for the redraw that
    // shows the chest as ready.
    w->RefreshLevelBoxDisplay();
    EXPECT_TRUE(w->btnClaimLevelReward->Interactable());
    EXPECT_EQ(TextOf(w->btnClaimLevelReward->GetNode().Find("Label/Label")), "Claim");
    EXPECT_EQ(w->gaLevelRewardFreeze->ActiveSelf(), chest.freezeCount != 0);
    EXPECT_EQ(w->gaLevelRewardCoin->ActiveSelf(), chest.coinCount != 0);
    w->btnClaimLevelReward->Press();
    EXPECT_TRUE(TipShown(TextKeys::RewardGiven));
    EXPECT_EQ(Props{}, (Props{before.remind + chest.remindCount, before.freeze + chest.freezeCount,
                              before.coins + chest.coinCount}));
    EXPECT_EQ(PlayerData::CurLevelChestLevel().Value(), 2);
    EXPECT_FALSE(w->btnClaimLevelReward->Interactable()) << "the next chest is further away";
    // The handler is called directly again. The chest level now points at chest 2, whose level is
    // not reached, so a second claim must neither pay nor move it to 3.
    w->OnClickClaimLevel();
    EXPECT_EQ(PlayerData::CurLevelChestLevel().Value(), 2) << "claimed once";
}

TEST_F(TaskWindowTest, ACollectionClaimCarriesTheSurplusOver) {
    const auto& chest = CollectionChest(1);
    // One star short gives the singular text; the later step with five short gives the plural.
    PlayerData::CollectionCount().SetValue(chest.collectionCount - 1);
    TaskWindow* w = OpenTasks();
    EXPECT_FALSE(w->btnClaimCollectionReward->Interactable());
    EXPECT_EQ(TextOf(w->btnClaimCollectionReward->GetNode().Find("Label/Label")), "1 more star");
    PlayerData::CollectionCount().SetValue(chest.collectionCount - 5);
    w->RefreshCollectionBoxDisplay();
    EXPECT_EQ(TextOf(w->btnClaimCollectionReward->GetNode().Find("Label/Label")), "5 more stars");
    PlayerData::CollectionCount().SetValue(chest.collectionCount + 3);
    w->RefreshCollectionBoxDisplay();
    ASSERT_TRUE(w->btnClaimCollectionReward->Interactable());
    EXPECT_EQ(w->sliderCollecttion->MaxValue(), chest.collectionCount);
    w->btnClaimCollectionReward->Press();
    // Only the threshold is subtracted: with a threshold of 20, 23 stars would leave 3. The
    // slider's maximum above is the threshold as well, not the player's count.
    EXPECT_EQ(PlayerData::CollectionCount().Value(), 3);
    EXPECT_EQ(PlayerData::CurCollectionChestLevel().Value(), 2);
}

TEST_F(TaskWindowTest, PastTheLastChestItsPartStaysHidden) {
    // Chest ids start at 1, so the table's size plus one is the first id without a chest. With 4
    // chests that would be 5.
    PlayerData::CurLevelChestLevel().SetValue(static_cast<int>(GameData::LevelBoxInfoDic().size()) + 1);
    PlayerData::CurCollectionChestLevel().SetValue(static_cast<int>(GameData::CollectionBoxInfoDic().size()) + 1);
    // A high level makes sure that the missing chest, and not an unreached level, is what hides
    // the part and stops the claim.
    PlayerData::CurLevel().SetValue(1000);
    TaskWindow* w = OpenTasks();
    EXPECT_FALSE(w->gaLevelBox->ActiveSelf());
    EXPECT_FALSE(w->gaCollectionBox->ActiveSelf());
    Props before;
    w->OnClickClaimLevel();
    w->OnClickClaimCollection();
    EXPECT_EQ(Props{}, before);
}

} // namespace
