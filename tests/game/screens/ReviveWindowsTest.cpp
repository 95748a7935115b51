// The revive screens over real levels: the clock running out and a full tray, coins and rewarded
// videos (through a scripted host that sends the ad callbacks in any order), at most two revives.
#include "tests/game/screens/ScreensFixture.h"

#include "game/screens/BoxOutWindow.h"
#include "game/screens/FailedWindow.h"
#include "game/screens/TimeOutWindow.h"
#include "game/tables/TextKeys.h"
#include "game/ui/Tips.h"

#include "engine/ui/Text.h"

#include <algorithm>
#include <set>

namespace {

using UIFrameWork::DisplayState;

// Loses level 20 in both ways and walks through the revive screens, watching the controller's
// `revivedCount` and `State`. A test first causes a loss with RunTheClockOut or FillTheTray, then
// waits for the delayed buttons, and only then clicks one or lets the scripted host send ad
// callbacks. HostSends runs one frame after each callback, so the order of the sends is the order
// in which the game sees them.
class ReviveWindowsTest : public ScreensTest {
public:
    void SetUp() override {
        ScreensTest::SetUp();
        InstallHost();
        // The host must be installed first, since `host` is null until then. The test without a
        // ready video overrides this answer before it clicks.
        host->SetResult("isRewardedAdReady", true);
        InstallStandIn("MainWindow");
        StartLevel(20); // nine kinds: enough for a tray of seven without a triple
    }
    TimeOutWindow* TimeOut() { return ui->GetWindow<TimeOutWindow>(TimeOutWindow::Name); }
    BoxOutWindow* BoxOut() { return ui->GetWindow<BoxOutWindow>(BoxOutWindow::Name); }
    // The clock runs out.
    void RunTheClockOut() {
        // Clears a freeze left by an earlier step, such as the one kept through the second revive
        // in the first test, so that the short countdown alone decides the loss.
        Game()->freezeTime = 0;
        Game()->countDownTime = 0.2f;
        // At 60 frames per second 0.2 s is 12 frames and this runs about 18, which leaves room for
        // the loss to be handled.
        rt.RunFor(0.3);
    }
    // Seven items of seven kinds into the tray: no triple, the level is lost as a full tray.
    void FillTheTray() {
        std::set<int> kinds;
        // Kinds already in the tray count as used, so no tap adds a second copy of one.
        for (const Item* c : board->resultCells)
            kinds.insert(c->Id());
        // The limit on rounds ends the loop even if no new kind can be tapped; a round taps one
        // item at most, and the caller checks the tray's size.
        for (int round = 0; round < 60 && board->resultCells.size() < ItemManager::TraySize; ++round) {
            for (Item* item : board->items) {
                if (kinds.count(item->Id()) || !item->CanPlace())
                    continue;
                if (auto at = AutoPlayer::TapPoint(*item)) {
                    kinds.insert(item->Id());
                    rt.InjectPointerDown(*at);
                    rt.RunFrames(1);
                    rt.InjectPointerUp(*at);
                    rt.RunFrames(1);
                    // Leaves the range loop at once, because the tap's frames may have taken the
                    // item out of `board->items` and made its iterators invalid.
                    break;
                }
            }
            rt.RunFor(0.3);
        }
        rt.RunFor(1);
    }
    // Runs until the revive screen's buttons are up (0.5 s after its show has ended).
    void WaitForButtons(ReviveWindow* w) {
        ASSERT_TRUE(rt.RunUntil([&] { return w->gaButton->ActiveSelf(); }, 3));
    }
    int TipsWith(const std::string& key) {
        int n = 0;
        for (Tips* t : ui->uiRoot->GetComponentsInChildren<Tips>())
            if (t->localizationText && t->localizationText->Key() == key)
                ++n;
        return n;
    }
};

TEST_F(ReviveWindowsTest, ALevelIsRevivedAtMostTwiceTheThirdLossFailsIt) {
    PlayerData::CoinCount().SetValue(100);
    RunTheClockOut();
    ASSERT_TRUE(Shown(TimeOutWindow::Name));
    EXPECT_EQ(gc->State, GameState::Clearing);
    WaitForButtons(TimeOut());
    Click(TimeOut()->btnCostCoin.Get());
    EXPECT_EQ(PlayerData::CoinCount().Value(), 0) << "exactly 100 coins pay for it";
    EXPECT_EQ(gc->revivedCount, 1);
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(Game()->txtLeftTime->text, "01:00") << "whatever the level's time was";
    rt.RunFor(1);

    Game()->freezeTime = 5; // a freeze runs when the tray fills
    FillTheTray();
    ASSERT_TRUE(Shown(BoxOutWindow::Name));
    size_t full = board->resultCells.size();
    EXPECT_EQ(full, ItemManager::TraySize);
    // Read before the wait for the buttons, so the later comparison also covers the time the
    // screen was open; 0.1 s allows for six frames.
    float left = Game()->countDownTime, frozen = Game()->freezeTime;
    WaitForButtons(BoxOut());
    Click(BoxOut()->btnWatchVideo.Get());
    ASSERT_EQ(host->CallsTo("showRewardedAd"), 1);
    HostSends("OnRewardedAdDisplay");
    HostSends("OnUserRewarded");
    HostSends("OnRewardedAdHidden", "true");
    EXPECT_EQ(gc->revivedCount, 2);
    EXPECT_TRUE(board->resultCells.empty()) << "the tray's items went back to the board";
    EXPECT_NEAR(Game()->countDownTime, left, 0.1f) << "the clock keeps its time";
    EXPECT_NEAR(Game()->freezeTime, frozen, 0.1f) << "and the freeze its own";
    rt.RunFor(1);

    RunTheClockOut();
    EXPECT_TRUE(Shown(FailedWindow::Name)) << "a third loss goes straight to the failed screen";
    EXPECT_FALSE(Shown(TimeOutWindow::Name));
}

TEST_F(ReviveWindowsTest, TooFewCoinsShowTheTipAndTakeNothing) {
    // One coin below the price of 100.
    PlayerData::CoinCount().SetValue(99);
    RunTheClockOut();
    WaitForButtons(TimeOut());
    Click(TimeOut()->btnCostCoin.Get());
    EXPECT_EQ(TipsWith(TextKeys::NotEnoughCoins), 1);
    EXPECT_EQ(PlayerData::CoinCount().Value(), 99);
    EXPECT_TRUE(TimeOut()->IsShow()) << "the screen stays";
    EXPECT_EQ(gc->revivedCount, 0);
}

TEST_F(ReviveWindowsTest, NoVideoReadyShowsTheTip) {
    host->SetResult("isRewardedAdReady", false);
    RunTheClockOut();
    WaitForButtons(TimeOut());
    Click(TimeOut()->btnWatchVideo.Get());
    EXPECT_EQ(TipsWith(TextKeys::NoRewardedVideo), 1);
    EXPECT_EQ(host->CallsTo("showRewardedAd"), 0);
    EXPECT_TRUE(TimeOut()->IsShow());
}

TEST_F(ReviveWindowsTest, AVideoClosedEarlyGrantsNothingAndAWatchedOneGrantsExactlyOnce) {
    RunTheClockOut();
    WaitForButtons(TimeOut());
    Click(TimeOut()->btnWatchVideo.Get());
    ASSERT_EQ(host->CallsTo("showRewardedAd"), 1);
    HostSends("OnRewardedAdDisplay");
    HostSends("OnRewardedAdHidden", "false"); // the player closed it with its close button
    EXPECT_TRUE(TimeOut()->IsShow());
    EXPECT_EQ(gc->revivedCount, 0);
    EXPECT_EQ(gc->State, GameState::Clearing);

    Click(TimeOut()->btnWatchVideo.Get());
    ASSERT_EQ(host->CallsTo("showRewardedAd"), 2);
    HostSends("OnRewardedAdDisplay");
    HostSends("OnRewardedAdHidden", "true"); // the video's window closes before the reward arrives
    EXPECT_EQ(gc->revivedCount, 0);
    HostSends("OnUserRewarded");
    EXPECT_EQ(gc->revivedCount, 1);
    // Only one frame has passed since the reward, so the window is still on its way out.
    EXPECT_EQ(TimeOut()->DisplayState(), DisplayState::Hiding);
    EXPECT_NEAR(Game()->countDownTime, 60, 0.05f);
    HostSends("OnUserRewarded"); // the host reports the same reward twice
    EXPECT_EQ(gc->revivedCount, 1) << "granted exactly once";
    EXPECT_EQ(gc->State, GameState::Gaming);
}

TEST_F(ReviveWindowsTest, ARefusalFailsTheLevelAndALateRewardThenRevivesNothing) {
    RunTheClockOut();
    WaitForButtons(TimeOut());
    // Leaves a video requested with no callback yet, so the reward below reaches a level that was
    // already given up.
    Click(TimeOut()->btnWatchVideo.Get());
    Click(TimeOut()->btnClose.Get());
    EXPECT_TRUE(Shown(FailedWindow::Name));
    HostSends("OnUserRewarded");
    EXPECT_EQ(gc->revivedCount, 0);
    EXPECT_FALSE(Game()->IsShow());
}

TEST_F(ReviveWindowsTest, AnotherWindowOverARevivingScreenHidesItsButtonsUntilItsNextShow) {
    RunTheClockOut();
    WaitForButtons(TimeOut());
    InstallStandIn("OverIt");
    ui->ShowWindow("OverIt");
    EXPECT_FALSE(TimeOut()->gaButton->ActiveSelf());
    ui->HideWindow("OverIt");
    // Four times the 0.5 s delay after which the buttons normally appear, so a late return would
    // be caught.
    rt.RunFor(2);
    EXPECT_FALSE(TimeOut()->gaButton->ActiveSelf()) << "they come back only with the next show";
    TimeOut()->Hide();
    rt.RunFor(1);
    ui->ShowWindow(TimeOutWindow::Name);
    WaitForButtons(TimeOut());
}

} // namespace
