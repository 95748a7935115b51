#include "app/LevelStart.h"

#include "app/AutoPlayer.h"
#include "app/LevelReport.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <ostream>

using UIFrameWork::UIManager;

void LevelStarter::Update() {
    if (!started_) {
        // HasInstance is asked first, so Instance() is not called before the entry exists.
        if (!GameEntry::HasInstance() || !GameEntry::Instance()->Booted())
            return;
        // The in-game and result screens come from the window bundle: the level waits for it.
        if (!loadingBundles_) {
            // Set with the first request, so that later updates only poll IsInited and do not load
            // again.
            loadingBundles_ = true;
            UIManager::Instance()->HideWindow("LoadingWindow");
            AssetBundleManager::Instance()->Load();
        }
        if (!AssetBundleManager::Instance()->IsInited())
            return;
        Begin();
        return;
    }
    if (!signingIn_)
        SignIn();
    ItemManager* board = GameController::Instance()->itemManager.Get();
    // The board may be null, in which case the report simply waits for a later update.
    if (!reportedDrop_ && board && !board->isDropping) {
        reportedDrop_ = true;
        out_ << fmt::format("trayfall: level {}: {} items in play after {:.2f} s\n", level_, board->items.size(),
                            engine::Time::TimeSinceStart() - startedAt_);
    }
}

void LevelStarter::Begin() {
    started_ = true;
    startedAt_ = engine::Time::TimeSinceStart();
    // GameStart takes no level number, so the current level has to be set before it is called.
    PlayerData::CurLevel().SetValue(level_);
    GameController* gc = GameController::Instance();
    gc->GameStart();
    ItemManager* board = gc->itemManager.Get();
    // Ids still listed for creation give the count; once that list is empty, the items on the
    // board are counted, and without a board the count is 0.
    size_t count = board ? (board->createItemIds.empty() ? board->items.size() : board->createItemIds.size()) : 0;
    out_ << fmt::format("trayfall: level {} started, {} items\n", level_, count);
}

// As the loading screen does it: once the server time is known, a login with the stored token, or,
// on a device without an account, a registration once the install attribution has arrived.
void LevelStarter::SignIn() {
    if (UserInfo::Ts() == 0)
        return;
    bool hasAccount = !UserInfo::UserToken().empty();
    if (!hasAccount && !AnalysisController::Received)
        return;
    signingIn_ = true;
    engine::Ref<LevelStarter> self(this);
    // The level jumped to still opens its session on the server, as the start button's energy
    // request does: the server pays a pass only against a started level.
    auto opened = [] {};
    auto signedIn = [self, opened] {
        if (!self)
            return;
        self->out_ << fmt::format("trayfall: signed in (account level {}, energy {})\n", UserInfo::CurLevel,
                                  UserInfo::Strength);
        if (UserInfo::N1 == 0)
            NetManager::Instance()->CostStrength(opened, opened);
    };
    auto again = [self] {
        if (self)
            self->signingIn_ = false; // the error window's retry signs in anew
    };
    if (hasAccount)
        NetManager::Instance()->Login(signedIn, again);
    else
        NetManager::Instance()->Regist(signedIn, again);
}

int LevelStarter::Endings() const {
    return static_cast<int>(report_.Endings().size());
}

bool LevelExists(int level, std::string& error) {
    // The lookup is made only for its exception: the entry it returns is dropped, and the
    // exception's text becomes the message.
    try {
        GameData::LevelInfoOf(level);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

// The report is added before the starter because the starter's constructor takes a reference to
// it. The tap counter holds a bare pointer to the player, which sits on the same node; without
// autoplay the function stays empty and the report counts no taps.
LevelStarter* StartLevelAfterBoot(int level, std::ostream& out, bool autoplay) {
    engine::Node* node = engine::Node::Create("LevelStarter");
    AutoPlayer* player = autoplay ? node->AddComponent<AutoPlayer>() : nullptr;
    std::function<int()> taps;
    if (player)
        taps = [player] { return player->Taps(); };
    auto* report = node->AddComponent<LevelReport>(out, std::move(taps));
    return node->AddComponent<LevelStarter>(level, out, *report);
}
