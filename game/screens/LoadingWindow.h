// The first screen. A bar fills in `loadingTime` seconds of real time while the asset bundles open
// and the player signs in to the game server: a device that holds a login token logs in with it; a
// new device registers, but only once the server time is known and the host's install attribution
// has arrived. When all three are done (bar full, bundles open, signed in), whichever finishes last
// closes the screen and opens the main screen, once. A server that does not answer is no dead end:
// after `serverWaitLimit` s the network-error window says so and offers the retry.
//
// The window lives in the game's scene (not in the window bundle, which it opens itself), beside
// the two network windows its sign-in uses.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"

#include <functional>
#include <string>

class LocalizationText;
class NetManager;

class LoadingWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> progress; // "{0}%"
    engine::Ref<LocalizationText> txtTip; // the line under the bar; names a damaged game file
    // Seconds of real time the message about a damaged game file stands before the game stops.
    float damagedFileSeconds = 8;
    float loadingTime = 5;
    float curTime = 0;
    bool loaded = false;              // the bar is full
    bool logined = false;             // login or registration succeeded
    bool isLoadedAssetBundle = false; // the asset bundles are open
    // Seconds of real time a new device waits for the install attribution before it registers
    // without it (as an organic install); 0 waits for good.
    float attributionWaitLimit = 15;
    // Seconds of real time the screen waits on the server (its time, or a sign-in's answer) before
    // it tells the player with the network-error window; the retries go on meanwhile, and its Retry
    // asks at once.
    float serverWaitLimit = 10;

    // Told what the screen is doing (the program prints it; the game's own log is silenced).
    static inline std::function<void(const std::string&)> onProgress;

    std::string TypeName() const override { return "LoadingWindow"; }

    void Start() override;
    void OnDisable() override;
    // Logs in with the stored token, registers a new device, or waits for what registering needs.
    void RegistOrLogin();
    void Regist();
    // The sign-in has succeeded.
    void LoginSuccess();
    void Completed();
    bool IsCompleted() const { return completed_; }
    // WaitForAnalysisCallback is under way.
    bool IsWaiting() const { return waiting_; }

private:
    using Action = std::function<void()>;
    // Sends the login or the registration with this screen's two callbacks.
    void SignIn(void (NetManager::*request)(Action successCallback, Action errorCallback));
    engine::Routine LoadingCo();
    engine::Routine LoadingAssetBundleCo();
    engine::Routine WaitForAnalysisCallback();
    engine::Routine ServerWatchCo();
    void RetryAfterNoServer();
    // A bundle that cannot be opened: the player is told which file, then the game stops.
    void StopForDamagedFile(const std::string& file, const std::string& why);
    void ShowProgress();
    void Report(const std::string& what);
    bool completed_ = false;
    bool waiting_ = false;
    bool attributionGivenUp_ = false;
    bool signingIn_ = false; // a login or registration is under way
};
