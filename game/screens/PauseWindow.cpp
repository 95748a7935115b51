/*
 * Leads out of a paused level in one of two ways: continue resumes the level and closes the popup,
 * home closes popup and game window and sends the controller to idle.
 */
#include "game/screens/PauseWindow.h"

#include "game/flow/GameController.h"
#include "game/platform/AnalysisController.h"
#include "game/screens/GameWindow.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

void PauseWindow::Start() {
    ButtonExtension::AddListener(btnContinue.Get(), [this] { OnClickContinue(); });
    ButtonExtension::AddListener(btnHome.Get(), [this] { OnClickHome(); });
    // This override replaces the base Start, so the switches are set up only through this call.
    SwitchesWindow::Start();
}

void PauseWindow::OnClickContinue() {
    Continue();
}

void PauseWindow::Continue() {
    GameController::Instance()->GameResume(); // time scale 1, the level goes on
    Hide();
}

void PauseWindow::OnClickHome() {
    AnalysisController::TraceEvent("click_pause_home", "");
    Hide();
    // The popup hides only itself; the game window beneath needs its own call.
    UIFrameWork::UIManager::Instance()->HideWindow(GameWindow::Name);
    GameController::Instance()->GameIdle(0);
}

TRAYFALL_COMPONENT(PauseWindow) {
    type.Base<SwitchesWindow>().Field("btnContinue", &PauseWindow::btnContinue).Field("btnHome", &PauseWindow::btnHome);
}
