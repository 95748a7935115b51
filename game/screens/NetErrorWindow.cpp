/*
 * Keeps one error window for every failure, with its message and two actions in static members
 * that outlast a single showing. Open writes them before it shows the window, so Start and
 * RefreshDisplay read the current ones, and the buttons run whatever was stored last.
 */
#include "game/screens/NetErrorWindow.h"

#include "game/localization/LocalizationText.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

const char* NetErrorWindow::TextKey(Message what) {
    switch (what) {
    case Message::SignInLost:
        return TextKeys::SignInLost;
    case Message::AccountClosed:
        return TextKeys::AccountClosed;
    case Message::UpdateNeeded:
        return TextKeys::UpdateNeeded;
    case Message::NoServer:
        return TextKeys::NoServer;
    case Message::ConnectionLost:
        break;
    }
    // ConnectionLost arrives here by its break, and so would a value without a case of its own.
    return TextKeys::ConnectionLost;
}

void NetErrorWindow::Open(Message what, std::function<void()> retry, std::function<void()> close) {
    message = what;
    OnConfirm = std::move(retry);
    OnClose = std::move(close);
    UIFrameWork::UIManager* manager = UIFrameWork::UIManager::Instance();
    manager->ShowWindow(Name);
    // Shown already (a second failure): the one window takes the new message and buttons.
    if (auto* window = manager->GetWindow<NetErrorWindow>(Name))
        window->RefreshDisplay();
}

void NetErrorWindow::Start() {
    ButtonExtension::AddListener(btnRetry.Get(), [this] { OnClickRetry(); });
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    RefreshDisplay();
}

void NetErrorWindow::RefreshDisplay() {
    if (LocalizationText* text = txtMessage.Get())
        text->SetKey(TextKey(message));
    // An empty OnClose converts to false and hides the button; a refresh after a failure that
    // brings an action shows it again.
    if (engine::Button* close = btnClose.Get())
        close->GetNode().SetActive(static_cast<bool>(OnClose));
}

void NetErrorWindow::OnClickRetry() {
    if (OnConfirm) {
        auto confirm = OnConfirm; // the retry may fail at once and set it again
        confirm();
    }
    Hide();
}

void NetErrorWindow::OnClickClose() {
    // Copied, and the window hidden, before the call: an action that opens this window again may
    // then replace OnClose while it runs, and the new showing is not closed by this hide.
    auto close = OnClose;
    Hide();
    if (close)
        close();
}

TRAYFALL_COMPONENT(NetErrorWindow) {
    type.Field("btnRetry", &NetErrorWindow::btnRetry)
        .Field("btnClose", &NetErrorWindow::btnClose)
        .Field("txtMessage", &NetErrorWindow::txtMessage);
}
