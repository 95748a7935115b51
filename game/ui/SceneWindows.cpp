#include "game/ui/SceneWindows.h"

#include "engine/core/Prefab.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

// ---- network windows -------------------------------------------------------------------------

void NetErrorWindow::Start() {
    ButtonExtension::AddListener(btnRetry.Get(), [this] { OnClickRetry(); });
}

void NetErrorWindow::OnClickRetry() {
    // OnConfirm stays set: each failure sets it again before the window opens.
    if (OnConfirm) {
        auto confirm = OnConfirm;
        confirm();
    }
    Hide();
}

TRAYFALL_COMPONENT(NetLoadingWindow) {}
TRAYFALL_COMPONENT(NetErrorWindow) {
    type.Field("btnRetry", &NetErrorWindow::btnRetry);
}
