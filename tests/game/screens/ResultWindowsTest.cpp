// The level result screens as the controller opens them: the success screen's banked stars, its
// star chest and pot, its next-level start with the energy request against the real server, and
// the failed screen's failure count, restart and way home.
#include "tests/game/screens/ScreensFixture.h"

#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/platform/PlatformController.h"
#include "game/rewards/ChestInfo.h"
#include "game/rewards/RewardInfo.h"
#include "game/screens/FailedWindow.h"
#include "game/screens/SuccessWindow.h"
#include "game/tables/GameData.h"
#include "game/ui/Tips.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace {

using UIFrameWork::DisplayState;

class ResultWindowsTest : public ScreensTest {
public:
    void SetUp() override {
        ScreensTest::SetUp();
        for (const char* name : {"ChestOpenWindow", "PotWindow", "MainWindow", "VideoShopWindow"})
            standIns[name] = InstallStandIn(name);
    }
    SuccessWindow* Success() { return ui->GetWindow<SuccessWindow>(SuccessWindow::Name); }
    FailedWindow* Failed() { return ui->GetWindow<FailedWindow>(FailedWindow::Name); }
    // The controller passes `level` with `stars`, as the in-game screen does once every star has landed.
    void PassWith(int level, int stars) {
        // PassLevel reads the level from PlayerData and moves it on by one, so passing 4 leaves 5
        // there. Every call therefore sets the level anew.
        PlayerData::CurLevel().SetValue(level);
        gc->starCount = stars;
        gc->PassLevel();
        ASSERT_TRUE(Shown(SuccessWindow::Name));
    }
    // Runs until the success screen's buttons are up and every star has landed; the number of stars
    // that flew.
    size_t WaitForButtons() {
        // Weak handles: a landed star reads as none, so a new star at a reused address counts anew.
        std::vector<engine::Ref<engine::Node>> flown;
        auto note = [&] {
            for (auto& star : Success()->startEffects)
                if (star && std::none_of(flown.begin(), flown.end(), [&](auto& f) { return f == star; }))
                    flown.push_back(star);
        };
        rt.RunUntil(
            [&] {
                // Stars are noted inside the wait condition because landed ones leave the list;
                // looking only after the wait would find none.
                note();
                // Both are needed: touches are off while stars fly, so a click on a visible button
                // could still be lost.
                return Success()->gaButton->ActiveSelf() && ui->EventSystem()->Enabled();
            },
            5);
        // The wait's own result is not returned. After a time-out this is the count so far, so a
        // test that depends on the buttons checks them itself.
        return flown.size();
    }
    // Loses `level` for good: a time-out with both revives used.
    void LoseForGood(int level) {
        StartLevel(level);
        // Set once the level runs, because a restart puts the count back to 0.
        gc->revivedCount = 2;
        // 0.1 s left against 0.2 s of frames: the clock runs out about halfway through the run.
        Game()->countDownTime = 0.1f;
        rt.RunFor(0.2);
        ASSERT_TRUE(Shown(FailedWindow::Name));
    }
    static bool Visible(const engine::Ref<LocalizationText>& t) { return t->GetNode().ActiveSelf(); }
    int TipsShown() { return static_cast<int>(ui->uiRoot->GetComponentsInChildren<Tips>().size()); }

    // Each popup is owned by its node; the map only points at it. Indexing with a name that SetUp
    // did not install yields a null pointer.
    std::map<std::string, StandInPopup*> standIns;
};

TEST_F(ResultWindowsTest, ThirteenStarsAreBankedAtOnceAndTenOfThemFlyIntoTheBar) {
    PassWith(3, 13);
    SuccessWindow* success = Success();
    EXPECT_EQ(success->txtLevel->Suffix(), " 3") << "the level just won";
    EXPECT_EQ(success->txtStarCount->text, "13");
    EXPECT_EQ(PlayerData::CurStarCount().Value(), 13) << "banked before any star flies";
    EXPECT_EQ(success->txtStarProgress->text, "13/15");
    EXPECT_EQ(success->starSlider->Value(), 13);
    EXPECT_EQ(success->starSlider->MaxValue(), 15);
    // A pass adds 100 coins to the pot whatever its stars: 0 becomes 100 here with 13 stars, and
    // 950 becomes 1050 with 4 in the pot test.
    EXPECT_EQ(success->txtPotProgress->text, "100/1500");
    EXPECT_FALSE(success->gaButton->ActiveSelf());
    rt.RunFor(0.5);
    EXPECT_FALSE(ui->EventSystem()->Enabled()) << "no touches while the stars fly";
    EXPECT_EQ(WaitForButtons(), 10u);
    EXPECT_TRUE(success->gaButton->ActiveSelf());
    EXPECT_TRUE(success->startEffects.empty());
    EXPECT_EQ(standIns["ChestOpenWindow"]->shows, 0) << "13 of 15: no chest yet";
    EXPECT_EQ(standIns["PotWindow"]->shows, 0);
}

