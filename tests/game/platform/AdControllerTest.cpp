/*
 * Plays both sides of an ad's life: the tests ask for ads through AdController or AdHelper, then
 * send the host's callbacks by name and check which host methods were called, which events were
 * logged and which game callbacks ran. Callback runs one frame after sending, so each callback has
 * taken effect before the next line. AdController's state is static and shared by the tests; the
 * PlatformTest fixture resets it before and after each one. The two NativeAdDisplayConfig tests
 * need no host and check plain pixel arithmetic.
 */
#include "PlatformFixture.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include "game/persistence/PlayerData.h"
#include "game/platform/AdHelper.h"
#include "game/platform/NativeAdDisplayConfig.h"
#include "game/ui/UIManager.h"

class AdTest : public PlatformTest {
protected:
    void SetUp() override {
        // The host pointer is set by StartWithHost, so this has to come before the scripted
        // answers below.
        StartWithHost();
        host->SetResult("isRewardedAdReady", true);
        host->SetResult("isInterstitialAdReady", true);
        // Forgets the handshake call made during start-up. Tests that compare the whole list of
        // host methods would otherwise see it first.
        host->ClearCalls();
    }
    int Shown(const std::string& method) const { return host->CallsTo(method); }
};

TEST_F(AdTest, ARewardedAdGrantsItsRewardWhenTheHostReportsIt) {
    int rewards = 0, stateChanges = 0;
    AdController::OnRewardAdStateChanged.Add([&] { ++stateChanges; });
    AdController::ShowRewardedAd([&] { ++rewards; }, "time_out");
    EXPECT_EQ(Shown("showRewardedAd"), 1);
    EXPECT_TRUE(AdController::IsRewardedAdPlaying());
    EXPECT_EQ(AdController::watchVideoReason, "time_out");

    Callback("OnRewardedAdDisplay");
    EXPECT_EQ(LoggedEvents(), std::vector<std::string>{R"(ad_video {"placement":"time_out"})"});
    // Showing the ad raises this flag, and the first resume afterwards takes it down again; the
    // resume tests further down rely on it.
    EXPECT_TRUE(AdController::caseAdPauseApp);
    Callback("OnRewardedAdComplete");
    EXPECT_EQ(rewards, 0); // completing the video is not the reward
    Callback("OnUserRewarded");
    EXPECT_EQ(rewards, 1);
    Callback("OnRewardedAdHidden", "true");
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
    // One change for the whole life of the ad, and it comes from the close. Display, completion
    // and reward add none.
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(rewards, 1);
}

TEST_F(AdTest, AHostReportingOneAdsRewardTwicePaysItOnceAndTheNextAdPaysAgain) {
    int rewards = 0;
    AdController::ShowRewardedAd([&] { ++rewards; }, "rotate_wheel");
    Callback("OnRewardedAdDisplay");
    Callback("OnUserRewarded");
    Callback("OnUserRewarded");
    Callback("OnRewardedAdHidden", "true");
    // The playing flag is already down here, so the refusal cannot rest on it.
    Callback("OnUserRewarded"); // after the close, still the same ad
    EXPECT_EQ(rewards, 1);
    // The callback stays set after it has paid, so paying once has to be remembered separately and
    // not by clearing the callback.
    EXPECT_TRUE(static_cast<bool>(AdController::WatchVideoCompletedAction)) << "kept until the next ad";

    // The second ad adds 10 so that the total tells the cases apart: 1 + 10 = 11 is right, 12
    // would mean the first ad paid again, 21 that the second paid twice.
    AdController::ShowRewardedAd([&] { rewards += 10; }, "rotate_wheel");
    Callback("OnUserRewarded");
    Callback("OnUserRewarded");
    EXPECT_EQ(rewards, 11);
}

TEST_F(AdTest, ARewardedAdClosedWithoutTheRewardGrantsNothing) {
    int rewards = 0, stateChanges = 0;
    AdController::OnRewardAdStateChanged.Add([&] { ++stateChanges; });
    AdController::ShowRewardedAd([&] { ++rewards; }, "get_pot_coin");
    Callback("OnRewardedAdDisplay");
    // The close ends the ad and raises the state change even with the argument "false". Whether
    // the reward is paid depends on OnUserRewarded alone, which is not sent here.
    Callback("OnRewardedAdHidden", "false");
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
}

TEST_F(AdTest, WithNoAdReadyNothingIsShownAndNoCallbackIsKept) {
    host->SetResult("isRewardedAdReady", false);
    host->SetResult("isInterstitialAdReady", false);
    bool ran = false;
    AdController::ShowRewardedAd([&] { ran = true; }, "video_shop");
    AdController::ShowInterstitialAd([&] { ran = true; }, "game_start");
    // Each request asks the host for readiness and stops there, so the full list holds the two
    // questions and no show call.
    EXPECT_EQ(host->Methods(), (std::vector<std::string>{"isRewardedAdReady", "isInterstitialAdReady"}));
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
    EXPECT_FALSE(AdController::IsInterstitialAdPlaying());
    EXPECT_FALSE(static_cast<bool>(AdController::WatchVideoCompletedAction));
    EXPECT_FALSE(static_cast<bool>(AdController::WatchInterstitialCompletedAction));
    EXPECT_TRUE(AdController::watchVideoReason.empty());
    // A stray close must find no stored callback to run. If the refused request had kept its
    // lambda, ran would turn true here.
    Callback("OnInterstitialAdHidden");
    EXPECT_FALSE(ran);
}

