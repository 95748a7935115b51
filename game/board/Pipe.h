// A set of wall pieces that shows with a level and hides with the board. It answers the game-state
// notifications, but nothing in the game sends them to it: its pieces stay as the scene sets them.
#pragma once

#include "game/flow/GameState.h"
#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"

namespace engine {
class Node;
}

class Pipe : public OptimizedComponent, public IGameStateListener {
public:
    engine::Ref<engine::Node> gaBottom, gaTop, gaLeft, gaRight, gaUpwards;
    engine::Ref<engine::Node> gaBackwards; // never switched

    // Deactivates every piece but the backward one.
    void Hide();

    void GameInit() override { Hide(); }
    void GameIdle() override { Hide(); }
    // The bottom piece stays off during play; the others show.
    void GameStart() override;
    void GameClear() override {}
    void GamePause() override {}
    void GameResume() override {}
};
