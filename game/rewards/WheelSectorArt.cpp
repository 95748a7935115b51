#include "game/rewards/WheelSectorArt.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/localization/LanguageData.h"
#include "game/rewards/CurrencyIcon.h"
#include "game/rewards/WalletCurrency.h"
#include "game/rewards/Wheel.h"
#include "trayfall/WheelSectors.h"

#include <cmath>

TRAYFALL_COMPONENT(WheelSectorArt) {
    type.Field("wheel", &WheelSectorArt::wheel)
        .Field("sectorParent", &WheelSectorArt::sectorParent)
        .Field("wedgeTemplate", &WheelSectorArt::wedgeTemplate)
        .Field("labelTemplate", &WheelSectorArt::labelTemplate)
        .Field("spWedgeCash", &WheelSectorArt::spWedgeCash)
        .Field("spWedgeStrength", &WheelSectorArt::spWedgeStrength)
        .Field("spCash", &WheelSectorArt::spCash)
        .Field("spStrength", &WheelSectorArt::spStrength)
        .Field("labelRadius", &WheelSectorArt::labelRadius);
}

namespace {
constexpr int32_t CashType = 2;
constexpr float DegToRad = 3.14159265358979f / 180.0f;
} // namespace

// Cash amounts are in cents; a type other than cash reads as a plain count.
std::string WheelSectorArt::PrizeText(int32_t type, int32_t amount) {
    if (type == CashType)
        return WalletCurrency::PlainText(LanguageData::CurLanguage(), amount);
    return "x" + std::to_string(amount);
}

void WheelSectorArt::Start() {
    Build();
    KeepLabelsUpright();
}

void WheelSectorArt::LateUpdate() {
    KeepLabelsUpright();
}

void WheelSectorArt::KeepLabelsUpright() {
    Wheel* disc = wheel.Get();
    if (!disc)
        return;
    // The labels ride with the disc but turn against it: at rest and while it spins, every prize
    // reads upright on the screen.
    float against = -disc->DiscAngle();
    for (const auto& label : labels_)
        if (label && label->GetTransform().LocalEulerAngles().z != against)
            label->GetTransform().SetLocalEulerAngles({0, 0, against});
}

void WheelSectorArt::Build() {
    Wheel* disc = wheel.Get();
    engine::RectTransform* parent = sectorParent.Get();
    if (!disc || !parent || !wedgeTemplate || !labelTemplate) {
        engine::Log::Error("WheelSectorArt::Build(): the wheel, the sector parent and both templates must be set");
        return;
    }
    const int count = static_cast<int>(ContentTables::WheelSectors.size());
    // Every wedge first, then every label: a label lies over the wedges beside it, never under one.
    for (const ContentTables::WheelSector& sector : ContentTables::WheelSectors) {
        // Sector i is under the pointer (straight up) when the disc stands at SectorAngle(i): in the
        // disc's own frame it points that far clockwise of straight up.
        float turn = -disc->SectorAngle(sector.index, count);
        engine::Node* wedge = engine::Prefab::Clone(*wedgeTemplate, &parent->GetNode());
        wedge->SetName("Wedge" + std::to_string(sector.index));
        wedge->GetTransform().SetLocalEulerAngles({0, 0, turn});
        if (auto* image = wedge->GetComponent<engine::Image>())
            image->sprite = sector.type == CashType ? spWedgeCash : spWedgeStrength;
        wedge->SetActive(true);
        wedges_.emplace_back(wedge);
    }
    for (const ContentTables::WheelSector& sector : ContentTables::WheelSectors) {
        float turn = -disc->SectorAngle(sector.index, count);
        bool cash = sector.type == CashType;
        engine::Node* label = engine::Prefab::Clone(*labelTemplate, &parent->GetNode());
        label->SetName("Sector" + std::to_string(sector.index));
        float up = (90.0f + turn) * DegToRad;
        auto& rect = static_cast<engine::RectTransform&>(label->GetTransform());
        rect.SetAnchoredPosition({labelRadius * std::cos(up), labelRadius * std::sin(up)});
        if (engine::Node* icon = label->Find("Icon"))
            if (auto* image = icon->GetComponent<engine::Image>()) {
                // A cash prize shows the coin of the language's currency when the icon can pick it.
                auto* currency = icon->GetComponent<CurrencyIcon>();
                if (currency)
                    currency->SetEnabled(cash);
                if (!cash || !currency)
                    image->sprite = cash ? spCash : spStrength;
            }
        if (engine::Node* amount = label->Find("Amount"))
            for (auto* text : amount->GetComponentsInChildren<engine::Text>(true)) // the label and its shadow
                text->text = PrizeText(sector.type, sector.amount);
        label->SetActive(true);
        labels_.emplace_back(label);
    }
}
