/*
 * Fills in what ReviveWindow leaves open: the video reason for a time-out and the controller's
 * continue that adds time.
 */
#include "game/screens/TimeOutWindow.h"

#include "game/flow/GameController.h"
#include "game/rewards/VideoReason.h"

#include "engine/core/Prefab.h"

const char* TimeOutWindow::AdReason() const {
    return VideoReason::timeOut;
}

void TimeOutWindow::Revive() {
    GameController::Instance()->ContinueGameByAddTime();
}

TRAYFALL_COMPONENT(TimeOutWindow) {
    type.Base<ReviveWindow>();
}
