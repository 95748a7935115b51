// How the wallet shows cash (US cents) in the current language's currency: Japanese as yen one to
// one, Korean as ten won a cent, Russian as three quarters of a rouble a cent (cut toward zero),
// every other language as dollars and cents. The wallet's balance carries size mark-up around the
// unit; small labels (the wheel's sectors, counters) take the same text without it.
#pragma once

#include "game/localization/Language.h"

#include <cstdint>
#include <string>

class WalletCurrency {
public:
    enum class Currency { Dollar, Yen, Won, Rouble };

    static Currency Of(Language language);
    // The number shown for `usd` cents: yen as is; won ×10 (0 or below unchanged); roubles ×0.75
    // cut toward zero. Dollars are shown as cents ÷ 100 (see Text), so this is the cents themselves.
    static int64_t ShownAmount(Language language, int32_t usd);
    // The balance text: "2050<size=80>円</size>", "20500<size=80>원</size>", "<size=120>₽</size>1537",
    // "20.50".
    static std::string BalanceText(Language language, int32_t usd);
    // The same without mark-up: "2050円", "20500원", "₽1537", "$20.50" (a dollar sign, since nothing
    // else says which currency a small label means).
    static std::string PlainText(Language language, int32_t usd);

private:
    static std::string Text(Language language, int32_t usd, bool markup);
};
