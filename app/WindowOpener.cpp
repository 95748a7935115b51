/*
 * Brings the game from start-up to one named window without a player's input. A routine waits
 * frame by frame until the game is ready, then signs in, and the answer to that opens the window.
 * Sign-in repeats for as long as the second callback is the one called.
 */
#include "app/WindowOpener.h"

#include "engine/core/Node.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/ChestInfo.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"
#include "game/ui/WindowParameter.h"

void WindowOpener::Start() { StartRoutine(OpenRoutine()); }

void WindowOpener::Report(const std::string& what) {
    if (onProgress)
        onProgress(what);
}

engine::Routine WindowOpener::OpenRoutine() {
    // The loading screen opens the bundles; the boot asks the server's time, which every request
    // carries.
    while (!GameEntry::HasInstance() || !GameEntry::Instance()->Booted() || !AssetBundleManager::Instance()->IsInited() ||
           UserInfo::Ts() == 0)
        co_await engine::EndOfFrame();
    Report("booted, bundles open, server time known");
    SignIn();
}

void WindowOpener::SignIn() {
    // The answer can arrive after this component is gone; the Ref is then empty and the callbacks
    // do nothing.
    engine::Ref<WindowOpener> self(this);
    auto done = [self] {
        if (self)
            self->Open();
    };
    auto again = [self] {
        if (self)
            self->SignIn();
    };
    // The token is looked at anew on every attempt, so a repeat may log in where the first attempt
    // registered.
    if (UserInfo::UserToken().empty())
        NetManager::Instance()->Regist(done, again);
    else
        NetManager::Instance()->Login(done, again);
}

void WindowOpener::Open() {
    // A further sign-in answer must not open the window twice.
    if (opened_)
        return;
    Report("signed in");
    auto* ui = UIFrameWork::UIManager::Instance();
    ui->HideWindow("LoadingWindow");
    if (windowName == "ChestOpenWindow") {
        GameData::Load();
        const auto& chests = GameData::StarBoxInfoDic();
        auto it = chests.find(PlayerData::CurStarChestLevel().Value());
        // A level without a row in the table gets a fixed chest of 1, 1 and 50, so the window
        // always has one to show.
        ChestInfo chest = it == chests.end() ? ChestInfo(BoxType::Star, 1, 1, 50)
                                             : ChestInfo(BoxType::Star, it->second.remindCount,
                                                         it->second.freezeCount, it->second.coinCount);
        ui->ShowWindow(windowName, UIFrameWork::WindowParameter(chest));
    } else {
        ui->ShowWindow(windowName);
    }
    opened_ = ui->IsShowWindow(windowName);
    Report(opened_ ? windowName + " shown" : "no window \"" + windowName + "\" in the window bundle");
}
