// The scene around the board: the floor, the four walls and the tray holder, laid out for the UI
// resolution. The camera looks down on the x-z plane; one UI pixel is 0.01 scene units, x to the
// right and z up the screen. The terrain is hidden until a level starts and again after it.
#pragma once

#include "game/flow/GameState.h"
#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"
#include "engine/render/Rect.h"

#include <vector>

namespace engine {
class SpriteRenderer;
class Transform;
} // namespace engine

class Terrain : public OptimizedComponent, public IGameStateListener {
public:
    float resultScreenPosY = 251; // the tray's height above the screen's bottom edge, UI pixels
    // The play area as laid out: x 0, y the centre's z, width, height. Not read elsewhere.
    engine::Rect BorderRect;
    engine::Ref<engine::SpriteRenderer> bg;
    engine::Ref<engine::Transform> trPlane;  // the floor
    engine::Ref<engine::Transform> trResult; // the tray's holder
    // The walls; the lower one's node is named "Bottom" (a thrown-back item turns solid past it).
    engine::Ref<engine::Transform> trLeft, trRight, trBottom, trTop;
    float spaceTop = 0;                                         // UI pixels kept free above the play area
    float spaceBottom = 0;                                      // not read
    float spaceMiddle = 0;                                      // UI pixels kept free below the play area, for the tray
    std::vector<engine::Ref<engine::Transform>> resultContents; // the tray slots, left to right

    // Lays out the play area for a UI of `width` x `height` pixels (GameInit uses the window
    // manager's resolution).
    void Layout(float width, float height);

    // Lays out, then hides the terrain.
    void GameInit() override;
    void GameIdle() override;
    void GameStart() override;
    void GameClear() override {}
    void GamePause() override {}
    void GameResume() override {}
};
