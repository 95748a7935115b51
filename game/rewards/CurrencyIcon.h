// The icon beside a cash amount: the coin of the currency the wallet shows the amount in (dollar,
// yen, won, rouble; WalletCurrency), so a won or rouble balance never stands beside a dollar bill.
// Unlike a LocalizationImage it keeps its rectangle: the four icons are drawn to one size.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "game/localization/LocalizedComponent.h"

#include <string>

namespace engine {
class Image;
}

class CurrencyIcon : public LocalizedComponent {
public:
    engine::AssetRef<engine::Sprite> spDollar, spYen, spWon, spRouble;

    std::string TypeName() const override { return "CurrencyIcon"; }
    void RefreshDisplay() override;
};
