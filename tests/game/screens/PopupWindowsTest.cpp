// The pause, settings, rating and network windows: the level standing still under the pause, the
// switches persisted and applied at once, the rating offered once, and the error window's retry.
#include "tests/game/screens/ScreensFixture.h"

#include "game/flow/GameEntry.h"
#include "game/foundation/SoundController.h"
#include "game/screens/NetErrorWindow.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/screens/PauseWindow.h"
#include "game/screens/RateUsWindow.h"
#include "game/screens/SettingWindow.h"

#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"

#include <algorithm>

namespace {

using UIFrameWork::DisplayState;

class PopupWindowsTest : public ScreensTest {
public:
    void SetUp() override {
        ScreensTest::SetUp();
        InstallHost();
        InstallStandIn("MainWindow");
    }
    // The lookup goes through the UI manager by window name. A pointer it returns stays usable
    // after the window hides and is shown again, and several tests below rely on that.
    PauseWindow* Pause() { return ui->GetWindow<PauseWindow>(PauseWindow::Name); }
    SettingWindow* Settings() { return ui->GetWindow<SettingWindow>(SettingWindow::Name); }
    RateUsWindow* Rating() { return ui->GetWindow<RateUsWindow>(RateUsWindow::Name); }
    NetErrorWindow* NetError() { return ui->GetWindow<NetErrorWindow>(NetErrorWindow::Name); }
    // Opens `window` and waits until its show has ended.
    void Open(const std::string& window) {
        // The helper has to return void because ASSERT_TRUE leaves through a plain return. A
        // failed wait therefore ends only this helper and not the test that called it.
        ui->ShowWindow(window);
        ASSERT_TRUE(rt.RunUntil([&] { return ui->GetWindow(window)->DisplayState() == DisplayState::Show; }, 3));
        rt.RunFrames(1); // its buttons get their handlers
    }
    // The whole entry must match. An entry is the event name, a space and then its parameters, so
    // an event without parameters is written with a trailing space, as in "click_music ".
    int EventCount(const std::string& event) {
        auto events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // A server that refuses every connection: each request fails.
    void NoServer() { NetManager::GameUrl::Build("http://127.0.0.1:1", "http://127.0.0.1:1"); }
    // The server addresses are static and would outlive the test, so the built-in ones are put
    // back even for tests that never called NoServer.
    void TearDown() override {
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
        ScreensTest::TearDown();
    }
};

// The pause is pressed in mid-flight on purpose: a moving item and a running clock are the two
// things that must freeze and later resume from the same point.
TEST_F(PopupWindowsTest, ThePauseStopsTheClockAndTheTrayMovesAndContinueRestoresBoth) {
    StartLevel(3);
    GameWindow* game = Game();
    Item* item = AutoPlayer::ChooseItem();
    ASSERT_NE(item, nullptr);
    engine::Vector2 at = *AutoPlayer::TapPoint(*item);
    // Press and release are injected in separate frames, so the game sees a finger go down and
    // then lift, as in a real tap.
    rt.InjectPointerDown(at);
    rt.RunFrames(1);
    rt.InjectPointerUp(at);
    rt.RunFrames(1);
    ASSERT_TRUE(item->IsMoving()) << "the item flies to the tray";
    Click(game->btnPause.Get());
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(gc->State, GameState::Pausing);
    ASSERT_TRUE(Shown(PauseWindow::Name));
    // Position and time left are noted after the pause has taken hold. Two seconds of running must
    // then change neither, since with a time scale of 0 no scaled time passes.
    engine::Vector3 where = item->GetTransform().Position();
    float left = game->countDownTime;
    rt.RunFor(2);
    EXPECT_EQ(item->GetTransform().Position(), where) << "the flight stands still";
    EXPECT_EQ(game->countDownTime, left);
    EXPECT_EQ(Pause()->DisplayState(), DisplayState::Show) << "the window itself runs on real time";

    Click(Pause()->btnContinue.Get());
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    EXPECT_EQ(gc->State, GameState::Gaming);
    // One second at normal speed is enough for the item to land and the pause window to finish
    // hiding. The countdown loses that same second, with 0.05 allowed for frame steps. The two
    // paused seconds must not show up: a clock that had kept running would be near left - 3.
    rt.RunFor(1);
    EXPECT_FALSE(item->IsMoving()) << "the item has landed";
    EXPECT_EQ(board->resultCells.size(), 1u);
    EXPECT_NEAR(game->countDownTime, left - 1, 0.05f);
    EXPECT_EQ(Pause()->DisplayState(), DisplayState::Hide);
}

TEST_F(PopupWindowsTest, HomeFromThePauseLeavesTheLevel) {
    StartLevel(3);
    Click(Game()->btnPause.Get());
    // The click on Home has to wait for the end of the show and one more frame, because the
    // window's buttons have no handlers before that.
    ASSERT_TRUE(rt.RunUntil([&] { return Pause()->DisplayState() == DisplayState::Show; }, 3));
    rt.RunFrames(1);
    Click(Pause()->btnHome.Get());
    EXPECT_EQ(gc->State, GameState::Idle);
    // Leaving by Home must undo the pause as well. A time scale left at 0 would freeze everything
    // that runs on scaled time in the main screen and in the next level.
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    EXPECT_TRUE(board->items.empty()) << "the level was cleared";
    EXPECT_FALSE(Game()->IsShow());
    // The main screen is opened with the number of stars to bring along, and an abandoned level
    // brings none.
    EXPECT_EQ(ui->GetWindow<StandInPopup>("MainWindow")->lastParameter->IntValue(), 0);
    EXPECT_EQ(EventCount("click_pause_home "), 1);
}

TEST_F(PopupWindowsTest, SwitchesArePersistedAndAppliedAtOnceAndBothWindowsShowThem) {
    SoundController* sound = SoundController::Instance();
    // The music is started first, otherwise the later check that it has stopped would pass without
    // proving anything.
    sound->PlayMusic();
    Open(SettingWindow::Name);
    SettingWindow* settings = Settings();
    ASSERT_TRUE(settings->toggleMusic->IsOn() && settings->toggleSound->IsOn() && settings->toggleVibration->IsOn());
    Click(settings->toggleMusic.Get());
    EXPECT_FALSE(sound->IsMusicOn());
    // The default passed here is 1, the opposite of the expected value, so a switch that was never
    // written to the preferences fails the check.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsMusicOn", 1), 0);
    EXPECT_FALSE(sound->musicAudioSource->IsPlaying()) << "the music stops at once";
    Click(settings->toggleSound.Get());
    EXPECT_FALSE(sound->IsSoundOn());
    EXPECT_EQ(sound->PlaySound(SoundType::Click, false, 1), nullptr) << "no effect plays";
    Click(settings->toggleVibration.Get());
    EXPECT_FALSE(PlatformController::IsVibrator());
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsVibrator", 1), 0);
    // The count is taken just before the call and compared afterwards, so vibrations from earlier
    // clicks do not matter.
    int vibrations = host->CallsTo("startVibrator");
    PlatformController::Vibrator(0, 25, -1);
    EXPECT_EQ(host->CallsTo("startVibrator"), vibrations) << "no vibration reaches the host";
    EXPECT_EQ(EventCount("click_music "), 1);
    EXPECT_EQ(EventCount("click_voice "), 1);
    EXPECT_EQ(EventCount("click_shock "), 1);
    Click(settings->btnClose.Get());
    EXPECT_EQ(settings->DisplayState(), DisplayState::Hiding);
    rt.RunFor(1);

    StartLevel(3);
    Click(Game()->btnPause.Get());
    rt.RunFor(1);
    PauseWindow* pause = Pause();
    EXPECT_FALSE(pause->toggleMusic->IsOn()) << "the pause shows the settings as they are";
    EXPECT_FALSE(pause->toggleSound->IsOn());
    EXPECT_FALSE(pause->toggleVibration->IsOn());
    // Opening the pause window sets its toggles from the stored values. If that ran the same path
    // as a click, the count would already be 2 here.
    EXPECT_EQ(EventCount("click_music "), 1) << "showing them is no change by the player";
    Click(pause->toggleMusic.Get());
    EXPECT_TRUE(sound->IsMusicOn());
    EXPECT_TRUE(sound->musicAudioSource->IsPlaying());
    Click(pause->btnContinue.Get());
    rt.RunFor(1);
    // The settings window is reopened through the same pointer. Its music toggle was off when it
    // closed, so it can only read on now if showing the window loads the current values again.
    Open(SettingWindow::Name);
    EXPECT_TRUE(settings->toggleMusic->IsOn()) << "and the settings what the pause changed";
}

TEST_F(PopupWindowsTest, TheRatingIsOfferedOnceOnLevelEightWhileTheLevelGoesOn) {
    // Starting level 8 is what brings up the rating. IsRated turns true through the showing alone,
    // before the player has answered.
    StartLevel(8);
    ASSERT_TRUE(Shown(RateUsWindow::Name));
    rt.RunFrames(2);
    EXPECT_TRUE(RateUsWindow::IsRated.Value());
    EXPECT_EQ(gc->State, GameState::Gaming) << "the level is not paused";
    float left = Game()->countDownTime;
    // The clock keeps running behind the rating, unlike under the pause. Only the cover flag holds
    // back taps on the board, and closing the window must clear it.
    rt.RunFor(1);
    EXPECT_LT(Game()->countDownTime, left);
    EXPECT_TRUE(gc->isGameWindowCover) << "but the board takes no taps";
    Click(Rating()->btnNo.Get());
    rt.RunFor(1);
    EXPECT_FALSE(gc->isGameWindowCover);
    // The level is left and started afresh, so the same trigger is met a second time and only
    // IsRated can hold the window back.
    gc->GameIdle(0);
    StartLevel(8);
    EXPECT_FALSE(Shown(RateUsWindow::Name)) << "once per installation";
}

TEST_F(PopupWindowsTest, FullMarksOpenTheStorePageAndFewerStarsOpenNothing) {
    GameEntry::buildInfo.AndroidAppUrl = "https://store.example/apps/trayfall";
    Open(RateUsWindow::Name);
    RateUsWindow* rating = Rating();
    EXPECT_FALSE(rating->btnSubmit->Interactable()) << "no rating chosen yet";
    EXPECT_FALSE(rating->selectParts[0]->ActiveSelf());
    // This click lands on a button that is not interactable, so the window must stay open.
    Click(rating->btnSubmit.Get());
    EXPECT_TRUE(rating->IsShow());
    // The stars are indexed from 0, so index 2 is the third star and gives a count of 3. Stars 0,
    // 1 and 2 then carry the selected sprite and the rest the unselected one.
    Click(rating->btnStars[2].Get());
    EXPECT_EQ(rating->selectStartCount, 3);
    EXPECT_TRUE(rating->btnSubmit->Interactable());
    EXPECT_TRUE(rating->selectParts[0]->ActiveSelf());
    for (size_t i = 0; i < rating->btnStars.size(); ++i)
        EXPECT_EQ(rating->btnStars[i]->GetNode().GetComponent<engine::Image>()->sprite,
                  i < 3 ? rating->selectSp : rating->unSelectSp)
            << "star " << i;
    Click(rating->btnSubmit.Get());
    EXPECT_EQ(rating->DisplayState(), DisplayState::Hiding);
    EXPECT_EQ(host->CallsTo("openUrl"), 0) << "a lower rating is sent nowhere";
    rt.RunFor(1);

    Open(RateUsWindow::Name);
    // Index 4 is the fifth star, which is full marks. Only this rating leads to an openUrl call,
    // and the address comes from the build info set at the start.
    Click(rating->btnStars[4].Get());
    Click(rating->btnSubmit.Get());
    ASSERT_EQ(host->CallsTo("openUrl"), 1);
    EXPECT_EQ(engine::host::ToText(host->LastCall("openUrl").args[0]), "https://store.example/apps/trayfall");
    // The build info is static, so it is emptied again for the tests that follow.
    GameEntry::buildInfo = {};
}

TEST_F(PopupWindowsTest, ARetryWithoutOnConfirmOnlyClosesTheErrorWindow) {
    // The callback is static and may still hold one from an earlier test, so it is cleared before
    // the window opens.
    NetErrorWindow::OnConfirm = nullptr;
    Open(NetErrorWindow::Name);
    Click(NetError()->btnRetry.Get());
    EXPECT_EQ(NetError()->DisplayState(), DisplayState::Hiding);
    rt.RunFor(1);
    EXPECT_FALSE(Shown(NetErrorWindow::Name));
    EXPECT_FALSE(Shown(NetLoadingWindow::Name));
}

TEST_F(PopupWindowsTest, ASecondFailureWhileTheErrorIsUpKeepsOneWindowAndTheLatestRetry) {
    NoServer();
    UserInfo::Strength = 5;
    int first = 0, second = 0;
    // The second argument is what the error window's retry button runs. Both requests are started
    // before either has been answered, so their failures meet in one window.
    NetManager::Instance()->CostStrength([] {}, [&] { ++first; });
    NetManager::Instance()->CostStrength([] {}, [&] { ++second; });
    ASSERT_TRUE(RunUntilAnswered([&] { return Shown(NetErrorWindow::Name); }));
    // A refused connection fails at once: the other request has failed well within this.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    RunUntilAnswered([&] { return std::chrono::steady_clock::now() > settle; });
    // Shown would be true for two error windows as well, so the entries in the list of shown
    // windows are counted by name.
    int errorWindows = 0;
    for (UIFrameWork::UIIBaseWindow* w : ui->showWindows)
        errorWindows += w->WindowName() == NetErrorWindow::Name;
    EXPECT_EQ(errorWindows, 1);
    EXPECT_FALSE(Shown(NetLoadingWindow::Name));
    ASSERT_TRUE(rt.RunUntil([&] { return NetError()->DisplayState() == DisplayState::Show; }, 3));
    rt.RunFrames(1);
    Click(NetError()->btnRetry.Get());
    // There is a single retry callback, and the second failure has replaced the first one's. One
    // click therefore leaves first at 0 and raises second to 1.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1) << "the latest failure's retry";
}

TEST_F(PopupWindowsTest, ARequestThatFailsAgainShowsTheErrorWindowAgainAfterTheRetryClosedIt) {
    NoServer();
    UserInfo::Strength = 5;
    int tries = 0;
    // The function hands itself over as its own retry, so it needs a named std::function it can
    // capture by reference. Each attempt adds one to tries: 1 for the call below, 2 after the
    // click on retry.
    std::function<void()> start = [&] {
        ++tries;
        NetManager::Instance()->CostStrength([] {}, start);
    };
    start();
    ASSERT_TRUE(RunUntilAnswered([&] { return Shown(NetErrorWindow::Name); }));
    ASSERT_TRUE(rt.RunUntil([&] { return NetError()->DisplayState() == DisplayState::Show; }, 3));
    rt.RunFrames(1);
    Click(NetError()->btnRetry.Get());
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(Shown(NetLoadingWindow::Name)) << "the retry is under way";
    // Waiting for the loading window to go as well makes sure the second request has really been
    // answered, and that the error window seen is not the one the click has just closed.
    ASSERT_TRUE(RunUntilAnswered([&] { return Shown(NetErrorWindow::Name) && !Shown(NetLoadingWindow::Name); }));
    EXPECT_EQ(tries, 2) << "shown again, and nothing retried until the player says so";
}

} // namespace
