/*
 * Adds a close button to the shared switches; a click tells the ad helper first and then hides the
 * window.
 */
#include "game/screens/SettingWindow.h"

#include "game/platform/AdHelper.h"
#include "game/ui/ButtonExtension.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

void SettingWindow::Start() {
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    SwitchesWindow::Start();
}

void SettingWindow::OnClickClose() {
    AdHelper::OnCloseSettingWindow();
    Hide();
}

TRAYFALL_COMPONENT(SettingWindow) {
    type.Base<SwitchesWindow>().Field("btnClose", &SettingWindow::btnClose);
}
