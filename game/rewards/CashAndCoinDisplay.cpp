/*
 * Copies the account's cash and the stored coins into two labels on every update, and opens the
 * wallet window when the cash button is pressed. The values are polled, so code that changes a
 * balance has no need to notify this component.
 */
#include "game/rewards/CashAndCoinDisplay.h"

#include "engine/core/Prefab.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

TRAYFALL_COMPONENT(CashAndCoinDisplay) {
    type.Field("btnCash", &CashAndCoinDisplay::btnCash)
        .Field("txtCashCount", &CashAndCoinDisplay::txtCashCount)
        .Field("txtCoinCount", &CashAndCoinDisplay::txtCoinCount)
        .Field("canClickCash", &CashAndCoinDisplay::canClickCash);
}

void CashAndCoinDisplay::Start() {
    if (btnCash)
        ButtonExtension::AddListener(btnCash.Get(), [this] { OnClickCash(); });
}

void CashAndCoinDisplay::Update() { RefreshCashAndStrength(); }

void CashAndCoinDisplay::RefreshCashAndStrength() {
    if (engine::Text* t = txtCashCount.Get())
        t->text = std::to_string(UserInfo::Usd);
    if (engine::Text* t = txtCoinCount.Get())
        t->text = std::to_string(PlayerData::CoinCount().Value());
}

void CashAndCoinDisplay::OnClickCash() {
    // Read at the moment of the press, so a screen can change the flag after Start; while it is
    // off the press is not traced either.
    if (!canClickCash)
        return;
    AnalysisController::TraceEvent("click_wallet", "");
    UIFrameWork::UIManager::Instance()->ShowWindow("PaypelWindow");
}
