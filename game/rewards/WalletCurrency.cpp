#include "game/rewards/WalletCurrency.h"

#include "game/foundation/ExtensionsText.h"

#include <fmt/format.h>

WalletCurrency::Currency WalletCurrency::Of(Language language) {
    switch (language) {
    case Language::Japanese:
        return Currency::Yen;
    case Language::Korean:
        return Currency::Won;
    case Language::Russian:
        return Currency::Rouble;
    default:
        return Currency::Dollar;
    }
}

int64_t WalletCurrency::ShownAmount(Language language, int32_t usd) {
    switch (Of(language)) {
    case Currency::Won:
        return usd > 0 ? int64_t{usd} * 10 : usd;
    case Currency::Rouble:
        return int64_t{usd} * 3 / 4; // integer division cuts toward zero, as 0.75 × usd cut would
    default:
        return usd;
    }
}

std::string WalletCurrency::BalanceText(Language language, int32_t usd) {
    int64_t shown = ShownAmount(language, usd);
    switch (Of(language)) {
    case Currency::Yen:
        return fmt::format("{}<size=80>円</size>", shown);
    case Currency::Won:
        return fmt::format("{}<size=80>원</size>", shown);
    case Currency::Rouble:
        return fmt::format("<size=120>₽</size>{}", shown);
    default:
        return Extensions::ToCashString(usd, false);
    }
}

std::string WalletCurrency::PlainText(Language language, int32_t usd) {
    int64_t shown = ShownAmount(language, usd);
    switch (Of(language)) {
    case Currency::Yen:
        return fmt::format("{}円", shown);
    case Currency::Won:
        return fmt::format("{}원", shown);
    case Currency::Rouble:
        return fmt::format("₽{}", shown);
    default:
        return Extensions::ToCashString(usd, true);
    }
}
