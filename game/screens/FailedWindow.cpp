/*
 * Plays the failure sound, records the loss, works out how far the next reward is, and reveals one
 * button node late. Show does the counting and fills the texts; ShowComplete then starts the
 * delayed reveal. Both click handlers hide the window before they hand control to GameController.
 */
#include "game/screens/FailedWindow.h"

#include "game/flow/GameController.h"
#include "game/foundation/SoundController.h"
#include "game/localization/LocalizationText.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdHelper.h"
#include "game/platform/AnalysisController.h"
#include "game/screens/ScreenKit.h"
#include "game/tables/GameData.h"
#include "game/ui/ButtonExtension.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"

#include <fmt/format.h>

void FailedWindow::Start() {
    ButtonExtension::AddListener(btnRestart.Get(), [this] { OnClickRestart(); });
    ButtonExtension::AddListener(btnHome.Get(), [this] { OnClickHome(); });
}

void FailedWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter,
                        UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) {
    SoundController::Instance()->PlaySound(SoundType::GameFailed, false, 1);
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    int level = PlayerData::CurLevel().Value();
    if (level <= CountedLevels)
        CountFailure(level);
    RefreshNextReward();
    // Stays hidden until the routine started in ShowComplete activates it after ButtonsDelay.
    if (gaButton)
        gaButton->SetActive(false);
}

// A level without an entry gets 0 first, so Get has something to read. The second loss on level 7
// stores 2 and sends levelfail_07 with failed_count 2.
void FailedWindow::CountFailure(int level) {
    DictionaryData<int, int>& failures = PlayerData::FailedCountDic;
    if (!failures.ContainsKey(level))
        failures.Add(level, 0);
    int count = failures.Get(level) + 1;
    failures.Set(level, count);
    AnalysisController::TraceEvent(fmt::format("levelfail_{:02}", level),
                                   nlohmann::ordered_json{{"failed_count", count}});
}

// Both texts are switched off first, so at most one ends up visible: a non-zero N1 selects the
// chest text, zero the cash text. With no chest entry for the current chest level, neither shows.
void FailedWindow::RefreshNextReward() {
    if (txtNextCash)
        txtNextCash->GetNode().SetActive(false);
    if (txtNextLevel)
        txtNextLevel->GetNode().SetActive(false);
    if (UserInfo::N1 != 0) {
        const auto& chests = GameData::LevelBoxInfoDic();
        auto it = chests.find(PlayerData::CurLevelChestLevel().Value());
        if (it != chests.end() && txtNextLevel) {
            txtNextLevel->GetNode().SetActive(true);
            // The level being played counts too: a chest unlocking at 10 seen from level 7 gives
            // 4.
            txtNextLevel->SetInsertText(it->second.unlockLevel - PlayerData::CurLevel().Value() + 1);
        }
    } else if (txtNextCash) {
        const UserInfo::PassRewardInfo& reward = UserInfo::passRewardInfo;
        // Passing this level would pay cash: one level to go.
        bool thisPays = reward.This == UserInfo::CurLevel && reward.Type == ScreenKit::CashReward;
        txtNextCash->GetNode().SetActive(true);
        // Same counting as for chests: Next 12 at level 9 gives 4.
        txtNextCash->SetInsertText(thisPays ? 1 : reward.Next - UserInfo::CurLevel + 1);
    }
}

void FailedWindow::ShowComplete() {
    UIBaseWindow::ShowComplete();
    StartRoutine(ScreenKit::ActivateAfter(gaButton, ScreenKit::ButtonsDelay));
}

void FailedWindow::OnClickRestart() {
    AnalysisController::TraceEvent("click_dead_restart", "");
    Hide();
    AdHelper::OnRestartGame();
    GameController* gc = GameController::Instance();
    // The lost board is cleared before the new start.
    gc->Clear();
    gc->GameStart(); // the same level again
}

void FailedWindow::OnClickHome() {
    Hide();
    GameController::Instance()->GameIdle(0);
}

TRAYFALL_COMPONENT(FailedWindow) {
    type.Field("btnRestart", &FailedWindow::btnRestart)
        .Field("btnHome", &FailedWindow::btnHome)
        .Field("gaButton", &FailedWindow::gaButton)
        .Field("txtNextCash", &FailedWindow::txtNextCash)
        .Field("txtNextLevel", &FailedWindow::txtNextLevel);
}
