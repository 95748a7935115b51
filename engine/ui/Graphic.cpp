/*
 * Supplies what drawable UI elements share, from the mixed colour and pointer test to the native
 * size, and works out the screen box that masks clip to.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIParticles.h"

#include <algorithm>

namespace engine {

// ---- Graphic -------------------------------------------------------------------------------

RectTransform* Graphic::GetRectTransform() const {
    return RectTransform::Of(GetNode().GetTransform());
}

Canvas* Graphic::GetCanvas() const {
    return GetNode().GetComponentInParent<Canvas>();
}

// All factors multiply, so a zero alpha in the colour, the tint or the groups hides the graphic.
Color Graphic::DrawColor(float groupAlpha) const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * groupAlpha};
}

bool Graphic::Raycast(Vector2 screen) const {
    RectTransform* rt = GetRectTransform();
    return rt && rt->ContainsWorldPoint({screen.x, screen.y, 0});
}

void Graphic::SetNativeSize() {
    RectTransform* rt = GetRectTransform();
    if (!rt)
        return;
    float w = PreferredWidth(), h = PreferredHeight();
    // A negative size leaves that axis alone, but zero is applied: an image without a sprite
    // shrinks to nothing.
    if (w >= 0)
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    if (h >= 0)
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
}

// Gives the upright box around the four corners, which is larger than a rotated rectangle: a 100
// by 100 square turned 45 degrees clips to about 141 by 141.
Rect ScreenClipRect(const RectTransform& rect) {
    auto c = rect.GetWorldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

// ---- registration --------------------------------------------------------------------------

TRAYFALL_COMPONENT(Graphic) {
    type.Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("material", &Graphic::material);
}

// The particle graphic draws in UIAnimation.cpp; it is registered here beside its base.
TRAYFALL_COMPONENT(UIParticles) {
    type.Base<Graphic>();
}

TRAYFALL_COMPONENT(Mask) {
    type.Field("showMaskGraphic", &Mask::showMaskGraphic);
}
TRAYFALL_COMPONENT(RectMask2D) {}

} // namespace engine
