// The in-game screen over real levels: the timer and the freeze, the props and their shops, the
// cover flag, the stars and the join that passes the level when the last one has landed.
#include "tests/game/screens/ScreensFixture.h"

#include "game/foundation/SoundController.h"
#include "game/rewards/RewardInfo.h"
#include "game/screens/SuccessWindow.h"

#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/Terrain.h"

namespace {

using UIFrameWork::WindowParameter;

class GameWindowTest : public ScreensTest {
public:
    void SetUp() override {
        ScreensTest::SetUp();
        for (const char* name : {"ShopWindow", "VideoShopWindow", "ChestOpenWindow", "PotWindow", "MainWindow"})
            standIns[name] = InstallStandIn(name);
    }
    // Records, frame by frame, when the win started, when the time bonus ended and when the level passed.
    void WatchTheWin() {
        rt.AddHook(engine::FrameHook::Render, [this](float) {
            GameWindow* game = Game();
            double now = engine::Time::TimeSinceStart();
            // A negative time means not seen yet, so each moment is stored once, on the first
            // frame that shows it.
            if (wonAt < 0 && game->isGameSuccess)
                wonAt = now;
            if (timeStarsEndedAt < 0 && game->isTimeAddStarEnd) {
                timeStarsEndedAt = now;
                // Taken in the same frame as the end of the time stars; a frame later another star
                // could have landed.
                starsInFlightWhenTimeStarsEnded = game->leftStarCount;
            }
            if (passedAt < 0 && Shown(SuccessWindow::Name))
                passedAt = now;
        });
    }
    SuccessWindow* Success() { return ui->GetWindow<SuccessWindow>(SuccessWindow::Name); }
    int PlayingFreezeSounds() {
        SoundController* sound = SoundController::Instance();
        auto clip = sound->GetAudioClip(SoundType::Freezen);
        int n = 0;
        // The list can hold sources that play other sounds or have stopped, so both the clip and
        // the playing state are checked.
        for (engine::AudioSource* s : sound->playingAudioSources)
            if (s->Clip() == clip && s->IsPlaying())
                ++n;
        return n;
    }

