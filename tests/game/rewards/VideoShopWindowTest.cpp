// The video shop end to end, from the main screen against the real reference server: an energy
// video pays once whatever the host reports, the daily limit and a missing video show their tips,
// a failed request is sent again without another video, and prop offers pay on the device.
#include "tests/game/screens/HomeFixture.h"

#include "engine/ui/Image.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/VideoShopWindow.h"
#include "game/tables/TextKeys.h"
#include "game/ui/UITipsManager.h"

#include <gmock/gmock.h>

namespace {

// Opens the video shop from the main screen's energy button or with a prop offer, plays a rewarded
// video through faked host callbacks, and checks what is paid, sent and shown. SetUp ends on the
// main screen, where the energy button is. The shop pointer must be set before WatchToTheEnd,
// which taps its button; OpenFromTheEnergyButton does so, and the tests that open a prop offer set
// it by hand. Energy comes with the server's answer, so those tests wait for Answered, while props
// are checked as soon as the video has ended.
struct VideoShopTest : HomeTest {
    VideoShopWindow* shop = nullptr;
    void SetUp() override {
        HomeTest::SetUp();
        ToMainScreen();
    }
    void OpenFromTheEnergyButton() {
        Tap(main->btnAddStrength.Get());
        ASSERT_TRUE(RunUntil([&] { return Settled("VideoShopWindow"); }));
        shop = Window<VideoShopWindow>("VideoShopWindow");
        // WatchToTheEnd expects exactly one showRewardedAd, so the record has to be empty again at
        // every opening; without this the second video of a test would count as two.
        host->ClearCalls();
    }
    // The player watches the whole video: the host reports the reward (here twice, as some ad
    // networks do) and the ad's end.
    void WatchToTheEnd() {
        Tap(shop->btnWatchVideo.Get());
        ASSERT_EQ(host->CallsTo("showRewardedAd"), 1);
        SendHostCallback("OnRewardedAdDisplay");
        SendHostCallback("OnUserRewarded");
        SendHostCallback("OnUserRewarded");
        SendHostCallback("OnRewardedAdHidden", "true");
        // The prop test reads its balance straight after this helper, so a payment on the device
        // has to be made by the end of this one frame.
        rt->RunFrames(1);
    }
};

} // namespace

TEST_F(VideoShopTest, AnEnergyVideoPaysOnceAndOnceTheDayIsUsedUpItsTipShowsInstead) {
    OpenFromTheEnergyButton();
    EXPECT_TRUE(shop->gaStrength->ActiveSelf());
    EXPECT_FALSE(shop->gaCoin->ActiveSelf());
    EXPECT_EQ(shop->txtCount->text, "x2");
    EXPECT_EQ(shop->imgIcon->sprite, shop->spStrength);

    WatchToTheEnd();
    EXPECT_EQ(Count(LoggedEvents(), "click_energy_watch"), 1);
    EXPECT_EQ(AdController::watchVideoReason, "video_shop");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(server->Requests("/orb/strength/adv", 1), 1);
    // The account starts at 5, so one payment of 2 gives 7; paying for both OnUserRewarded calls
    // would give 9.
    EXPECT_EQ(UserInfo::Strength, 7) << "the server's 2 energy, once";
    EXPECT_EQ(UserInfo::DailyADStrength, 4);
    ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2)) << "the window closes after the reward";
    rt->RunFor(1);
    EXPECT_EQ(server->Requests("/orb/strength/adv"), 1);

    // The first video left 4 for the day, so these four rounds end at 3, 2, 1 and 0, and the
    // energy goes from 7 to 7 + 4 * 2 = 15.
    for (int left = 3; left >= 0; --left) {
        OpenFromTheEnergyButton();
        WatchToTheEnd();
        ASSERT_TRUE(Answered());
        EXPECT_EQ(UserInfo::DailyADStrength, left);
        ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2));
    }
    EXPECT_EQ(UserInfo::Strength, 15);

    // With 0 left the window still opens and the limit is met at the press: no ad starts, and the
    // requests stay at the five already made.
    OpenFromTheEnergyButton();
    Tap(shop->btnWatchVideo.Get());
    EXPECT_EQ(host->CallsTo("showRewardedAd"), 0);
    EXPECT_THAT(ShownTips(), ::testing::ElementsAre(TextKeys::NoEnergyVideosLeft));
    EXPECT_TRUE(Shown("VideoShopWindow")) << "the window stays";
    EXPECT_EQ(server->Requests("/orb/strength/adv"), 5);
}

TEST_F(VideoShopTest, WithNoVideoReadyItsTipShowsAndTheWindowStays) {
    OpenFromTheEnergyButton();
    // The host changes its answer after the window has opened, so the tip shows that readiness is
    // asked for at the press and not remembered from the opening.
    host->SetResult("isRewardedAdReady", false);
    Tap(shop->btnWatchVideo.Get());
    EXPECT_EQ(host->CallsTo("showRewardedAd"), 0);
    EXPECT_THAT(ShownTips(), ::testing::ElementsAre(TextKeys::NoRewardedVideo));
    EXPECT_TRUE(Shown("VideoShopWindow"));
    Tap(shop->btnClose.Get());
    ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2));
    EXPECT_EQ(UserInfo::Strength, 5) << "closing grants nothing";
}

