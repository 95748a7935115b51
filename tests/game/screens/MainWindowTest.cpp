// The main screen end to end, signed in against the real reference server: a level start spends
// one energy on the server and starts the level, a pass pays the pending reward, no energy opens
// the video shop, the buttons open their windows by name, the red dots and guides follow their
// rules, and a win plays the level-up.
#include "tests/game/screens/HomeFixture.h"

#include "engine/anim/Animator.h"
#include "engine/ui/EventSystem.h"
#include "game/board/FlyStengthIcon.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/PaypelWindow.h"
#include "game/rewards/ShopWindow.h"
#include "game/rewards/TaskWindow.h"
#include "game/rewards/VideoShopWindow.h"
#include "game/tables/GameData.h"
#include "game/tables/TextKeys.h"
#include "game/ui/UITipsManager.h"

#include <gmock/gmock.h>

using UIFrameWork::DisplayState;

namespace {

struct MainWindowTest : HomeTest {
    void SetUp() override {
        HomeTest::SetUp();
        ToMainScreen();
    }
    // Back on the main screen after a level, as the result screens send the player home.
    void ComeHome(int stars) {
        // The result screen's home button closes that screen, then goes home.
        for (const char* result : {"SuccessWindow", "FailedWindow"})
            if (Shown(result))
                UI()->HideWindow(result);
        GameController::Instance()->GameIdle(stars);
        ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow") && Closed("SuccessWindow") && Closed("FailedWindow"); }));
    }
    // Into a level until it takes taps: past the first level the bag drops the items with every
    // button off, so a player can leave a level only after that.
    void StartLevel() {
        Tap(main->btnStart.Get());
        ASSERT_TRUE(RunUntil([] { return GameController::Instance()->State == GameState::Gaming; }));
        ASSERT_TRUE(RunUntil([&] { return UI()->EventSystem()->Enabled(); }, 10));
        server->PlayOnServer();
    }
    // The player closes a window opened over the main screen with one of its buttons.
    void Close(const std::string& window, engine::Button* button) {
        ASSERT_TRUE(RunUntil([&] { return Settled(window); }, 3));
        Tap(button);
        ASSERT_TRUE(RunUntil([&] { return Closed(window); }, 3));
    }
    std::string Caption() { return main->txtLevel->text->text; }
};

} // namespace

TEST_F(MainWindowTest, ALevelStartSpendsOneEnergyFliesTheIconAndStartsTheLevel) {
    EXPECT_EQ(UserInfo::Strength, 5);
    ASSERT_TRUE(main->btnStartAni->Enabled()) << "the start button animates while it waits";
    FlyStengthIcon* icon = FlyStengthIcon::Instance.Get();
    ASSERT_TRUE(icon);
    engine::Vector3 home = icon->GetTransform().LocalPosition();

    Tap(main->btnStart.Get());
    EXPECT_TRUE(Shown("NetLoadingWindow")) << "the request covers the screen";
    ASSERT_TRUE(Answered());
    EXPECT_EQ(server->Requests("/orb/gonext", 1), 1);
    EXPECT_EQ(UserInfo::Strength, 4);
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle) << "the level waits for the energy icon";
    EXPECT_FALSE(UI()->EventSystem()->Enabled()) << "no button reacts while the icon flies";
    EXPECT_EQ(icon->GetTransform().Parent(), &main->trStrengthTo->GetTransform());

    ASSERT_TRUE(RunUntil([] { return GameController::Instance()->State == GameState::Gaming; }, 2));
    EXPECT_TRUE(UI()->EventSystem()->Enabled());
    EXPECT_FALSE(main->btnStartAni->Enabled());
    EXPECT_FALSE(Shown("MainWindow"));
    EXPECT_EQ(icon->GetTransform().LocalPosition(), home) << "the icon is back in its counter";
    EXPECT_TRUE(Shown("GameWindow"));
}