    std::map<std::string, StandInPopup*> standIns;
    double wonAt = -1, timeStarsEndedAt = -1, passedAt = -1;
    int starsInFlightWhenTimeStarsEnded = -1;
};

constexpr double Frame = 1.0 / 60;

TEST_F(GameWindowTest, LevelOneHasNoTimerAndPassesRightAfterItsLastStar) {
    StartLevel(1);
    GameWindow* game = Game();
    ASSERT_TRUE(game && game->IsShow());
    EXPECT_FALSE(game->gaTime->ActiveSelf()) << "no timer on level 1";
    float left = game->countDownTime;
    rt.RunFor(3);
    EXPECT_EQ(game->countDownTime, left) << "and it never runs down";
    WatchTheWin();
    PlayToTheEnd();
    ASSERT_TRUE(rt.RunUntil([&] { return Shown(SuccessWindow::Name); }, 5));
    // The tolerance is 1.5 / 60 = 0.025 s, well below the shortest of the three steps, so leaving
    // one out would fail.
    EXPECT_NEAR(passedAt - wonAt, 0.8, Frame * 1.5) << "0.3 s grow, 0.4 s flight, 0.1 s more";
    EXPECT_EQ(Success()->starCount, 3) << "one star per triple and no time stars";
    EXPECT_EQ(PlayerData::CurLevel().Value(), 2);
    EXPECT_FALSE(game->IsShow());
}

struct TimeStarsCase {
    const char* name;
    float left;
    // Only the stars paid for time; the three from the triples are added in the check.
    int stars;
    friend void PrintTo(const TimeStarsCase& c, std::ostream* os) { *os << c.name; }
};

class TimeStarsTest : public GameWindowTest, public ::testing::WithParamInterface<TimeStarsCase> {};

TEST_P(TimeStarsTest, EveryStartedTwentySecondsLeftIsOneMoreStar) {
    StartLevel(3);
    GameWindow* game = Game();
    // The callback sets the clock before the win reads it. The freeze of 1000 s outlasts the rest
    // of the level, so the value in `left` reaches the win unchanged.
    PlayToTheEnd([&] {
        game->freezeTime = 1000; // the clock stands still while frozen: the time left stays as set
        game->countDownTime = GetParam().left;
    });
    ASSERT_TRUE(rt.RunUntil([&] { return Shown(SuccessWindow::Name); }, 10));
    EXPECT_EQ(Success()->starCount, 3 + GetParam().stars) << "three triples and the time stars";
    EXPECT_EQ(game->countDownTime, 0) << "the time left was spent on stars";
    EXPECT_EQ(game->txtLeftTime->text, "00:00");
}

// The stars are the time left divided by 20, rounded up, at most 10: 45 / 20 = 2.25 gives 3, 40 /
// 20 = 2 stays 2, 0.5 / 20 gives 1, and 250 / 20 = 12.5 would give 13 but is cut to 10.
INSTANTIATE_TEST_SUITE_P(Win, TimeStarsTest,
                         ::testing::Values(TimeStarsCase{"FortyFiveSecondsGiveThree", 45, 3},
                                           TimeStarsCase{"ExactlyFortyGiveTwo", 40, 2},
                                           TimeStarsCase{"ALastHalfSecondGivesOne", 0.5f, 1},
                                           TimeStarsCase{"TwoHundredFiftyAreCappedAtTen", 250, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two things must both be over before the level passes: the time bonus and the stars in flight.
// With 15 s left the bonus is done after 0.4 s, while the last triple's star needs 0.3 s to grow
// and 0.4 s to fly, so the pass comes at 0.7 s.
TEST_F(GameWindowTest, ThePassWaitsForTheRemovalStarThatLandsAfterTheLastTimeStar) {
    StartLevel(3);
    GameWindow* game = Game();
    WatchTheWin();
    PlayToTheEnd([&] {
        game->freezeTime = 1000;
        game->countDownTime = 15; // one time star, which lands 0.4 s after the win
    });
    ASSERT_TRUE(rt.RunUntil([&] { return Shown(SuccessWindow::Name); }, 10));
    EXPECT_NEAR(timeStarsEndedAt - wonAt, 0.4, Frame * 1.5) << "the time star lands first";
    EXPECT_EQ(starsInFlightWhenTimeStarsEnded, 1) << "while the last triple's star still flies";
    EXPECT_NEAR(passedAt - wonAt, 0.7, Frame * 1.5) << "the pass waits for that star to land";
    EXPECT_EQ(Success()->starCount, 4);
}

TEST_F(GameWindowTest, FreezesAddUpAndAPressInTheLastFifthOfASecondBringsTheIceBack) {
    StartLevel(3);
    GameWindow* game = Game();
    PlayerData::FreezeCount().SetValue(5);
    Click(game->btnFreeze.Get());
    float left = game->countDownTime;
    EXPECT_NEAR(game->freezeTime, 10, Frame);
    EXPECT_EQ(PlayerData::FreezeCount().Value(), 4);
    EXPECT_TRUE(game->snowEffect->ActiveSelf());
    rt.RunFor(3);
    // 10 s less the 3 s just played. The next press adds to this rest and does not replace it: 7 +
    // 10 = 17.
    EXPECT_NEAR(game->freezeTime, 7, 2 * Frame);
    EXPECT_NEAR(game->countDownTime, left, Frame) << "the clock stands still while frozen";
    EXPECT_EQ(game->imgFreeze->color.a, 1) << "the ice covers the timer";
    Click(game->btnFreeze.Get());
    EXPECT_NEAR(game->freezeTime, 17, 3 * Frame) << "a second freeze adds 10 s";
    // Whole seconds are shown rounded down, and slightly less than 17 s are left.
    EXPECT_EQ(game->txtFreezeTime->text, "16");

    // Inside the last 0.2 s, where the thaw has begun. In steps of 1/60 s the first value at or
    // under 0.15 is above 0.13, so the press leads to a little over 10.1 s, less the frames that
    // pass around it.
    ASSERT_TRUE(rt.RunUntil([&] { return game->freezeTime <= 0.15f; }, 30));
    EXPECT_TRUE(game->isUnfreeze);
    EXPECT_LT(game->imgFreeze->color.a, 1) << "the ice fades out";
    EXPECT_TRUE(game->ifFadeOutUnfreeze);
    Click(game->btnFreeze.Get());
    EXPECT_NEAR(game->freezeTime, 10.1f, 0.06f);
    EXPECT_FALSE(game->isUnfreeze);
    // Half a second is longer than the thaw's 0.2 s, so a fade-out that the new freeze had failed
    // to stop would have dimmed the ice by now.
    rt.RunFor(0.5);
    EXPECT_EQ(game->imgFreeze->color.a, 1) << "the ice is back";
    EXPECT_EQ(game->txtFreezeTime->color.a, 1);
    EXPECT_EQ(PlayingFreezeSounds(), 1) << "the freeze sound restarted once";
    EXPECT_NEAR(game->countDownTime, left, Frame);

    // An exact comparison, so the freeze must stop at 0 and not run below it. About 9.6 s are left
    // here, within the limit of 11.
    ASSERT_TRUE(rt.RunUntil([&] { return game->freezeTime == 0; }, 11));
    rt.RunFor(1);
    EXPECT_EQ(game->txtFreezeTime->text, "");
    EXPECT_EQ(game->imgFreeze->color.a, 0);
    EXPECT_EQ(PlayingFreezeSounds(), 0);
    // All the frozen time together cost the clock nothing; only the one second after the thaw is
    // missing.
    EXPECT_NEAR(game->countDownTime, left - 1, 2 * Frame) << "the clock runs again";
}

// The cases are built before any window or level exists. They therefore name the counter by its
// accessor function and the button by a pointer to member, and the test resolves both once the
// level runs.
struct PropCase {
    const char* name;
    PropType prop;
    IntData& (*count)();
    engine::Ref<engine::Button> GameWindow::*button;
    friend void PrintTo(const PropCase& c, std::ostream* os) { *os << c.name; }
};

class PropShopsTest : public GameWindowTest, public ::testing::WithParamInterface<PropCase> {};

// The same button is pressed twice. With one prop left it takes effect and then offers a video for
// another; with none left it has no effect on the level and opens the shop for that prop.
TEST_P(PropShopsTest, TheLastOneOpensTheVideoShopAndNoneLeftOpensTheShop) {
    const PropCase& c = GetParam();
    StartLevel(3);
    GameWindow* game = Game();
    c.count().SetValue(1);
    Click((game->*c.button).Get());
    EXPECT_EQ(c.count().Value(), 0) << "the last one was used";
    if (c.prop == PropType::Remind)
        EXPECT_TRUE(board->isRemindingCellMoving) << "the hint is under way";
    else
        EXPECT_NEAR(game->freezeTime, 10, Frame);
    StandInPopup* videoShop = standIns["VideoShopWindow"];
    ASSERT_EQ(videoShop->shows, 1);
    EXPECT_EQ(videoShop->lastParameter->GetContent<RewardInfo>(), RewardInfo(c.prop, 1));
    // The video offer holds the level through the state alone, while the shop further down also
    // sets the time scale to 0.
    EXPECT_EQ(gc->State, GameState::Pausing);
    EXPECT_EQ(engine::Time::TimeScale(), 1) << "the video offer leaves the time scale";
    videoShop->HideWithAction();
    EXPECT_EQ(gc->State, GameState::Gaming) << "closing the offer goes on with the level";
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    // Lets the hint finish its move. The tray size read below is then steady, and a moving hint
    // after the second press could only come from that press.
    rt.RunFor(1.5);

    rt.RunFrames(1);
    std::string shown = (c.prop == PropType::Remind ? game->txtRemindCount : game->txtFreezeCount)->text;
    EXPECT_EQ(shown, "+");
    size_t tray = board->resultCells.size();
    float frozen = game->freezeTime;
    Click((game->*c.button).Get());
    StandInPopup* shop = standIns["ShopWindow"];
    ASSERT_EQ(shop->shows, 1);
    EXPECT_EQ(shop->lastParameter->GetContent<PropType>(), c.prop);
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(gc->State, GameState::Pausing);
    EXPECT_EQ(c.count().Value(), 0);
    EXPECT_EQ(board->resultCells.size(), tray) << "no hint without a Remind";
    EXPECT_FALSE(board->isRemindingCellMoving);
    // The freeze may have run down a little since it was read, hence at most and not equal; a
    // wrongly granted one would add 10 s.
    EXPECT_LE(game->freezeTime, frozen) << "no freeze without a Freeze";
}

INSTANTIATE_TEST_SUITE_P(
    Props, PropShopsTest,
    ::testing::Values(PropCase{"Remind", PropType::Remind, &PlayerData::RemindCount, &GameWindow::btnRemind},
                      PropCase{"Freeze", PropType::Freeze, &PlayerData::FreezeCount, &GameWindow::btnFreeze}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameWindowTest, TheCoverFlagClearsOnlyWhenTheLastPopupHasFinishedHiding) {
    StartLevel(3);
    InstallStandIn("PopupA", true);
    InstallStandIn("PopupB", true);
    ui->ShowWindow("PopupA");
    EXPECT_TRUE(gc->isGameWindowCover);
    ui->ShowWindow("PopupB");
    rt.RunFor(0.5);
    size_t tray = board->resultCells.size();
    // Passes if no tap could be made and also if one was made but left the tray as it was. Either
    // way no item reached the tray.
    EXPECT_FALSE(TapOnce() && board->resultCells.size() != tray) << "taps on the board are ignored";
    ui->HideWindow("PopupA");
    rt.RunFor(0.5);
    EXPECT_TRUE(gc->isGameWindowCover) << "one popup is still up";
    ui->HideWindow("PopupB");
    // Two frames are enough to start the closing but not to finish it, which is the moment where
    // the flag must still be set.
    rt.RunFrames(2);
    ASSERT_EQ(ui->GetWindow("PopupB")->DisplayState(), UIFrameWork::DisplayState::Hiding);
    EXPECT_TRUE(gc->isGameWindowCover) << "the last popup is still animating out";
    rt.RunFor(0.5);
    EXPECT_FALSE(gc->isGameWindowCover);
    ui->ShowWindow("NetLoadingWindow");
    EXPECT_FALSE(gc->isGameWindowCover) << "a window of the top layer is no popup";
}

// The clock follows scaled time. This is shown first by setting the scale directly, then through
// the pause button, which sets the state as well.
TEST_F(GameWindowTest, TheTimerStandsStillAtTimeScaleZero) {
    StartLevel(3);
    GameWindow* game = Game();
    float left = game->countDownTime;
    rt.RunFor(2);
    EXPECT_NEAR(game->countDownTime, left - 2, 2 * Frame);
    left = game->countDownTime;
    engine::Time::SetTimeScale(0);
    rt.RunFor(3);
    EXPECT_EQ(game->countDownTime, left);
    engine::Time::SetTimeScale(1);
    rt.RunFor(1);
    EXPECT_NEAR(game->countDownTime, left - 1, 2 * Frame);

    Click(game->btnPause.Get());
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(gc->State, GameState::Pausing);
    EXPECT_TRUE(Shown("PauseWindow"));
    left = game->countDownTime;
    rt.RunFor(3);
    EXPECT_EQ(game->countDownTime, left);
}

TEST_F(GameWindowTest, TheClockRunningOutEndsTheLevelAndARevivedOneRestartsAtOneMinute) {
    StartLevel(3);
    GameWindow* game = Game();
    ASSERT_TRUE(TapOnce() && TapOnce() && TapOnce());
    // Longer than the 0.7 s a star needs to grow and fly, so the triple's star has landed and been
    // counted.
    rt.RunFor(1.5);
    int stars = gc->starCount;
    EXPECT_EQ(stars, 1);
    game->countDownTime = 2;
    rt.RunFor(2.5);
    EXPECT_EQ(gc->State, GameState::Clearing);
    EXPECT_FALSE(game->IsShow());
    EXPECT_TRUE(Shown("TimeOutWindow"));
    // As the revive screen does it: it hides, then the level goes on.
    ui->HideWindow("TimeOutWindow");
    gc->ContinueGameByAddTime();
    EXPECT_EQ(game->txtLeftTime->text, "01:00");
    // Only the text goes back to 0; the level keeps its count of 1. The next star to land writes
    // the level's total, so the text jumps from 0 to 2.
    EXPECT_EQ(game->txtStarCount->text, "0") << "the counter starts over after a revive";
    // The player taps once the revive screen has gone from over the board.
    ASSERT_TRUE(rt.RunUntil([&] { return !Shown("TimeOutWindow") && AutoPlayer::ChooseItem(); }, 2));
    ASSERT_TRUE(TapOnce() && TapOnce() && TapOnce());
    rt.RunFor(1.5);
    EXPECT_EQ(game->txtStarCount->text, "2") << "until a star lands and shows the level's full count";
}

struct InterruptedStarCase {
    const char* name;
    double intoTheStar; // seconds after the star appeared: under 0.3 it grows, then it flies
    bool fullTray;      // the level ends by a full tray, else by the clock
    friend void PrintTo(const InterruptedStarCase& c, std::ostream* os) { *os << c.name; }
};

class InterruptedStarTest : public GameWindowTest, public ::testing::WithParamInterface<InterruptedStarCase> {};

// A star normally counts when it lands, 0.7 s after it appears. If the level ends before that, it
// must be settled on the spot: added once to the level and once to the collection, its effect
// removed, and nothing left to land later.
TEST_P(InterruptedStarTest, AStarInTheAirWhenTheLevelEndsLandsAtOnce) {
    StartLevel(3);
    GameWindow* game = Game();
    int collected = PlayerData::CollectionCount().Value();
    ASSERT_TRUE(TapOnce() && TapOnce() && TapOnce());
    ASSERT_TRUE(rt.RunUntil([&] { return game->leftStarCount == 1; }, 3)) << "the triple's star appears";
    // 0.1 s is still in the growing step; 0.5 s is 0.2 s into the flight.
    rt.RunFor(GetParam().intoTheStar);
    ASSERT_EQ(game->leftStarCount, 1) << "still in the air";
    if (GetParam().fullTray) {
        gc->BoxOut();
    } else {
        // Less than one frame of 1/60 s, so the clock is used up by the next update.
        game->countDownTime = 0.01f;
        rt.RunFrames(2);
    }
    ASSERT_EQ(gc->State, GameState::Clearing);
    EXPECT_EQ(gc->starCount, 1) << "the star counts for the level";
    EXPECT_EQ(PlayerData::CollectionCount().Value(), collected + 1) << "and toward the collection chest";
    EXPECT_EQ(game->leftStarCount, 0);
    EXPECT_TRUE(game->startEffects.empty());
    EXPECT_EQ(game->txtStarCount->text, "1");
    // Outlasts the whole way of a star. Had the old animation gone on, it would land in this time
    // and count a second time.
    rt.RunFor(1);
    EXPECT_EQ(gc->starCount, 1) << "once";
    EXPECT_EQ(PlayerData::CollectionCount().Value(), collected + 1);
}

INSTANTIATE_TEST_SUITE_P(LevelEnds, InterruptedStarTest,
                         ::testing::Values(InterruptedStarCase{"GrowingAtTheTimeOut", 0.1, false},
                                           InterruptedStarCase{"FlyingAtTheTimeOut", 0.5, false},
                                           InterruptedStarCase{"GrowingAtAFullTray", 0.1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameWindowTest, ClockRunningOutWhileTheLastTripleClosesIsAWinWithoutTimeStars) {
    StartLevel(3);
    GameWindow* game = Game();
    // Three frames of time are left, so the clock reaches 0 while the win is still on its way. No
    // time left means no time stars, and the count stays at the three from the triples.
    PlayToTheEnd([&] { game->countDownTime = 0.05f; });
    ASSERT_TRUE(rt.RunUntil([&] { return Shown(SuccessWindow::Name); }, 5));
    EXPECT_NE(gc->State, GameState::Clearing) << "no time-out";
    EXPECT_FALSE(Shown("TimeOutWindow"));
    EXPECT_EQ(Success()->starCount, 3);
    // Input is off while the win's stars fly, so it has to be on again by the time the success
    // window shows.
    EXPECT_TRUE(ui->EventSystem()->Enabled());
}

TEST_F(GameWindowTest, AFirstUseGuideHoldsTheLevelUntilItsPropIsPressed) {
    // Both values are set before the level starts: the guide comes only if the prop was not
    // introduced yet, and a count of 3 lets the press be seen as 3 - 1 = 2.
    PlayerData::IsGuidedRemind().SetValue(false);
    PlayerData::RemindCount().SetValue(3);
    StartLevel(2);
    ASSERT_TRUE(rt.RunUntil([&] { return gc->State == GameState::Pausing; }, 5)) << "the bag has left";
    GameWindow* game = Game();
    EXPECT_TRUE(game->gaGuideRemind->ActiveSelf());
    float left = game->countDownTime;
    rt.RunFor(2);
    EXPECT_EQ(game->countDownTime, left) << "the level waits for the guide";
    // The guide has a button of its own. One press has to close the guide, remember it as done,
    // set the level going and spend a hint.
    Click(game->btnGuideRemind.Get());
    EXPECT_FALSE(game->gaGuideRemind->ActiveSelf());
    EXPECT_TRUE(PlayerData::IsGuidedRemind().Value());
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(PlayerData::RemindCount().Value(), 2) << "the press gives the hint";
}

// The tray lies in the 3D world and the anchors in the UI, so both are compared in screen pixels.
// There must be one anchor for each slot, in the same order, or a star would start from the wrong
// place.
TEST_F(GameWindowTest, StarsStartOnTheTraySlotsAndTheScreenKeepsClearOfTheNotch) {
    StartLevel(3);
    GameWindow* game = Game();
    engine::Camera* camera = engine::Camera::Main();
    ASSERT_EQ(game->trResults.size(), gc->terrain->resultContents.size());
    for (size_t i = 0; i < game->trResults.size(); ++i) {
        engine::Vector3 slot = camera->WorldToScreenPoint(gc->terrain->resultContents[i]->Position());
        engine::Vector3 anchor = game->trResults[i]->Position(); // the UI's world is the screen
        EXPECT_NEAR(anchor.x, slot.x, 1) << "slot " << i;
        EXPECT_NEAR(anchor.y, slot.y, 1) << "slot " << i;
    }
    // Measured anew on each call, since the button moves between the two readings. Corner 1 is the
    // top left one, so its y is the upper edge.
    auto top = [&] {
        auto corners = static_cast<engine::RectTransform&>(game->btnPause->GetNode().GetTransform()).GetWorldCorners();
        return corners[1].y;
    };
    float free = top();
    ui->AdjustOffsetMax(-120); // a notch 120 UI units tall (60 pixels at 540 x 960)
    rt.RunFrames(1);
    EXPECT_NEAR(top(), free - 60, 0.5f) << "the head of the screen moves down with the notch";
    // Checked again after the shift, because the anchors must not follow the head of the screen
    // down: the tray in the world has not moved.
    EXPECT_NEAR(game->trResults[0]->Position().y,
                camera->WorldToScreenPoint(gc->terrain->resultContents[0]->Position()).y, 1)
        << "the bottom stays on the tray";
}

} // namespace
