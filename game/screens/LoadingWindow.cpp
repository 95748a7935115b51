/*
 * Runs the start-up as parallel activities that meet in three flags: LoadingCo sets loaded,
 * LoadingAssetBundleCo sets isLoadedAssetBundle and LoginSuccess sets logined. The one that ends
 * last finds the other two set and calls Completed. RegistOrLogin is the entry to signing in: when
 * something it needs is missing it starts WaitForAnalysisCallback, which calls it again at the
 * end, and the retry of a failed request comes back to it too. ServerWatchCo runs beside them and
 * tells the player when the server stays silent.
 */
#include "game/screens/LoadingWindow.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LocalizationText.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/platform/AnalysisController.h"
#include "game/screens/NetErrorWindow.h"
#include "game/tables/TextKeys.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <cmath>

void LoadingWindow::Start() {
    RegistOrLogin();
    ShowProgress();
    StartRoutine(LoadingCo());
    StartRoutine(LoadingAssetBundleCo());
    StartRoutine(ServerWatchCo());
}

void LoadingWindow::OnDisable() {
    // A wait cut short (the screen was closed meanwhile) takes its covering window with it.
    if (!waiting_)
        return;
    // Cleared so that a later RegistOrLogin may start a new wait; it starts none while this is
    // true.
    waiting_ = false;
    if (UIFrameWork::UIManager::HasInstance() && UIFrameWork::UIManager::Instance()->IsShowWindow("NetLoadingWindow"))
        UIFrameWork::UIManager::Instance()->HideWindow("NetLoadingWindow");
}

void LoadingWindow::Report(const std::string& what) {
    if (onProgress)
        onProgress(what);
}

// ---- sign-in ---------------------------------------------------------------------------------

void LoadingWindow::RegistOrLogin() {
    // A server time of 0 means it has not arrived yet, and then neither request is sent, stored
    // token or not.
    if (UserInfo::Ts() != 0 && !UserInfo::UserToken().empty()) {
        Report("logging in with the stored token");
        SignIn(&NetManager::Login);
        return;
    }
    // attributionGivenUp_ stands in for Received after a wait that ran out; without it this test
    // would fail again and another full wait would begin.
    if (UserInfo::Ts() != 0 && UserInfo::UserToken().empty() && (AnalysisController::Received || attributionGivenUp_)) {
        Regist();
        return;
    }
    // A retry can come while the wait is still running. A second routine beside it would end in a
    // second sign-in.
    if (!waiting_)
        StartRoutine(WaitForAnalysisCallback());
}

void LoadingWindow::Regist() {
    Report(fmt::format("registering (install attribution {})", AnalysisController::UserType));
    SignIn(&NetManager::Regist);
}

// Login and Regist take the same two callbacks, so one body serves both. The answer may come after
// the screen is gone, so the callbacks test a reference instead of using this directly.
void LoadingWindow::SignIn(void (NetManager::*request)(Action successCallback, Action errorCallback)) {
    // A failure's retry (the error window's button) decides again between login and registration.
    engine::Ref<LoadingWindow> self(this);
    // Only success clears it, so it also stays set while a failed request waits for its retry;
    // ServerWatchCo then holds its count at 0 because the error window is up.
    signingIn_ = true;
    (NetManager::Instance()->*request)(
        [self] {
            if (!self)
                return;
            self->signingIn_ = false;
            self->LoginSuccess();
        },
        [self] {
            if (self)
                self->RegistOrLogin();
        });
}

