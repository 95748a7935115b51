/*
 * Copies energy, recovery time and cash from UserInfo into texts. Both components refresh from
 * Update and share ShowStrength, so they show the same energy and time. Neither keeps a copy of
 * the values, so a change in UserInfo appears at the next update without any notice being sent.
 */
#include "game/rewards/StrengthDisplay.h"

#include "engine/core/Prefab.h"
#include "game/foundation/ExtensionsText.h"
#include "game/net/UserInfo.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardInfo.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

namespace {
void SetText(engine::Text* text, const std::string& value) {
    // This is reached every frame, so a text that already holds the value is not assigned again.
    if (text && text->text != value)
        text->text = value;
}
} // namespace

std::string StrengthDisplay::StrengthTimeText() {
    // Energy may stand above the ceiling, and that also reads "MAX" instead of a wait.
    if (UserInfo::Strength >= UserInfo::MaxStrength)
        return "MAX";
    // Milliseconds become seconds here, so 90000 is passed on as 90.
    return Extensions::ToShortTimeString(static_cast<float>(UserInfo::LeftRecoverStrengthMilliseconds / 1000.0));
}

void StrengthDisplay::ShowStrength(engine::Text* count, engine::Text* time) {
    SetText(count, std::to_string(UserInfo::Strength));
    SetText(time, StrengthTimeText());
}

void StrengthDisplay::RefreshCashAndStrength() {
    ShowStrength(txtStrengthCount.Get(), txtStrengthTime.Get());
}

void CashAndStrengthDisplay::Start() {
    ButtonExtension::AddListener(btnCash.Get(), [this] { OnClickCash(); });
    ButtonExtension::AddListener(btnAddStrength.Get(), [this] { OnClickStrength(); });
}

void CashAndStrengthDisplay::RefreshCashAndStrength() {
    SetText(txtCashCount.Get(), std::to_string(UserInfo::Usd));
    StrengthDisplay::ShowStrength(txtStrengthCount.Get(), txtStrengthTime.Get());
}

void CashAndStrengthDisplay::OnClickCash() {
    // Tested before the event is traced, so clicks on a wallet that is turned off are not counted.
    if (!canClickCash)
        return;
    AnalysisController::TraceEvent("click_wallet", "");
    UIFrameWork::UIManager::Instance()->ShowWindow("PaypelWindow");
}

void CashAndStrengthDisplay::OnClickStrength() {
    AnalysisController::TraceEvent("click_energy", "");
    // The kind and the count travel together in one RewardInfo, which tells the video shop what to
    // offer.
    UIFrameWork::UIManager::Instance()->ShowWindow("VideoShopWindow",
                                                   UIFrameWork::WindowParameter(RewardInfo(PropType::Strength, 2)));
}

TRAYFALL_COMPONENT(StrengthDisplay) {
    type.Field("txtStrengthCount", &StrengthDisplay::txtStrengthCount)
        .Field("txtStrengthTime", &StrengthDisplay::txtStrengthTime);
}

TRAYFALL_COMPONENT(CashAndStrengthDisplay) {
    type.Field("txtCashCount", &CashAndStrengthDisplay::txtCashCount)
        .Field("txtStrengthCount", &CashAndStrengthDisplay::txtStrengthCount)
        .Field("txtStrengthTime", &CashAndStrengthDisplay::txtStrengthTime)
        .Field("btnCash", &CashAndStrengthDisplay::btnCash)
        .Field("btnAddStrength", &CashAndStrengthDisplay::btnAddStrength)
        .Field("canClickCash", &CashAndStrengthDisplay::canClickCash);
}
