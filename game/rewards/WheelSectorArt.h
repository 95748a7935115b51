// The lucky wheel's sectors drawn from the content's sector table (the table the server draws its
// wheel rewards from): one wedge and one prize label per row, sector i centred where the disc's
// pointer meets it when the disc stands at Wheel::SectorAngle(i). Cash prizes read in the
// language's currency, energy prizes as a count. The labels ride with the disc and stay upright on
// the screen, at rest and while it spins.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/RectTransform.h"

#include <string>
#include <vector>

class Wheel;

class WheelSectorArt : public engine::Component {
public:
    engine::Ref<Wheel> wheel;
    engine::Ref<engine::RectTransform> sectorParent; // inside the rotating disc, centred on it
    engine::Ref<engine::Node> wedgeTemplate;         // an inactive Image, pivot at the wedge's tip
    engine::Ref<engine::Node> labelTemplate;         // inactive; children "Icon" (Image) and "Amount" (Text)
    engine::AssetRef<engine::Sprite> spWedgeCash, spWedgeStrength, spCash, spStrength;
    float labelRadius = 250; // from the disc's centre to a label's centre

    std::string TypeName() const override { return "WheelSectorArt"; }
    void Start() override;
    void LateUpdate() override;

    // The sectors as built (index order): each wedge and label node.
    const std::vector<engine::Ref<engine::Node>>& Wedges() const { return wedges_; }
    const std::vector<engine::Ref<engine::Node>>& Labels() const { return labels_; }
    // The prize text of a table row: "$0.05" (in the language's currency) or "x2".
    static std::string PrizeText(int32_t type, int32_t amount);

private:
    void Build();
    void KeepLabelsUpright();
    std::vector<engine::Ref<engine::Node>> wedges_, labels_;
};
