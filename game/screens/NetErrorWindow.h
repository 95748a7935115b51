// Shown on the top layer when a server request failed; its button runs the retry the failed
// request left in OnConfirm, then closes the window. It lives in the game's scene, under the window
// manager's windows node, like the loading window. A second failure while it is up keeps the one
// window and replaces the retry.
//
// The window says what went wrong (a lost connection, a sign-in the server no longer knows, a
// closed account, an old version, a server that cannot be reached at start). Its Close button is
// shown only when the request that failed may be left undone (OnClose set): a level start, a video's
// energy, a wheel spin, a withdrawal. A sign-in and a level pass have no way round them, so the
// window then offers the retry alone.
#pragma once

#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"

#include <functional>

namespace engine {
class Button;
}
class LocalizationText;

class NetErrorWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "NetErrorWindow";

    // What the window tells the player; each is a text key of the language table.
    enum class Message { ConnectionLost, SignInLost, AccountClosed, UpdateNeeded, NoServer };
    static const char* TextKey(Message message);

    // Set by the server client to the failed request's error callback each time it opens this
    // window; never cleared (each failure sets it again). None: the button only closes the window.
    static inline std::function<void()> OnConfirm;
    // What Close does after hiding the window; none hides the Close button.
    static inline std::function<void()> OnClose;
    static inline Message message = Message::ConnectionLost;

    engine::Ref<engine::Button> btnRetry;
    engine::Ref<engine::Button> btnClose;
    engine::Ref<LocalizationText> txtMessage;

    // Sets the message, the retry and the way out, and shows the window (or refreshes it when up).
    static void Open(Message what, std::function<void()> retry, std::function<void()> close = nullptr);

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Translucence; }
    void Start() override;
    void RefreshDisplay() override;
    void OnClickRetry();
    void OnClickClose();
};