TEST_F(ResultWindowsTest, BankingPastTheChestOpensItOnceAndCarriesTheSurplusOn) {
    PlayerData::CurStarCount().SetValue(10);
    PlayerData::PotCoinCount.SetValue(1300); // a full pot waits: the chest comes first
    PassWith(7, 8);
    WaitForButtons();
    StandInPopup* chest = standIns["ChestOpenWindow"];
    // Fatal on failure, because lastParameter stays null until the popup has been shown and is
    // dereferenced next.
    ASSERT_EQ(chest->shows, 1);
    const XlsxInfo::StarBoxInfo& first = GameData::StarBoxInfoDic().at(1);
    EXPECT_EQ(chest->lastParameter->GetContent<ChestInfo>(),
              ChestInfo(BoxType::Star, first.remindCount, first.freezeCount, first.coinCount));
    EXPECT_EQ(PlayerData::CurStarCount().Value(), 18) << "the chest window takes the price when it pays";
    EXPECT_EQ(PlayerData::CurStarChestLevel().Value(), 1);
    EXPECT_EQ(standIns["PotWindow"]->shows, 0);
}

TEST_F(ResultWindowsTest, WithNoChestDueAPotOfAThousandCoinsOpens) {
    PlayerData::PotCoinCount.SetValue(950);
    PassWith(7, 4);
    WaitForButtons();
    EXPECT_EQ(PlayerData::PotCoinCount.Value(), 1050);
    EXPECT_EQ(standIns["PotWindow"]->shows, 1);
    EXPECT_EQ(standIns["ChestOpenWindow"]->shows, 0);
}

TEST_F(ResultWindowsTest, WithEveryStarChestTakenTheBarIsHiddenAndNoStarFlies) {
    // Chest levels count from 1, so the table's size plus one is the first level without a chest.
    PlayerData::CurStarChestLevel().SetValue(static_cast<int>(GameData::StarBoxInfoDic().size()) + 1);
    // The pass brings this to 1500, well over the thousand that opens the pot, so only the missing
    // flight can keep it shut.
    PlayerData::PotCoinCount.SetValue(1400);
    PassWith(7, 5);
    rt.RunFrames(2);
    EXPECT_FALSE(Success()->starSlider->GetNode().Parent()->ActiveSelf());
    EXPECT_EQ(WaitForButtons(), 0u);
    EXPECT_TRUE(ui->EventSystem()->Enabled());
    EXPECT_EQ(standIns["PotWindow"]->shows, 0) << "the pot opens only after a flight";
}

TEST_F(ResultWindowsTest, TheNextRewardLineFollowsTheAccountMode) {
    UserInfo::N1 = 0;
    UserInfo::CurLevel = 5;
    UserInfo::passRewardInfo = {.Id = 9, .This = 8, .Type = 2, .Amount = 50, .Next = 8};
    PassWith(4, 3);
    SuccessWindow* success = Success();
    EXPECT_TRUE(Visible(success->txtNextCash));
    // Next 8 less account level 5 leaves 3 levels to pass: 6, 7 and 8.
    EXPECT_EQ(success->txtNextCash->InsertText(), "3");
    EXPECT_FALSE(success->gaDiamond->ActiveSelf());
    success->Hide();
    // Lets the hide animation finish, so the next pass opens the screen afresh.
    rt.RunFor(1);

    UserInfo::CurLevel = 8; // this pass pays cash
    PassWith(5, 3);
    EXPECT_FALSE(Visible(success->txtNextCash));
    EXPECT_TRUE(success->gaDiamond->ActiveSelf());
    // Amount counts hundredths of a dollar: 50 reads as $0.50.
    EXPECT_EQ(success->txtCashCount->text, "$0.50");
    EXPECT_TRUE(success->gaGuideHome->ActiveSelf()) << "the first cash reward points home, to the wallet";
    EXPECT_TRUE(PlayerData::IsGuidingCash.Value());
    success->Hide();
    rt.RunFor(1);

    UserInfo::N1 = 1; // chest progress instead of cash
    PassWith(2, 3);
    EXPECT_TRUE(Visible(success->txtNextLevel));
    // Passing level 2 puts the player on 3, and that level counts too: with an unlock level of 5,
    // the line would read 5 - 3 + 1 = 3.
    EXPECT_EQ(success->txtNextLevel->InsertText(),
              std::to_string(GameData::LevelBoxInfoDic().at(1).unlockLevel - 3 + 1));
    EXPECT_FALSE(success->gaDiamond->ActiveSelf());
}

