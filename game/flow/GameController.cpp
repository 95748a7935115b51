#include "game/flow/GameController.h"

#include "engine/core/Runtime.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"

#include <fmt/format.h>

const char* ToString(GameState state) {
    switch (state) {
    case GameState::Idle: return "Idle";
    case GameState::Gaming: return "Gaming";
    case GameState::Clearing: return "Clearing";
    case GameState::Pausing: return "Pausing";
    }
    return "?";
}

void GameController::InitGame() { State = GameState::Idle; }

void GameController::GameStart() {
    State = GameState::Gaming;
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
    PlayerData::PotCoinCount.SetValue(pot > 1400 ? 1500 : pot + 100);

    int level = PlayerData::CurLevel().Value();
    if (level <= 20) AnalysisController::TraceEvent(fmt::format("Level_{:02}", level), "");
    PlayerData::CurLevel().SetValue(level + 1);
    if (level + 1 == 2) PlayerData::IsUnlockRemind().SetValue(true);
    else if (level + 1 == 3) PlayerData::IsUnlockFreeze().SetValue(true);

    starCount = 0;
}

void GameController::PassMission() {}

std::string GameController::LostLevelWindow(const std::string& reviveWindow) const {
    return revivedCount < MaxRevives ? reviveWindow : "FailedWindow";
}

void GameController::TimeOut() { GameClear(); }

void GameController::BoxOut() { GameClear(); }

void GameController::GameClear() { State = GameState::Clearing; }

void GameController::ContinueGameByAddTime() {
    ++revivedCount;
    engine::Time::SetTimeScale(1);
    State = GameState::Gaming;
}

void GameController::ContinueGameByClearBox() {
    ++revivedCount;
    engine::Time::SetTimeScale(1);
    State = GameState::Gaming;
}

void GameController::GameFailed() {}

void GameController::GameIdle(int /*starCount*/) {
    State = GameState::Idle;
    Clear();
    engine::Time::SetTimeScale(1);
}

void GameController::GameRestart() {
    Clear();
    GameStart();
}

void GameController::Clear() {
    revivedCount = 0;
    isGameWindowCover = false;
}
