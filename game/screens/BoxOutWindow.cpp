/*
 * Supplies boxOut as the ad reason and answers a revive by having GameController continue the game
 * with the box cleared.
 */
#include "game/screens/BoxOutWindow.h"

#include "game/flow/GameController.h"
#include "game/rewards/VideoReason.h"

#include "engine/core/Prefab.h"

const char* BoxOutWindow::AdReason() const {
    return VideoReason::boxOut;
}

void BoxOutWindow::Revive() {
    GameController::Instance()->ContinueGameByClearBox();
}

TRAYFALL_COMPONENT(BoxOutWindow) {
    type.Base<ReviveWindow>();
}
