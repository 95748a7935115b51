/*
 * Moves a level through its states and keeps the windows, the board, the terrain and the time
 * scale in step with State. GameStart sets Gaming; the level then ends through PassLevel, or
 * through TimeOut and BoxOut, which both pass GameClear into Clearing. The two continues lead from
 * a lost level back to Gaming and share revivedCount. GameIdle and GameRestart call Clear, which
 * resets the revives and the board.
 */
#include "game/flow/GameController.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "game/board/ItemManager.h"
#include "game/board/Terrain.h"
#include "game/foundation/SoundController.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"
#include "game/ui/WindowParameter.h"

#include "game/platform/AnalysisController.h"

#include <fmt/format.h>

using UIFrameWork::UIManager;
using UIFrameWork::WindowParameter;

const char* ToString(GameState state) {
    switch (state) {
    case GameState::Idle: return "Idle";
    case GameState::Gaming: return "Gaming";
    case GameState::Clearing: return "Clearing";
    case GameState::Pausing: return "Pausing";
    }
    return "?";
}

void GameController::InitGame() {
    State = GameState::Idle;
    if (terrain)
        terrain->GameInit();
    if (itemManager)
        itemManager->mainCamera = engine::Camera::Main();
}

void GameController::GameStart() {
    float levelTime = 0;
    // The time is read before a window or State changes, so a failure here leaves the player on
    // the screen they were on.
    try {
        levelTime = GameData::LevelTime();
    } catch (const std::exception& e) {
        // The screens never start a level past the last one; if one asks anyway, stay put.
        engine::Log::Error(std::string("GameController::GameStart(): ") + e.what());
        return;
    }
    UIManager* ui = UIManager::Instance();
    ui->HideWindow("MainWindow");
    ui->ShowWindow("GameWindow", WindowParameter(levelTime));
    State = GameState::Gaming;
    if (itemManager)
        itemManager->CreateItems();
    else
        engine::Log::Error("GameController::GameStart(): no board in the scene to drop the items");
    if (terrain)
        terrain->GameStart();
    starCount = 0;
}

void GameController::GamePause() {
    engine::Time::SetTimeScale(0);
    State = GameState::Pausing;
}

void GameController::GameResume() {
    engine::Time::SetTimeScale(1);
    State = GameState::Gaming;
}

void GameController::PassLevel() {
    // The pot fills by 100 a level and never passes 1500 this way.
    int pot = PlayerData::PotCoinCount.Value();
    // A pot of 1400 reaches 1500 by the sum, while 1450 is set to 1500 instead of 1550.
    PlayerData::PotCoinCount.SetValue(pot > 1400 ? 1500 : pot + 100);
    SoundController::Instance()->PlaySound(SoundType::PassLevel, false, 1);

    int level = PlayerData::CurLevel().Value();
    // The event names the level just passed, so the number is read before it advances: level 7
    // sends Level_07, and levels above 20 send nothing.
    if (level <= 20) AnalysisController::TraceEvent(fmt::format("Level_{:02}", level), "");
    PlayerData::CurLevel().SetValue(level + 1);
    // Compares the level now reached: passing level 1 sets the first flag, passing level 2 the
    // second.
    if (level + 1 == 2) PlayerData::IsUnlockRemind().SetValue(true);
    else if (level + 1 == 3) PlayerData::IsUnlockFreeze().SetValue(true);

    UIManager::Instance()->HideWindow("GameWindow");
    UIManager::Instance()->ShowWindow("SuccessWindow", WindowParameter(starCount));
    starCount = 0;
    // The level has advanced here already; the server hears of the pass unless the account's mode
    // says levels are not reported.
    if (UserInfo::N1 == 0)
        PassMission();
}

void GameController::PassMission() {
    // The error window's button sends the report again.
    NetManager::Instance()->PassMission(nullptr, [] { GameController::Instance()->PassMission(); }, UserInfo::CurLevel);
}

std::string GameController::LostLevelWindow(const std::string& reviveWindow) const {
    // With MaxRevives at 2, revive counts of 0 and 1 open the revive screen and 2 opens the
    // failure screen.
    return revivedCount < MaxRevives ? reviveWindow : "FailedWindow";
}

bool GameController::IsLevelOver() const {
    // Pausing does not count as over: a loss reported while the game is paused still ends the
    // level.
    return State == GameState::Clearing || State == GameState::Idle;
}

void GameController::TimeOut() {
    // The clock running out while the seventh item flies: the level ends once, by whichever came
    // first.
    if (IsLevelOver())
        return;
    // This sets Clearing before the windows change, so a BoxOut that follows returns at its own
    // guard and opens no second window.
    GameClear();
    UIManager::Instance()->HideWindow("GameWindow");
    UIManager::Instance()->ShowWindow(LostLevelWindow("TimeOutWindow"));
}

void GameController::BoxOut() {
    if (IsLevelOver())
        return;
    GameClear();
    UIManager::Instance()->HideWindow("GameWindow");
    UIManager::Instance()->ShowWindow(LostLevelWindow("BoxOutWindow"));
}

void GameController::GameClear() {
    State = GameState::Clearing;
    if (terrain)
        terrain->GameClear();
}

void GameController::ContinueGameByAddTime() {
    // The countdown restarts at 60 seconds.
    UIManager::Instance()->ShowWindow("GameWindow", WindowParameter(60.0f));
    // Counted when the level goes on, not when the revive screen opens, so an offer turned down
    // uses up no revive.
    ++revivedCount;
    engine::Time::SetTimeScale(1);
    State = GameState::Gaming;
}

void GameController::ContinueGameByClearBox() {
    // No parameter: the countdown goes on from where it stopped.
    UIManager::Instance()->ShowWindow("GameWindow");
    ++revivedCount;
    if (itemManager)
        itemManager->ThrowBackBoxItems();
    engine::Time::SetTimeScale(1);
    State = GameState::Gaming;
}

void GameController::GameFailed() { UIManager::Instance()->ShowWindow("FailedWindow"); }

void GameController::GameIdle(int stars) {
    UIManager::Instance()->ShowWindow("MainWindow", WindowParameter(stars));
    State = GameState::Idle;
    Clear();
    // A level may be left while GamePause holds the time scale at 0; without this line scaled time
    // would stay stopped on the main screen.
    engine::Time::SetTimeScale(1);
}

void GameController::GameRestart() {
    // Clear has to come first: after GameStart it would call ClearItems on the board that was just
    // filled.
    Clear();
    GameStart();
}

void GameController::Clear() {
    revivedCount = 0;
    if (itemManager)
        itemManager->ClearItems();
    if (terrain)
        terrain->GameIdle();
    isGameWindowCover = false;
}

TRAYFALL_COMPONENT(GameController) {
    type.Field("itemManager", &GameController::itemManager).Field("terrain", &GameController::terrain);
}
