/*
 * Drives the GameController through its states and checks the limit on continuing a lost level and
 * what PassLevel() changes: coins, sound, unlocked props and analytics. Each fixture test starts
 * after InitGame(), with the shipped tables and preferences in memory. Level, coins and unlocks
 * live in PlayerData, so a test sets them there before it calls the controller.
 */
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "game/flow/GameController.h"
#include "game/persistence/PlayerData.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// The shipped tables; the screens themselves are not part of these tests (their windows are
// absent, which the window manager reports in the captured log).
struct GameControllerTest : ::testing::Test {
    // Declared before the Runtime, so it is built first and destroyed last and also captures what
    // is logged while the Runtime starts and ends.
    LogCapture capture;
    engine::Runtime rt;
    // Has to stay below the Runtime: members are initialised in order, and the controller is
    // created here.
    GameController* gc = GameController::Instance();
    void SetUp() override {
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        engine::PlayerPrefs::UseInMemory();
        gc->InitGame();
    }
};
} // namespace

TEST_F(GameControllerTest, ALevelPastTheLastIsNotStarted) {
    // Far beyond the table's last level; GameStart() logs an error and leaves the state at Idle.
    PlayerData::CurLevel().SetValue(100000);
    gc->GameStart();
    EXPECT_EQ(gc->State, GameState::Idle);
    EXPECT_TRUE(capture.HasError("GameController::GameStart(): "));
}

TEST_F(GameControllerTest, StateTable) {
    EXPECT_EQ(gc->State, GameState::Idle);
    gc->GameStart();
    EXPECT_EQ(gc->State, GameState::Gaming);
    gc->GamePause();
    EXPECT_EQ(gc->State, GameState::Pausing);
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    gc->GameResume();
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    gc->TimeOut();
    EXPECT_EQ(gc->State, GameState::Clearing);
    gc->ContinueGameByAddTime();
    EXPECT_EQ(gc->State, GameState::Gaming);
    gc->BoxOut();
    EXPECT_EQ(gc->State, GameState::Clearing);
    // Stopped by hand, so the check below shows that GameIdle() itself sets the time running
    // again.
    engine::Time::SetTimeScale(0);
    gc->GameIdle(0);
    EXPECT_EQ(gc->State, GameState::Idle);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
}

TEST_F(GameControllerTest, ALevelCanBeContinuedTwiceTimeOutsAndFullTraysTogether) {
    gc->GameStart();
    // The requested window is returned while fewer than two revives are used; at two it becomes
    // "FailedWindow". Both kinds of loss draw on the same count: 0 here, 1 after the added time, 2
    // after the cleared box.
    EXPECT_EQ(gc->LostLevelWindow("TimeOutWindow"), "TimeOutWindow");
    gc->TimeOut();
    gc->ContinueGameByAddTime();
    EXPECT_EQ(gc->LostLevelWindow("BoxOutWindow"), "BoxOutWindow");
    gc->BoxOut();
    gc->ContinueGameByClearBox();
    EXPECT_EQ(gc->revivedCount, 2);
    EXPECT_EQ(gc->LostLevelWindow("TimeOutWindow"), "FailedWindow");
}

TEST_F(GameControllerTest, NextKeepsTheRevivesUsedWhileHomeAndRestartResetThem) {
    gc->GameStart();
    gc->TimeOut();
    gc->ContinueGameByAddTime();
    // GameStart() keeps the count at 1, while GameRestart() sets it to 0.
    gc->GameStart(); // "next" on the success screen
    EXPECT_EQ(gc->revivedCount, 1);
    gc->GameRestart();
    EXPECT_EQ(gc->revivedCount, 0);
    gc->TimeOut();
    gc->ContinueGameByAddTime();
    // Set by hand, so that GameIdle() has something to clear.
    gc->isGameWindowCover = true;
    gc->GameIdle(3);
    EXPECT_EQ(gc->revivedCount, 0);
    EXPECT_FALSE(gc->isGameWindowCover);
}

#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"

using PassLevelTest = GameControllerTest;

TEST_F(PassLevelTest, PotCoinsGrowBy100UpTo1500) {
    struct Case {
        int before, after;
    };
    // The result is the smaller of before + 100 and 1500: 1450 gives 1500, not 1550, and 1500
    // stays as it is.
    for (Case c : {Case{0, 100}, Case{1300, 1400}, Case{1400, 1500}, Case{1450, 1500}, Case{1500, 1500}}) {
        PlayerData::PotCoinCount.SetValue(c.before);
        gc->PassLevel();
        EXPECT_EQ(PlayerData::PotCoinCount.Value(), c.after) << c.before;
    }
}

TEST_F(PassLevelTest, PlaysThePassLevelSound) {
    SoundController* sound = SoundController::Instance();
    // No source exists for this sound until it is first played, so the one found below comes from
    // PassLevel().
    ASSERT_EQ(sound->GetSound(SoundType::PassLevel), nullptr);
    gc->PassLevel();
    engine::AudioSource* source = sound->GetSound(SoundType::PassLevel);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->Loop());
    EXPECT_FLOAT_EQ(source->Pitch(), 1);
}

TEST_F(PassLevelTest, PassingLevelsOneAndTwoUnlocksTheProps) {
    PlayerData::CurLevel().SetValue(1);
    gc->starCount = 7;
    gc->PassLevel();
    EXPECT_EQ(PlayerData::CurLevel().Value(), 2);
    EXPECT_TRUE(PlayerData::IsUnlockRemind().Value());
    EXPECT_FALSE(PlayerData::IsUnlockFreeze().Value());
    EXPECT_EQ(gc->starCount, 0);
    // PassLevel() moved the level on to 2, so this second call passes level 2 and unlocks the
    // freeze prop.
    gc->PassLevel();
    EXPECT_TRUE(PlayerData::IsUnlockFreeze().Value());
}

#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"

TEST_F(PassLevelTest, TheFirstTwentyLevelsReportTheirPassToAnalytics) {
    engine::host::HostTransport::Reset();
    // The scripted host takes the activity's place and records the calls made to it, so the test
    // can read back which events were sent.
    auto host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
    PlatformController::Init();
    auto levelEvents = [&] {
        std::vector<std::string> names;
        // Other calls to the host are skipped; the first argument of logEvent is the event's name.
        for (const auto& c : host->Calls())
            if (c.method == "logEvent") names.push_back(engine::host::ToText(c.args[0]));
        return names;
    };
    struct Case {
        int level;
        std::vector<std::string> events;
    };
    // The event names the level just passed, padded to two digits, although PassLevel() also
    // raises the current level. 20 is the last level reported and 21 sends nothing.
    for (const Case& c : {Case{1, {"Level_01"}}, Case{20, {"Level_20"}}, Case{21, {}}}) {
        // Drops the calls of the case before, so each comparison sees only its own events.
        host->ClearCalls();
        PlayerData::CurLevel().SetValue(c.level);
        gc->PassLevel();
        EXPECT_EQ(levelEvents(), c.events) << "level " << c.level;
    }
    // These are static and outlive the fixture; left in place, the scripted host would still be
    // there for later tests.
    engine::host::HostTransport::Reset();
    PlatformController::Reset();
    AnalysisController::Reset();
}
