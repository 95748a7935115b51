// Sizes an image to the preferred size of a text, plus a margin: a badge or a bubble that grows
// with its number or its words. The text's own local scale counts when `applyTextScale` is set
// (a label shown smaller or pulsing). Runs after the frame's updates, so a text changed in
// Update is fitted before it is drawn; Fit() does it at once.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class ImageFitterText : public engine::Component {
public:
    engine::Ref<engine::Image> image; // the image on this node when not wired
    engine::Ref<engine::Text> text;
    engine::Vector2 sizeOffset{40, 20}; // added to the text's width and height
    engine::Vector2 minSize{0, 0};      // the image never gets smaller than this
    bool applyTextScale = false;

    std::string TypeName() const override { return "ImageFitterText"; }
    void Awake() override;
    void LateUpdate() override;
    void Fit();
};