TEST_F(ResultWindowsTest, HomeGoesToTheMainScreenWithTheStarsAndNextStartsTheNextLevel) {
    PassWith(4, 6);
    WaitForButtons();
    Click(Success()->btnHome.Get());
    EXPECT_EQ(gc->State, GameState::Idle);
    ASSERT_EQ(standIns["MainWindow"]->shows, 1);
    EXPECT_EQ(standIns["MainWindow"]->lastParameter->IntValue(), 6);
    rt.RunFor(1);
    EXPECT_EQ(Success()->DisplayState(), DisplayState::Hide);

    PassWith(5, 3); // N1 is set: no energy is spent
    WaitForButtons();
    Click(Success()->btnNext.Get());
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(Game()->txtLevel->Suffix(), " 6");
    EXPECT_TRUE(Game()->IsShow());
    // Still Hiding, since Click runs just two frames; the home case above reaches Hide after a
    // further second.
    EXPECT_EQ(Success()->DisplayState(), DisplayState::Hiding);
}

TEST_F(ResultWindowsTest, NextAfterTheLastLevelOnlyShowsTheTip) {
    int last = static_cast<int>(GameData::LevelInfoDic().size());
    PassWith(last, 4);
    WaitForButtons();
    // Tips already on screen are counted first, so the check is for exactly one more.
    int tips = TipsShown();
    Click(Success()->btnNext.Get());
    EXPECT_EQ(TipsShown(), tips + 1);
    EXPECT_TRUE(Success()->IsShow()) << "the screen stays";
    EXPECT_FALSE(Game()->IsShow());
    EXPECT_EQ(PlayerData::CurLevel().Value(), last + 1);
}

TEST_F(ResultWindowsTest, NextSpendsEnergyThroughTheServerAndWithoutEnergyOffersAVideo) {
    SignInToServer();
    ASSERT_EQ(UserInfo::N1, 0) << "a registered account spends energy on each level";
    StartOnServer();
    // Read after StartOnServer, which itself spends energy, so the drop of one below belongs to
    // the Next button alone.
    int energy = UserInfo::Strength;
    ASSERT_GT(energy, 0);
    int account = UserInfo::CurLevel;
    PassWith(4, 5);
    ASSERT_TRUE(RunUntilAnswered([&] { return UserInfo::CurLevel == account + 1; })) << "the pass was reported";
    WaitForButtons();
    Click(Success()->btnNext.Get());
    // The icon appears only once the server has answered, so this waits in wall time rather than
    // for a fixed number of frames.
    ASSERT_TRUE(RunUntilAnswered([&] { return Success()->trFlyStrength->GetNode().ActiveSelf(); }));
    EXPECT_EQ(UserInfo::Strength, energy - 1);
    EXPECT_FALSE(ui->EventSystem()->Enabled()) << "the energy icon flies";
    rt.RunFor(0.7);
    EXPECT_FALSE(Success()->trFlyStrength->GetNode().ActiveSelf());
    EXPECT_EQ(Game()->txtLevel->Suffix(), " 5");
    EXPECT_EQ(gc->State, GameState::Gaming);

    server->now += 61000; // a minute of play
    // PassWith is not used here: Next has already started level 5, and this pass ends that running
    // level.
    gc->starCount = 3;
    gc->PassLevel();
    ASSERT_TRUE(RunUntilAnswered([&] { return UserInfo::CurLevel == account + 2; })) << "the pass was reported";
    WaitForButtons();
    // Emptied on the client only, after the pass is reported; the click then opens the video offer
    // in place of the next level.
    UserInfo::Strength = 0;
    Click(Success()->btnNext.Get());
    ASSERT_EQ(standIns["VideoShopWindow"]->shows, 1);
    EXPECT_EQ(standIns["VideoShopWindow"]->lastParameter->GetContent<RewardInfo>(), RewardInfo(PropType::Strength, 2));
    EXPECT_TRUE(Success()->IsShow());
}

