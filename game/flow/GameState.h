// The level states the controller drives, and the notifications the scene objects receive.
#pragma once

enum class GameState : int { Idle = 0, Gaming = 1, Clearing = 2, Pausing = 3 };

const char* ToString(GameState state);

class IGameStateListener {
public:
    virtual ~IGameStateListener() = default;
    virtual void GameInit() = 0;
    virtual void GameIdle() = 0;
    virtual void GameStart() = 0;
    virtual void GameClear() = 0;
    virtual void GamePause() = 0;
    virtual void GameResume() = 0;
};