engine::Routine LoadingWindow::WaitForAnalysisCallback() {
    waiting_ = true;
    UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow");
    if (UserInfo::Ts() == 0)
        Report("waiting for the server time");
    // This wait has no limit of its own; ServerWatchCo tells the player when it drags on.
    while (UserInfo::Ts() == 0)
        co_await engine::EndOfFrame();
    // The loading window may have given way to the error window meanwhile.
    UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow");
    // Only registering needs the attribution: a device with a token logs in without it.
    if (UserInfo::UserToken().empty() && !AnalysisController::Received) {
        Report("waiting for the install attribution");
        // Counted from here, so time spent waiting for the server is not charged to the
        // attribution. With a limit of 15 and frames of 0.5 s the loop ends after 30 frames.
        float waited = 0;
        while (!AnalysisController::Received && (attributionWaitLimit <= 0 || waited < attributionWaitLimit)) {
            co_await engine::EndOfFrame();
            waited += engine::Time::UnscaledDeltaTime();
        }
        if (!AnalysisController::Received) {
            // Registering reports the attribution type it knows: organic until the host says otherwise.
            Dbg::LogWarning(fmt::format("LoadingWindow::WaitForAnalysisCallback(): no install attribution after {} s; "
                                        "registering without it",
                                        attributionWaitLimit));
            attributionGivenUp_ = true;
        }
    }
    // Cleared before RegistOrLogin, which would otherwise take this wait as still under way and
    // start no other if it needed one.
    waiting_ = false;
    UIFrameWork::UIManager::Instance()->HideWindow("NetLoadingWindow");
    RegistOrLogin();
}

engine::Routine LoadingWindow::ServerWatchCo() {
    float waited = 0;
    bool toldOfTime = false, toldOfSignIn = false; // what the error window says is missing
    // Failed requests use the same error window, so the message is checked too: this routine hides
    // the window only while it speaks of a silent server.
    auto told = [] {
        UIFrameWork::UIManager* ui = UIFrameWork::UIManager::Instance();
        return ui->IsShowWindow(NetErrorWindow::Name) && NetErrorWindow::message == NetErrorWindow::Message::NoServer;
    };
    while (!logined) {
        co_await engine::EndOfFrame();
        UIFrameWork::UIManager* ui = UIFrameWork::UIManager::Instance();
        if (toldOfTime && UserInfo::Ts() != 0 && told())
            ui->HideWindow(NetErrorWindow::Name); // the server has answered after all
        // Drops once the time is known, so that a NoServer window opened later for a missing
        // sign-in answer is not hidden by the test above.
        toldOfTime = toldOfTime && UserInfo::Ts() == 0;
        // Only a wait on the server counts; a failed request has its own error window up already.
        bool waitingOnServer = UserInfo::Ts() == 0 || signingIn_;
        // Only unbroken waiting adds up. With a limit of 10, a wait of 9 s falls back to 0 in a
        // frame where the error window is up, and after that window closes a full 10 s must pass
        // before the next message.
        waited =
            waitingOnServer && !ui->IsShowWindow(NetErrorWindow::Name) ? waited + engine::Time::UnscaledDeltaTime() : 0;
        // A limit of 0 or less turns the message off; the loop then just runs until the sign-in.
        if (serverWaitLimit <= 0 || waited < serverWaitLimit)
            continue;
        waited = 0;
        (UserInfo::Ts() == 0 ? toldOfTime : toldOfSignIn) = true;
        engine::Log::Error(fmt::format("LoadingWindow::ServerWatchCo(): no {} after {} s; the player is told",
                                       UserInfo::Ts() == 0 ? "server time" : "sign-in answer", serverWaitLimit));
        Report("the server does not answer");
        // Only the covering window goes; the wait or request behind it continues, and
        // RetryAfterNoServer shows the window again.
        ui->HideWindow("NetLoadingWindow");
        engine::Ref<LoadingWindow> self(this);
        NetErrorWindow::Open(NetErrorWindow::Message::NoServer, [self] {
            if (self)
                self->RetryAfterNoServer();
        });
    }
    if ((toldOfTime || toldOfSignIn) && told())
        UIFrameWork::UIManager::Instance()->HideWindow(NetErrorWindow::Name);
}

void LoadingWindow::RetryAfterNoServer() {
    // What is under way goes on; the retry only asks at once what is still missing.
    if (UserInfo::Ts() == 0) {
        // WaitForAnalysisCallback is still polling for the time and moves on by itself once it is
        // there, so no new wait is started here.
        GameEntry::Instance()->RequestUnixTime();
        UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow");
    } else if (signingIn_) {
        // The request is still unanswered, so no second one is sent.
        UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow");
    } else {
        RegistOrLogin();
    }
}

