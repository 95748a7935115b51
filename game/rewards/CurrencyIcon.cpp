/*
 * Gives its Image the sprite of the wallet currency for the current language whenever the display
 * is refreshed.
 */
#include "game/rewards/CurrencyIcon.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Image.h"
#include "game/rewards/WalletCurrency.h"

TRAYFALL_COMPONENT(CurrencyIcon) {
    type.Field("spDollar", &CurrencyIcon::spDollar)
        .Field("spYen", &CurrencyIcon::spYen)
        .Field("spWon", &CurrencyIcon::spWon)
        .Field("spRouble", &CurrencyIcon::spRouble);
}

void CurrencyIcon::RefreshDisplay() {
    auto* image = GetComponent<engine::Image>();
    // The icon needs an Image component beside it; without one a refresh does nothing.
    if (!image)
        return;
    // There is no default case: a currency added to the enum keeps the previous sprite until it
    // gets a case here.
    switch (WalletCurrency::Of(Current())) {
    case WalletCurrency::Currency::Yen:
        image->sprite = spYen;
        break;
    case WalletCurrency::Currency::Won:
        image->sprite = spWon;
        break;
    case WalletCurrency::Currency::Rouble:
        image->sprite = spRouble;
        break;
    case WalletCurrency::Currency::Dollar:
        image->sprite = spDollar;
        break;
    }
}
