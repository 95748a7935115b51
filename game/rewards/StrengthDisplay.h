// The energy displays. Every frame the count text shows the energy and the time text the wait for
// the next point ("mm:ss") while energy is below the ceiling, "MAX" at or above it.
// CashAndStrengthDisplay also shows the cash (US cents, as a plain number) and carries the wallet
// and energy buttons of the screen that places it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <string>

class StrengthDisplay : public engine::Component {
public:
    engine::Ref<engine::Text> txtStrengthCount;
    engine::Ref<engine::Text> txtStrengthTime;

    std::string TypeName() const override { return "StrengthDisplay"; }
    void Update() override { RefreshCashAndStrength(); }
    void RefreshCashAndStrength();

    // What the time text shows now: the wait for the next point, or "MAX".
    static std::string StrengthTimeText();
    // Writes the energy count and the time text (either may be missing).
    static void ShowStrength(engine::Text* count, engine::Text* time);
};

class CashAndStrengthDisplay : public engine::Component {
public:
    engine::Ref<engine::Text> txtCashCount;
    engine::Ref<engine::Text> txtStrengthCount;
    engine::Ref<engine::Text> txtStrengthTime;
    engine::Ref<engine::Button> btnCash;
    engine::Ref<engine::Button> btnAddStrength;
    bool canClickCash = true; // the screen that places the display may turn the wallet off

    std::string TypeName() const override { return "CashAndStrengthDisplay"; }
    void Start() override;
    void Update() override { RefreshCashAndStrength(); }
    void RefreshCashAndStrength();

    // Opens the wallet (when the screen allows it).
    void OnClickCash();
    // Opens the video shop for 2 energy.
    void OnClickStrength();
};