TEST_F(MainWindowTest, APassPaysThePendingRewardAndRaisesTheLevelAndAPassForAnotherLevelPaysNothing) {
    StartLevel();
    UserInfo::PassRewardInfo first = UserInfo::passRewardInfo;
    ASSERT_EQ(first.This, 1);
    ASSERT_EQ(first.Type, 1) << "level 1 pays coins";
    int32_t coins = UserInfo::Coins();
    GameController::Instance()->PassLevel();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(server->Requests("/orb/reward", 1), 1);
    EXPECT_EQ(UserInfo::Coins(), coins + first.Amount);
    EXPECT_EQ(UserInfo::CurLevel, 2);
    EXPECT_EQ(PlayerData::CurLevel().Value(), 2);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 2);
    EXPECT_NE(UserInfo::passRewardInfo.Id, first.Id);

    // The account level the client reports is not the one the pending reward belongs to.
    ComeHome(0);
    StartLevel();
    UserInfo::CurLevel = 9;
    int32_t strength = UserInfo::Strength, usd = UserInfo::Usd;
    coins = UserInfo::Coins();
    GameController::Instance()->PassLevel();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(server->Requests("/orb/reward", 2), 2);
    EXPECT_EQ(UserInfo::Strength, strength);
    EXPECT_EQ(UserInfo::Usd, usd);
    EXPECT_EQ(UserInfo::Coins(), coins);
    EXPECT_EQ(UserInfo::CurLevel, 10) << "the level still goes up";
    EXPECT_EQ(UserInfo::passRewardInfo.This, 3) << "and the next reward is taken";
}

TEST_F(MainWindowTest, WithoutEnergyTheStartButtonOpensTheVideoShopAndSendsNothing) {
    for (int left = 4; left >= 0; --left) {
        StartLevel();
        EXPECT_EQ(UserInfo::Strength, left);
        ComeHome(0);
    }
    Tap(main->btnStart.Get());
    rt->RunFrames(2);
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    ASSERT_TRUE(Shown("VideoShopWindow"));
    auto* shop = Window<VideoShopWindow>("VideoShopWindow");
    EXPECT_EQ(shop->rewardInfo, RewardInfo(PropType::Strength, 2));
    EXPECT_EQ(server->Requests("/orb/gonext"), 5);
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle);
}

TEST_F(MainWindowTest, TheServerStoppedMidRequestShowsTheErrorWindowAndTheRetrySucceedsOnceItIsBack) {
    Tap(main->btnStart.Get());
    ASSERT_TRUE(Shown("NetLoadingWindow")) << "the request is under way";
    server->Stop();
    ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }));
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    EXPECT_EQ(UserInfo::Strength, 5) << "nothing was spent";
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle);
    EXPECT_TRUE(Shown("MainWindow"));

    // A retry while the server is still away fails again and offers the retry again.
    Tap(Window<NetErrorWindow>("NetErrorWindow")->btnRetry.Get());
    ASSERT_TRUE(RunUntil([&] { return !Shown("NetErrorWindow"); }, 2));
    ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }));

    server->Start();
    Tap(Window<NetErrorWindow>("NetErrorWindow")->btnRetry.Get());
    ASSERT_TRUE(RunUntil([] { return GameController::Instance()->State == GameState::Gaming; }));
    EXPECT_EQ(UserInfo::Strength, 4);
    EXPECT_EQ(server->Requests("/orb/gonext", 1), 1) << "the server spent the energy once";
}

TEST_F(MainWindowTest, AllLevelsWonShowsItsTipAndStartsNothing) {
    PlayerData::CurLevel().SetValue(static_cast<int>(GameData::LevelInfoDic().size()) + 1);
    Tap(main->btnStart.Get());
    rt->RunFrames(2);
    EXPECT_THAT(ShownTips(), ::testing::ElementsAre(TextKeys::ReachedMaxLevel));
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle);
}

TEST_F(MainWindowTest, WithTheModeFlagSetALevelStartCostsNothingAndSendsNothing) {
    UserInfo::N1 = 1;
    Tap(main->btnStart.Get());
    EXPECT_EQ(GameController::Instance()->State, GameState::Gaming);
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    EXPECT_EQ(UserInfo::Strength, 5);
    EXPECT_EQ(server->Requests("/orb/gonext"), 0);
    GameController::Instance()->PassLevel();
    rt->RunFrames(5);
    EXPECT_EQ(server->Requests("/orb/reward"), 0) << "a pass is not reported either";
}

// What a button hands the window it opens.
enum class Given {
    Nothing,
    NoProp,      // the shop, opened for no prop
    TwoEnergy,   // the video shop, offering 2 energy
    NoWindowYet, // the window is built by another screen later
};

