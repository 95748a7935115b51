/*
 * Ties three toggles to the music, sound and vibration settings. Start attaches the listeners and
 * then refreshes; RefreshDisplay writes the settings into the toggles with notification, so the
 * handlers can run then as well. They tell the two cases apart by the syncing_ count: above zero
 * they return early, otherwise they trace the click and store the new state.
 */
#include "game/screens/SwitchesWindow.h"

#include "game/foundation/SoundController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

void SwitchesWindow::Start() {
    if (engine::Toggle* t = toggleMusic.Get())
        t->onValueChanged.AddListener([this](bool on) { OnToggleMusic(on); });
    if (engine::Toggle* t = toggleSound.Get())
        t->onValueChanged.AddListener([this](bool on) { OnToggleSounc(on); });
    if (engine::Toggle* t = toggleVibration.Get())
        t->onValueChanged.AddListener([this](bool on) { OnToggleVibration(on); });
    // A virtual call: in a derived window its override runs, so what that needs must be set up
    // beforehand.
    RefreshDisplay();
}

void SwitchesWindow::RefreshDisplay() {
    // Lasts until the method returns.
    Syncing syncing(*this);
    // With notification, so that the switches' on and off looks follow.
    if (engine::Toggle* t = toggleMusic.Get())
        t->SetIsOn(SoundController::Instance()->IsMusicOn());
    if (engine::Toggle* t = toggleSound.Get())
        t->SetIsOn(SoundController::Instance()->IsSoundOn());
    if (engine::Toggle* t = toggleVibration.Get())
        t->SetIsOn(PlatformController::IsVibrator());
}

void SwitchesWindow::OnToggleMusic(bool isOn) {
    // Here and in the two handlers below, a refresh that flips the switch would otherwise be
    // traced as a click.
    if (IsSyncing())
        return;
    AnalysisController::TraceEvent("click_music", "");
    SoundController::Instance()->SetIsMusicOn(isOn);
}

void SwitchesWindow::OnToggleSounc(bool isOn) {
    if (IsSyncing())
        return;
    AnalysisController::TraceEvent("click_voice", "");
    SoundController::Instance()->SetIsSoundOn(isOn);
}

void SwitchesWindow::OnToggleVibration(bool isOn) {
    if (IsSyncing())
        return;
    AnalysisController::TraceEvent("click_shock", "");
    PlatformController::SetIsVibrator(isOn);
}

TRAYFALL_COMPONENT(SwitchesWindow) {
    type.Field("toggleMusic", &SwitchesWindow::toggleMusic)
        .Field("toggleSound", &SwitchesWindow::toggleSound)
        .Field("toggleVibration", &SwitchesWindow::toggleVibration);
}
