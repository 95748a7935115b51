/*
 * Measures the text in LateUpdate and resizes the image's rectangle to match. Without an image, a
 * text or a rectangle, Fit leaves everything as it is. Width and height are compared and written
 * separately, so an unchanged axis is not set again.
 */
#include "game/ui/ImageFitterText.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

#include <algorithm>

TRAYFALL_COMPONENT(ImageFitterText) {
    type.Field("image", &ImageFitterText::image)
        .Field("text", &ImageFitterText::text)
        .Field("sizeOffset", &ImageFitterText::sizeOffset)
        .Field("minSize", &ImageFitterText::minSize)
        .Field("applyTextScale", &ImageFitterText::applyTextScale);
}

void ImageFitterText::Awake() {
    if (!image)
        image = GetComponent<engine::Image>();
}

void ImageFitterText::LateUpdate() {
    Fit();
}

void ImageFitterText::Fit() {
    engine::Image* img = image.Get();
    engine::Text* label = text.Get();
    if (!img || !label)
        return;
    engine::RectTransform* rect = img->GetRectTransform();
    if (!rect)
        return;
    engine::Vector2 size{label->PreferredWidth(), label->PreferredHeight()};
    if (applyTextScale) {
        engine::Vector3 s = label->GetTransform().LocalScale();
        size = {size.x * s.x, size.y * s.y};
    }
    // The margin is added before the minimum applies: a 100 x 30 text with the default offset
    // gives 140 x 50, and a minSize of 160 x 0 makes that 160 x 50.
    size = {std::max(size.x + sizeOffset.x, minSize.x), std::max(size.y + sizeOffset.y, minSize.y)};
    if (rect->Size().x != size.x)
        rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, size.x);
    if (rect->Size().y != size.y)
        rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, size.y);
}