struct OpenCase {
    const char* name;
    const char* button; // path under the window
    const char* window;
    const char* event; // traced analytics event (by the button or by the window it opens), or none
    Given given;
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class MainWindowButtonsTest : public MainWindowTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MainWindowButtonsTest, EachButtonOpensItsWindowByName) {
    const OpenCase& c = GetParam();
    host->ClearCalls();
    log.Clear();
    engine::Node* node = main->GetNode().Find(c.button);
    ASSERT_TRUE(node);
    Tap(*node);
    std::vector<std::string> events = LoggedEvents();
    if (c.event)
        EXPECT_EQ(Count(events, c.event), 1);
    else
        EXPECT_TRUE(events.empty()) << events.front();
    std::string missing = std::string("UIManager::GetWindow(): the window bundle has no window \"") + c.window + "\"";
    if (c.given == Given::NoWindowYet) {
        // Until its screen is built the window manager says it has none.
        EXPECT_TRUE(log.HasError(missing));
    } else {
        EXPECT_FALSE(log.HasError(missing));
        ASSERT_TRUE(Shown(c.window));
        EXPECT_TRUE(RunUntil([&] { return Settled(c.window); }, 3)) << "its opening ends";
        const auto& parameter = Window<UIFrameWork::UIBaseWindow>(c.window)->windowShowParameter;
        switch (c.given) {
        case Given::Nothing:
            EXPECT_FALSE(parameter) << "opened without a parameter";
            break;
        case Given::NoProp:
            ASSERT_TRUE(parameter);
            EXPECT_EQ(parameter->GetContent<PropType>(), PropType::Null);
            EXPECT_EQ(Window<ShopWindow>(c.window)->propType, PropType::Null);
            break;
        case Given::TwoEnergy:
            EXPECT_EQ(Window<VideoShopWindow>(c.window)->rewardInfo, RewardInfo(PropType::Strength, 2));
            break;
        case Given::NoWindowYet:
            break;
        }
        EXPECT_TRUE(Shown("MainWindow")) << "the main screen stays under the window";
    }
    EXPECT_EQ(host->CallsTo("startVibrator"), 1) << "every button clicks with a vibration";
}

INSTANTIATE_TEST_SUITE_P(
    , MainWindowButtonsTest,
    ::testing::Values(
        OpenCase{"Settings", "Content/TopBar/BtnSetting", "SettingWindow", "click_setting", Given::Nothing},
        // The coin and shop buttons trace nothing themselves; the shop traces its opening.
        OpenCase{"Coins", "Content/TopBar/CounterCoin/BtnCoin", "ShopWindow", "click_shop", Given::NoProp},
        OpenCase{"Shop", "Content/RightColumn/BtnShop", "ShopWindow", "click_shop", Given::NoProp},
        OpenCase{"Wallet", "Content/RightColumn/BtnPaypel", "PaypelWindow", "click_wallet", Given::Nothing},
        OpenCase{"Wheel", "Content/LeftColumn/BtnWheel", "WheelWindow", "click_lottery", Given::Nothing},
        OpenCase{"Pot", "Content/LeftColumn/BtnPot", "PotWindow", "click_tresure", Given::Nothing},
        OpenCase{"Task", "Content/LeftColumn/BtnTask", "TaskWindow", "click_task", Given::Nothing},
        OpenCase{"Energy", "Content/TopBar/CounterEnergy/BtnAddStrength", "VideoShopWindow", "click_energy",
                 Given::TwoEnergy}),
    [](const auto& info) { return std::string(info.param.name); });

struct DotCase {
    const char* name;
    int potCoins, level, levelChest, collection, collectionChest, spins;
    bool pot, task, wheel;
    friend void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }
};

class MainWindowDotsTest : public MainWindowTest, public ::testing::WithParamInterface<DotCase> {};

TEST_P(MainWindowDotsTest, TheRedDotsFollowTheirRulesEveryFrame) {
    const DotCase& c = GetParam();
    const auto& levelChests = GameData::LevelBoxInfoDic();
    const auto& collectionChests = GameData::CollectionBoxInfoDic();
    ASSERT_TRUE(levelChests.count(1) && collectionChests.count(1));
    PlayerData::PotCoinCount.SetValue(c.potCoins);
    PlayerData::CurLevelChestLevel().SetValue(c.levelChest);
    PlayerData::CurLevel().SetValue(levelChests.at(1).unlockLevel + c.level);
    PlayerData::CurCollectionChestLevel().SetValue(c.collectionChest);
    PlayerData::CollectionCount().SetValue(collectionChests.at(1).collectionCount + c.collection);
    UserInfo::DailyADSpin = c.spins;
    PlayerData::CoinCount().SetValue(4321);
    rt->RunFrames(1);
    EXPECT_EQ(main->gaPotPoint->ActiveSelf(), c.pot);
    EXPECT_EQ(main->gaTaskPoint->ActiveSelf(), c.task);
    EXPECT_EQ(main->gaWheelPoint->ActiveSelf(), c.wheel);
    EXPECT_EQ(main->txtCoin->text, "4321");
}