TEST_F(ResultWindowsTest, APassIsNotReportedWhenTheAccountModeSaysSo) {
    SignInToServer();
    // Set after signing in, because registering leaves N1 at 0, the mode in which passes are
    // reported.
    UserInfo::N1 = 1;
    int account = UserInfo::CurLevel;
    PassWith(4, 5);
    rt.RunFor(1);
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    EXPECT_EQ(UserInfo::CurLevel, account);
}

TEST_F(ResultWindowsTest, TheFirstTwentyLevelsCountTheirFailuresForAnalytics) {
    // Events() reads the host's recorded calls, so the host must exist before the first failure.
    InstallHost();
    LoseForGood(5);
    EXPECT_EQ(PlayerData::FailedCountDic.Get(5), 1);
    Click(Failed()->btnRestart.Get()); // not yet: the buttons come 0.5 s after the show
    EXPECT_TRUE(Failed()->IsShow());
    rt.RunFor(1.5);
    Click(Failed()->btnRestart.Get());
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(Game()->txtLevel->Suffix(), " 5") << "the same level again";
    EXPECT_EQ(gc->revivedCount, 0);
    // The time-out is forced only after the bag has emptied, as StartLevel does for a first start.
    rt.RunUntil([&] { return !board->isDropping; }, 30);
    gc->revivedCount = 2;
    Game()->countDownTime = 0.1f;
    // Covers the 0.1 s left on the clock and the 0.5 s before the buttons appear, so the Home
    // click below lands.
    rt.RunFor(1.5);
    EXPECT_EQ(PlayerData::FailedCountDic.Get(5), 2);
    auto events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "levelfail_05 {\"failed_count\":1}"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "levelfail_05 {\"failed_count\":2}"), 1);
    // One event for two clicks: the early one, before the buttons were up, is not logged.
    EXPECT_EQ(std::count(events.begin(), events.end(), "click_dead_restart "), 1);

    Click(Failed()->btnHome.Get());
    EXPECT_EQ(gc->State, GameState::Idle);
    EXPECT_EQ(standIns["MainWindow"]->lastParameter->IntValue(), 0);
    rt.RunFor(1);
    // The first level past the twenty that are counted, so neither a stored count nor an event may
    // appear.
    LoseForGood(21);
    EXPECT_FALSE(PlayerData::FailedCountDic.ContainsKey(21));
    for (const auto& e : Events())
        EXPECT_EQ(e.find("levelfail_21"), std::string::npos);
}

TEST_F(ResultWindowsTest, TheFailedScreenShowsHowFarTheNextRewardIs) {
    UserInfo::N1 = 0;
    UserInfo::CurLevel = 6;
    UserInfo::passRewardInfo = {.Id = 3, .This = 6, .Type = 2, .Amount = 30, .Next = 9};
    LoseForGood(6);
    EXPECT_TRUE(Visible(Failed()->txtNextCash));
    EXPECT_EQ(Failed()->txtNextCash->InsertText(), "1") << "this level pays cash";
    EXPECT_FALSE(Visible(Failed()->txtNextLevel));
    Failed()->Hide();
    rt.RunFor(1);
    UserInfo::passRewardInfo.Type = 1;
    LoseForGood(6);
    // With Type 1 this level pays no cash, so the line counts to Next and includes the lost level
    // itself: 9 - 6 + 1 = 4.
    EXPECT_EQ(Failed()->txtNextCash->InsertText(), "4");
}

} // namespace

TEST_F(ResultWindowsTest, ThePassCashIsShownInTheLanguagesCurrencyForm) {
    struct Case {
        const char* locale;
        const char* shown;
    };
    const Case cases[] = {{"en_US", "$0.50"}, {"ko_KR", "\u20a9500"}, {"ja_JP", "\u00a550"}};
    UserInfo::N1 = 0;
    UserInfo::CurLevel = 8;
    for (const Case& c : cases) {
        PlatformController::LanguageAndCountry = c.locale;
        // The language data is reset after each change of locale so that the currency form follows
        // the new one.
        LanguageData::Reset();
        UserInfo::passRewardInfo = {.Id = 9, .This = 8, .Type = 2, .Amount = 50, .Next = 8};
        PassWith(5, 3);
        EXPECT_EQ(Success()->txtCashCount->text, c.shown) << c.locale;
        Success()->Hide();
        rt.RunFor(1);
        // Puts the account back on the level that This names, since the cash shows only when the
        // two match.
        UserInfo::CurLevel = 8;
    }
    PlatformController::LanguageAndCountry = "en_US";
    // TearDown resets the platform but not the language data, so it is put back here for the tests
    // that follow.
    LanguageData::Reset();
}