TEST_F(AdTest, AnInterstitialReportsItsPlacementAndRunsItsCallbackWhenItCloses) {
    int closed = 0;
    AdController::ShowInterstitialAd([&] { ++closed; }, "close_setting");
    EXPECT_TRUE(AdController::IsInterstitialAdPlaying());
    Callback("OnInterstitialAdDisplay");
    EXPECT_EQ(LoggedEvents(), std::vector<std::string>{R"(ad_inter {"placement":"close_setting"})"});
    EXPECT_TRUE(AdController::caseAdPauseApp);
    EXPECT_EQ(closed, 0);
    Callback("OnInterstitialAdHidden");
    EXPECT_FALSE(AdController::IsInterstitialAdPlaying());
    EXPECT_EQ(closed, 1);
}

// The reward callback replaces the stored callback while it is itself running. The ad therefore
// has to be marked as paid before its callback runs: a mark set afterwards would fall on the newly
// started ad, and second would stay 0.
TEST_F(AdTest, ARewardCallbackMayShowTheNextAd) {
    int first = 0, second = 0;
    AdController::ShowRewardedAd(
        [&] {
            ++first;
            AdController::ShowRewardedAd([&] { ++second; }, "purchase_coin");
        },
        "video_double_star_reward");
    Callback("OnUserRewarded");
    // This reward belongs to the ad started inside the first callback, so it pays second and
    // leaves first at 1.
    Callback("OnUserRewarded");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(AdController::watchVideoReason, "purchase_coin");
}

TEST_F(AdTest, TheBannerRaisesItsFirstLoadOnce) {
    int firstLoads = 0;
    AdController::OnBannerFirstLoaded.Add([&] { ++firstLoads; });
    // A failed load must not use up the first-load event; the first "true" after it still raises
    // it, and the repeated "true" does not.
    Callback("OnBannerAdLoadState", "false");
    EXPECT_FALSE(AdController::IsBannerAdReady());
    Callback("OnBannerAdLoadState", "true");
    Callback("OnBannerAdLoadState", "true");
    EXPECT_TRUE(AdController::IsBannerAdReady());
    EXPECT_EQ(firstLoads, 1);
}

TEST_F(AdTest, LoadStatesAndTheNativeAdRaiseTheirEvents) {
    int rewardedChanges = 0, nativeLoads = 0;
    AdController::OnRewardAdStateChanged.Add([&] { ++rewardedChanges; });
    AdController::OnNativeAdLoadedEvent.Add([&] { ++nativeLoads; });
    // Neither an unloaded rewarded ad nor a loaded interstitial may raise the rewarded event. Of
    // the three load reports in this test, the rewarded "true" is the one that counts.
    Callback("OnRewardedAdLoadState", "false");
    Callback("OnInterstitialAdLoadState", "true");
    EXPECT_EQ(rewardedChanges, 0);
    Callback("OnRewardedAdLoadState", "true");
    Callback("OnNativeAdLoaded");
    EXPECT_EQ(rewardedChanges, 1);
    EXPECT_EQ(nativeLoads, 1);
}

TEST_F(AdTest, ANativeAdIsPlacedWithItsJsonRecordWhichIsLoggedEvenWhenTheLogIsSilenced) {
    // The level outlives this test's objects, so the fixture's destructor puts it back to DEBUG.
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    NativeAdDisplayConfig placement;
    placement.x = -120;
    placement.y = 300;
    placement.width = 480;
    placement.height = 270;
    AdController::ShowNativeAd(placement);
    // The comparison is of text, so the order of the keys counts too. The adViewType of 1 is the
    // default, as the test does not set it.
    const std::string json = R"({"x":-120,"y":300,"width":480,"height":270,"adViewType":1})";
    EXPECT_EQ(ToText(host->LastCall("showNativeAd").args[0]), json);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "AdController:ShowNativeAd jsonStr is :" + json);
}

