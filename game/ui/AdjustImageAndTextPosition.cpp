/*
 * Lays out a node's active image and text children as one row centred on local x = 0. Each update
 * measures the children afresh, places them left to right in child order, and then widens the node
 * itself if the row and its borders need more room.
 */
#include "game/ui/AdjustImageAndTextPosition.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

TRAYFALL_COMPONENT(AdjustImageAndTextPosition) {
    type.Field("space", &AdjustImageAndTextPosition::space).Field("border", &AdjustImageAndTextPosition::border);
}

void AdjustImageAndTextPosition::Awake() {
    rectTransform = dynamic_cast<engine::RectTransform*>(&GetTransform());
}

void AdjustImageAndTextPosition::Update() {
    Adjust();
}

std::vector<AdjustImageAndTextPosition::AdjustInfo> AdjustImageAndTextPosition::Measure() const {
    std::vector<AdjustInfo> row;
    engine::Node& node = GetNode();
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        engine::Node* child = node.Child(i);
        if (!child->ActiveInHierarchy())
            continue;
        // A child with both an image and a text counts as an image, so its rectangle's width is
        // used, not the text's.
        if (child->GetComponent<engine::Image>()) {
            auto* rect = dynamic_cast<engine::RectTransform*>(&child->GetTransform());
            row.push_back({&child->GetTransform(), rect ? rect->GetRect().width : 0.0f});
        } else if (auto* text = child->GetComponent<engine::Text>()) {
            row.push_back({&child->GetTransform(), text->PreferredWidth()});
        }
    }
    return row;
}

void AdjustImageAndTextPosition::Adjust() {
    std::vector<AdjustInfo> row = Measure();
    // With no children to place, size() - 1 below would wrap round to a huge unsigned number.
    if (row.empty())
        return;
    float total = space * static_cast<float>(row.size() - 1);
    for (const AdjustInfo& info : row)
        total += info.width;
    // Widths 40 and 60 with space 10 make a total of 110: x starts at -55 and the centres fall at
    // -35 and 25.
    float x = -total / 2;
    for (const AdjustInfo& info : row) {
        // A text's rectangle takes the width it is measured at, so its glyphs stay inside it.
        auto* rect = dynamic_cast<engine::RectTransform*>(info.transform);
        if (rect && !rect->GetNode().GetComponent<engine::Image>() && rect->GetRect().width < info.width)
            rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, info.width);
        engine::Vector3 p = info.transform->LocalPosition();
        float centre = x + info.width / 2;
        // This runs on every update, so a child already in place is not written again.
        if (p.x != centre)
            info.transform->SetLocalPosition({centre, p.y, p.z});
        x += info.width + space;
    }
    if (engine::RectTransform* rect = rectTransform.Get()) {
        float needed = total + 2 * border;
        // The node only grows; a shorter row later leaves it at its wider size.
        if (rect->GetRect().width < needed)
            rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, needed);
    }
}