// level and collection are offsets from chest 1's requirement; chest 0 does not exist.
INSTANTIATE_TEST_SUITE_P(, MainWindowDotsTest,
                         ::testing::Values(DotCase{"NothingDue", 999, 0, 1, 0, 1, 0, false, false, false},
                                           DotCase{"PotFull", 1000, 0, 1, 0, 1, 0, true, false, false},
                                           DotCase{"LevelChestDue", 0, 1, 1, 0, 1, 0, false, true, false},
                                           DotCase{"CollectionChestDue", 0, 0, 1, 1, 1, 0, false, true, false},
                                           DotCase{"NoSuchChests", 0, 5, 0, 5, 0, 0, false, false, false},
                                           DotCase{"SpinsLeft", 0, 0, 1, 0, 1, 3, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AWinPlaysTheLevelUpWhoseEffectShowsTheNewLevelAndALossShowsItAtOnce) {
    EXPECT_EQ(Caption(), "Level 1");
    StartLevel();
    GameController::Instance()->PassLevel();
    ASSERT_TRUE(Answered());
    ComeHome(3);
    EXPECT_EQ(Caption(), "Level 1") << "the old level until the animation's moment of change";
    EXPECT_FALSE(main->btnStartAni->Enabled());
    ASSERT_TRUE(RunUntil([&] { return Caption() == "Level 2"; }, 3));
    EXPECT_TRUE(main->btnStartAni->Enabled());
    for (auto& particles : main->levelUpParticles)
        EXPECT_TRUE(particles->IsAlive());

    StartLevel();
    PlayerData::CurLevel().SetValue(5); // as a later level would leave it
    ComeHome(0);
    EXPECT_EQ(Caption(), "Level 5");
    EXPECT_TRUE(main->btnStartAni->Enabled());
}

TEST_F(MainWindowTest, TheGuidesShowWhileTheirFlagsSayAndGoWhenTheirButtonsArePressed) {
    EXPECT_FALSE(main->guideCash->ActiveSelf());
    EXPECT_FALSE(main->guideTask->ActiveSelf());

    PlayerData::IsGuidingCash.SetValue(true);
    PlayerData::CurLevel().SetValue(MainWindow::TaskGuideLevel);
    StartLevel();
    ComeHome(0);
    EXPECT_TRUE(main->guideCash->ActiveSelf());
    EXPECT_TRUE(main->guideTask->ActiveSelf());

    // The task guide covers the screen; only its own task button takes a tap.
    Tap(main->btnPaypel.Get());
    EXPECT_TRUE(main->guideCash->ActiveSelf());
    EXPECT_FALSE(Shown("PaypelWindow"));
    Tap(main->btnGuideTask.Get());
    EXPECT_FALSE(main->guideTask->ActiveSelf());
    EXPECT_TRUE(PlayerData::IsGuidedTask.Value());
    EXPECT_EQ(Count(LoggedEvents(), "click_task"), 1);
    EXPECT_TRUE(Shown("TaskWindow")) << "the guide's button opens the tasks";
    Close("TaskWindow", Window<TaskWindow>("TaskWindow")->btnClose.Get());

    Tap(main->btnPaypel.Get());
    EXPECT_FALSE(main->guideCash->ActiveSelf());
    EXPECT_FALSE(PlayerData::IsGuidingCash.Value());
    EXPECT_EQ(Count(LoggedEvents(), "click_wallet"), 1);
    Close("PaypelWindow", Window<PaypelWindow>("PaypelWindow")->btnCloseWallet.Get());

    // A player who never pressed it on its level does not keep the guide on later levels.
    PlayerData::IsGuidedTask.SetValue(false);
    PlayerData::CurLevel().SetValue(MainWindow::TaskGuideLevel + 1);
    StartLevel();
    ComeHome(0);
    EXPECT_FALSE(main->guideTask->ActiveSelf());
}

TEST_F(MainWindowTest, OnAScreenWithANotchTheTopBarMovesDownBelowIt) {
    auto top = [&](const char* path) {
        auto c = static_cast<engine::RectTransform&>(main->GetNode().Find(path)->GetTransform()).GetWorldCorners();
        return std::max(c[1].y, c[2].y);
    };
    float before = top("Content/TopBar/BtnSetting");
    UI()->AdjustOffsetMax(-90); // what the boot does for a notch of 90
    rt->RunFrames(1);
    auto notch = UI()->uiNotchTr->GetWorldCorners();
    float notchBottom = std::min(notch[0].y, notch[3].y);
    for (const char* path : {"Content/TopBar/BtnSetting", "Content/TopBar/CounterCoin", "Content/TopBar/CounterEnergy"})
        EXPECT_LE(top(path), notchBottom) << path;
    EXPECT_LT(top("Content/TopBar/BtnSetting"), before);
}
