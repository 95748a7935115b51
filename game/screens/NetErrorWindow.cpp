#include "game/screens/NetErrorWindow.h"

#include "game/ui/ButtonExtension.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

void NetErrorWindow::Start() {
    ButtonExtension::AddListener(btnRetry.Get(), [this] { OnClickRetry(); });
}

void NetErrorWindow::OnClickRetry() {
    if (OnConfirm) {
        auto confirm = OnConfirm; // the retry may fail at once and set it again
        confirm();
    }
    Hide();
}

TRAYFALL_COMPONENT(NetErrorWindow) {
    type.Field("btnRetry", &NetErrorWindow::btnRetry);
}
