// The small cash-and-coin counter of the screens: the account's cash (US cents) and the stored
// coins as plain numbers, every frame; its cash button opens the wallet.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

class CashAndCoinDisplay : public engine::Component {
public:
    engine::Ref<engine::Button> btnCash;
    engine::Ref<engine::Text> txtCashCount, txtCoinCount;
    bool canClickCash = true; // the screen that places it may turn the wallet button off

    std::string TypeName() const override { return "CashAndCoinDisplay"; }
    void Start() override;
    void Update() override;

    void RefreshCashAndStrength();
    void OnClickCash();
};
