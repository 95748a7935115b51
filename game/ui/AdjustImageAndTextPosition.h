// A row that centres its images and texts side by side (an icon and its amount), every frame:
// active children with an image take their rectangle's width, active children with a text their
// text's preferred width, `space` between them; the row is centred on the node and the node grows
// (never shrinks) to hold it with `border` on either side. Inactive children take no room.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

#include <vector>

class AdjustImageAndTextPosition : public engine::Component {
public:
    struct AdjustInfo {
        engine::Transform* transform = nullptr;
        float width = 0;
    };

    float space = 0;
    float border = 15;
    engine::Ref<engine::RectTransform> rectTransform; // its own rectangle, taken on creation

    std::string TypeName() const override { return "AdjustImageAndTextPosition"; }
    void Awake() override;
    void Update() override;
    void Adjust();

    // The children that take room, in order, with their widths.
    std::vector<AdjustInfo> Measure() const;
};
