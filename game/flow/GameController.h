// The life of one level: start, win, time-out, full tray, continue, pause, return to the main
// screen. It holds the level's star count and the revives used; the in-game screen runs the timer
// and the board judges the tray, and both call back into it.
#pragma once

#include "game/flow/GameState.h"
#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"

#include <string>

class ItemManager;
class Terrain;

class GameController : public SingletonComponent<GameController> {
public:
    // Wired in the scene.
    engine::Ref<ItemManager> itemManager;
    engine::Ref<Terrain> terrain;
    // Public: the in-game screen and the shop write it too.
    GameState State = GameState::Idle;
    int revivedCount = 0;
    int starCount = 0;
    // A popup lies over the in-game screen; the board ignores taps meanwhile.
    bool isGameWindowCover = false;

    // A level may be continued this many times, time-outs and full trays counted together.
    static constexpr int MaxRevives = 2;

    void InitGame();
    void GameStart();
    void GamePause();
    void GameResume();
    void PassLevel();
    void PassMission();
    // The level has been lost (a time-out, a full tray) or none runs: nothing more ends it.
    bool IsLevelOver() const;
    void TimeOut();
    void BoxOut();
    void GameClear();
    void ContinueGameByAddTime();
    void ContinueGameByClearBox();
    void GameFailed();
    void GameIdle(int starCount);
    void GameRestart();
    void Clear();

    // The screen a lost level opens: its revive screen while continues are left, else the failure.
    std::string LostLevelWindow(const std::string& reviveWindow) const;
};
