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

namespace {
// The unit of a currency, before or after the number, with the size the balance gives it.
struct Unit {
    const char* symbol;
    bool before;
    int size;
};
std::string WithUnit(int64_t amount, Unit unit, bool markup) {
    std::string symbol = markup ? fmt::format("<size={}>{}</size>", unit.size, unit.symbol) : unit.symbol;
    return unit.before ? symbol + std::to_string(amount) : std::to_string(amount) + symbol;
}
} // namespace

std::string WalletCurrency::Text(Language language, int32_t usd, bool markup) {
    int64_t shown = ShownAmount(language, usd);
    switch (Of(language)) {
    case Currency::Yen:
        return WithUnit(shown, {"円", false, 80}, markup);
    case Currency::Won:
        return WithUnit(shown, {"원", false, 80}, markup);
    case Currency::Rouble:
        return WithUnit(shown, {"₽", true, 120}, markup);
    default:
        // The balance's dollars need no sign; a small label says which currency it means.
        return Extensions::ToCashString(usd, !markup);
    }
}

std::string WalletCurrency::BalanceText(Language language, int32_t usd) { return Text(language, usd, true); }
std::string WalletCurrency::PlainText(Language language, int32_t usd) { return Text(language, usd, false); }