TEST(NativeAdDisplayConfigTest, ARectangleIsMeasuredInPixelsFromTheScreenCentre) {
    // 720 x 1280 design units at 1.5 pixels each: a 1080 x 1920 screen, centre (540, 960).
    NativeAdDisplayConfig centred({540, 960}, {300, 200}, {1.5f, 1.5f}, {720, 1280});
    // The position is already in pixels and has the centre taken off: 540 - 540 = 0 and 960 - 960
    // = 0. The size is in design units and is multiplied: 300 x 1.5 = 450 and 200 x 1.5 = 300.
    EXPECT_EQ(centred.ToString(), "x is: 0,y is: 0,width is: 450,height is: 300");
    EXPECT_EQ(centred.adViewType, 1);
    // An odd pixel width halves down: 721 pixels give a half of 360.
    NativeAdDisplayConfig odd({100, 50}, {10, 20}, {1, 1}, {721, 1281});
    // Across, 100 - 360 = -260. Up, 1281 also halves down, to 640, so 50 - 640 = -590.
    EXPECT_EQ(odd.ToString(), "x is: -260,y is: -590,width is: 10,height is: 20");
    // Each axis at its own rate: 2 pixels a unit across, 3 up.
    NativeAdDisplayConfig apart({500, 900}, {100, 100}, {2, 3}, {500, 600});
    // The screen is 500 x 2 = 1000 by 600 x 3 = 1800 pixels, so (500, 900) is its centre. Swapped
    // rates would show in the size as 300 by 200.
    EXPECT_EQ(apart.ToString(), "x is: 0,y is: 0,width is: 200,height is: 300");
}

TEST(NativeAdDisplayConfigTest, AUIRectangleIsPlacedWithTheWindowManagersResolution) {
    engine::Runtime rt;
    engine::Screen::SetSize(540, 960);
    engine::Node* canvasNode = engine::Node::CreateWith<engine::RectTransform>("UICanvas");
    canvasNode->AddComponent<engine::Canvas>();
    auto* scaler = canvasNode->AddComponent<engine::CanvasScaler>(); // 1080 x 1920 reference
    UIFrameWork::UIManager* ui = UIFrameWork::UIManager::Instance();
    ui->canvasScaler = scaler;
    ui->ComputeResolution({540, 960});
    engine::Node* box = engine::Node::CreateWith<engine::RectTransform>("AdArea", canvasNode);
    auto& rect = static_cast<engine::RectTransform&>(box->GetTransform());
    rect.SetSizeDelta({600, 400});
    rect.SetAnchoredPosition({200, -100});
    // Brings the layout up to date before the rectangle is read, since its size and position were
    // changed just above and no frame has run.
    engine::Canvas::ForceUpdateCanvases();
    // Half a pixel a unit: the box's centre lies 100 pixels right of the screen centre, 50 below.
    EXPECT_EQ(NativeAdDisplayConfig(rect).ToString(), "x is: 100,y is: -50,width is: 300,height is: 200");
}

// ---- the fixed moments of interstitials ----

TEST_F(AdTest, StartingALevelShowsAnInterstitialFromLevelThreeOn) {
    struct Case {
        int level; // 0: a fresh install
        bool shown;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {12, true}};
    for (const auto& c : cases) {
        // A new store for each case, so that level 0 really runs with no level saved and no case
        // inherits the level of the one before.
        engine::PlayerPrefs::UseInMemory();
        if (c.level)
            PlayerData::CurLevel().SetValue(c.level);
        host->ClearCalls();
        // Nothing in this loop sends the close callback, so the flag raised at level 3 is lowered
        // by hand and level 12 starts like the others.
        AdController::isInterstitialAdPlaying = false;
        AdHelper::OnStartGame();
        EXPECT_EQ(Shown("showInterstitialAd"), c.shown ? 1 : 0) << c.level;
        if (c.shown) {
            EXPECT_EQ(AdController::watchInterstitialReason, "game_start");
        }
    }
}

TEST_F(AdTest, TheResumeAfterAnAdShowsNothingAndTheNextResumeShowsOne) {
    AdController::ShowRewardedAd([] {}, "time_out");
    Callback("OnRewardedAdDisplay");
    Callback("OnUserRewarded");
    Callback("OnRewardedAdHidden", "true");

    // Coming back from a full-screen ad also resumes the app. The flag raised by the display
    // swallows this one resume and is cleared by it, so the player does not get a second ad
    // straight after the first.
    AdHelper::OnApplicationResume();
    EXPECT_EQ(Shown("showInterstitialAd"), 0);
    EXPECT_FALSE(AdController::caseAdPauseApp);

    AdHelper::OnApplicationResume();
    EXPECT_EQ(Shown("showInterstitialAd"), 1);
    EXPECT_EQ(AdController::watchInterstitialReason, "app_resume");
}

TEST_F(AdTest, EachMomentShowsTheInterstitialWithItsReason) {
    struct Case {
        void (*moment)();
        std::string reason;
    } cases[] = {{&AdHelper::OnRestartGame, "game_restart"},
                 {&AdHelper::OnCloseSettingWindow, "close_setting"},
                 {&AdHelper::OnApplicationResume, "app_resume"},
                 {&AdHelper::OnRemove40Group, "remve_40"}};
    // The moments before the resume case request an interstitial but no display callback is sent,
    // so caseAdPauseApp is still down and the resume is not swallowed.
    for (const auto& c : cases) {
        host->ClearCalls();
        c.moment();
        EXPECT_EQ(Shown("showInterstitialAd"), 1) << c.reason;
        EXPECT_EQ(AdController::watchInterstitialReason, c.reason);
        // These moments pass no callback, so none may be left over to run when the ad closes.
        EXPECT_FALSE(static_cast<bool>(AdController::WatchInterstitialCompletedAction));
    }
}