void LoadingWindow::LoginSuccess() {
    logined = true;
    Report(fmt::format("signed in as user {} (account level {}, energy {}/{}, cash {} cents)", UserInfo::UserId(),
                       UserInfo::CurLevel, UserInfo::Strength, UserInfo::MaxStrength, UserInfo::Usd));
    if (loaded && isLoadedAssetBundle)
        Completed();
}

// ---- bar and bundles -------------------------------------------------------------------------

void LoadingWindow::ShowProgress() {
    // Rounded down, so 100% is not shown early: 3.49 s of 5 gives 69.8 and shows 69%. A length of
    // 0 counts as full and avoids the division.
    if (engine::Text* t = progress.Get())
        t->text = fmt::format("{}%", loadingTime > 0 ? static_cast<int>(std::floor(curTime * 100 / loadingTime)) : 100);
    if (engine::Slider* s = slider.Get())
        s->SetValue(loadingTime > 0 ? curTime / loadingTime : 1.0f);
}

engine::Routine LoadingWindow::LoadingCo() {
    while (curTime < loadingTime) {
        co_await engine::EndOfFrame();
        curTime += engine::Time::UnscaledDeltaTime();
        if (curTime >= loadingTime) {
            // Held at the full length, since a long last frame could overshoot: 4.9 s plus 0.5 s
            // would show 108%.
            curTime = loadingTime;
            loaded = true;
        }
        ShowProgress();
        // If the bar fills before the others are done, the loop ends without completing, and
        // LoginSuccess or LoadingAssetBundleCo later finds loaded set.
        if (loaded && logined && isLoadedAssetBundle) {
            Completed();
            co_return;
        }
    }
    loaded = true; // a bar of no length is full at once
}

engine::Routine LoadingWindow::LoadingAssetBundleCo() {
    co_await engine::EndOfFrame();
    AssetBundleManager* bundles = AssetBundleManager::Instance();
    bundles->Load();
    // A named failed file ends the wait as well; without that test a bundle that cannot open would
    // hold the routine here for good.
    while (!bundles->IsInited() && bundles->failedFile.empty())
        co_await engine::EndOfFrame();
    if (!bundles->IsInited()) {
        // isLoadedAssetBundle stays false on this path, so a sign-in that succeeds later does not
        // open the main screen.
        StopForDamagedFile(bundles->failedFile, bundles->failure);
        co_return;
    }
    isLoadedAssetBundle = true;
    Report("asset bundles open");
    if (loaded && logined)
        Completed();
}

void LoadingWindow::StopForDamagedFile(const std::string& file, const std::string& why) {
    Report(why);
    // A full bar would promise a game that is not coming: the message takes its place.
    if (engine::Slider* bar = slider.Get())
        bar->GetNode().SetActive(false);
    if (LocalizationText* tip = txtTip.Get()) {
        tip->SetKey(TextKeys::DamagedGameFile);
        tip->SetInsertText(file);
    }
    if (GameEntry::HasInstance())
        GameEntry::Instance()->Stop(why, damagedFileSeconds);
}

void LoadingWindow::Completed() {
    if (completed_)
        return; // whichever activity finishes last calls it, once
    // The three flags stay true, so a repeated LoginSuccess would pass its test again; this flag
    // stops it from opening the main screen twice.
    completed_ = true;
    Hide();
    UIFrameWork::UIManager::Instance()->ShowWindow("MainWindow");
    Report("main screen opened");
}

// Lists the references and the time settings; run-time state such as curTime and the three flags
// is left out.
TRAYFALL_COMPONENT(LoadingWindow) {
    type.Field("slider", &LoadingWindow::slider)
        .Field("progress", &LoadingWindow::progress)
        .Field("txtTip", &LoadingWindow::txtTip)
        .Field("damagedFileSeconds", &LoadingWindow::damagedFileSeconds)
        .Field("loadingTime", &LoadingWindow::loadingTime)
        .Field("attributionWaitLimit", &LoadingWindow::attributionWaitLimit)
        .Field("serverWaitLimit", &LoadingWindow::serverWaitLimit);
}