TEST_F(VideoShopTest, AFailedEnergyRequestIsSentAgainFromTheErrorWindowWithoutAnotherVideo) {
    OpenFromTheEnergyButton();
    // The server goes down before the video, so the reward is earned but its request fails, and
    // the energy stays at 5 until an answer comes.
    server->Stop();
    WatchToTheEnd();
    ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }));
    EXPECT_EQ(UserInfo::Strength, 5);
    server->Start();
    Tap(Window<NetErrorWindow>("NetErrorWindow")->btnRetry.Get());
    ASSERT_TRUE(Answered());
    EXPECT_EQ(UserInfo::Strength, 7);
    EXPECT_EQ(host->CallsTo("showRewardedAd"), 1) << "the retry plays no second video";
    EXPECT_EQ(server->Requests("/orb/strength/adv", 1), 1);
}

struct PropCase {
    const char* name;
    PropType type;
    int count;
    const char* event; // analytics event of the watch button, or none
    friend void PrintTo(const PropCase& c, std::ostream* os) { *os << c.name; }
};

class VideoShopPropTest : public VideoShopTest, public ::testing::WithParamInterface<PropCase> {};

TEST_P(VideoShopPropTest, APropVideoAddsTheOfferOnTheDeviceAndClosesWithTheHideAction) {
    const PropCase& c = GetParam();
    // The balance is read afresh at each call, so the same lambda serves before and after the
    // video; the coins case falls to the default branch.
    auto owned = [&] {
        switch (c.type) {
        case PropType::Remind:
            return PlayerData::RemindCount().Value();
        case PropType::Freeze:
            return PlayerData::FreezeCount().Value();
        default:
            return PlayerData::CoinCount().Value();
        }
    };
    int before = owned();
    int hidden = 0;
    UI()->ShowWindow("VideoShopWindow", UIFrameWork::WindowParameter(RewardInfo(c.type, c.count)),
                     [&](std::shared_ptr<UIFrameWork::WindowParameter> p) {
                         ++hidden;
                         EXPECT_FALSE(p) << "hide actions receive no parameter";
                     });
    ASSERT_TRUE(RunUntil([&] { return Settled("VideoShopWindow"); }));
    shop = Window<VideoShopWindow>("VideoShopWindow");
    host->ClearCalls();
    EXPECT_FALSE(shop->gaStrength->ActiveSelf());
    EXPECT_TRUE(shop->gaCoin->ActiveSelf());
    EXPECT_EQ(shop->txtCount->text, "x" + std::to_string(c.count));
    const auto& sprite = c.type == PropType::Remind   ? shop->spRemind
                         : c.type == PropType::Freeze ? shop->spFreeze
                                                      : shop->spCoin;
    EXPECT_EQ(shop->imgIcon->sprite, sprite);

    WatchToTheEnd();
    EXPECT_EQ(owned(), before + c.count) << "paid once";
    // Checked before the wait for Closed, so the hide action must have run by the frame after the
    // ad's end, and once despite the two reward reports.
    EXPECT_EQ(hidden, 1);
    std::vector<std::string> events = LoggedEvents();
    // A null event stands for a prop without a watch event, and then neither of the two watch
    // events may be logged.
    if (c.event)
        EXPECT_EQ(Count(events, c.event), 1);
    else
        EXPECT_EQ(Count(events, "click_prop_watch") + Count(events, "click_energy_watch"), 0);
    EXPECT_EQ(server->Requests("/orb/strength/adv"), 0);
    ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2));
}

INSTANTIATE_TEST_SUITE_P(, VideoShopPropTest,
                         ::testing::Values(PropCase{"Remind", PropType::Remind, 1, "click_prop_watch"},
                                           PropCase{"Freeze", PropType::Freeze, 1, "click_prop_watch"},
                                           PropCase{"Coins", PropType::Coin, 200, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoShopTest, ClosingRunsTheHideActionAndAnOfferOfNothingKeepsTheIcon) {
    int hidden = 0;
    UI()->ShowWindow("VideoShopWindow", UIFrameWork::WindowParameter(RewardInfo(PropType::Freeze, 1)),
                     [&](std::shared_ptr<UIFrameWork::WindowParameter>) { ++hidden; });
    ASSERT_TRUE(RunUntil([&] { return Settled("VideoShopWindow"); }));
    shop = Window<VideoShopWindow>("VideoShopWindow");
    Tap(shop->btnClose.Get());
    EXPECT_EQ(hidden, 1);
    ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2));

    // This has to follow the Freeze offer above, because an offer of PropType::Null sets no icon
    // and the Freeze one is what must still be there; the count is written all the same.
    UI()->ShowWindow("VideoShopWindow", UIFrameWork::WindowParameter(RewardInfo(PropType::Null, 3)));
    ASSERT_TRUE(RunUntil([&] { return Settled("VideoShopWindow"); }));
    EXPECT_EQ(shop->imgIcon->sprite, shop->spFreeze) << "the previous icon stays";
    EXPECT_EQ(shop->txtCount->text, "x3");
    int coins = PlayerData::CoinCount().Value();
    WatchToTheEnd();
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins) << "an offer of nothing grants nothing";
    ASSERT_TRUE(RunUntil([&] { return Closed("VideoShopWindow"); }, 2));
}
