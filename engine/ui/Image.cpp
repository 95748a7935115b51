/*
 * Packs an image's sprite, colour and fill settings into one draw request and reports the sprite's
 * size to layout.
 */
#include "engine/ui/Image.h"

#include "engine/core/Prefab.h"
#include "engine/render/AssetFields.h"

namespace engine {

void Image::SetFillAmount(float v) {
    fillAmount = Mathf::Clamp01(v);
}

void Image::Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) {
    RectTransform* rt = GetRectTransform();
    if (!rt)
        return;
    UIImageDraw d;
    d.transform = toScreen;
    d.rect = rt->GetRect();
    d.sprite = ActiveSprite().get();
    d.color = DrawColor(groupAlpha);
    // An image this faint adds nothing to the list but still catches the pointer, as Raycast looks
    // only at the rectangle.
    if (d.color.a <= 0.001f)
        return;
    d.type = type;
    d.preserveAspect = preserveAspect;
    d.fillCenter = fillCenter;
    d.fillMethod = fillMethod;
    d.fillOrigin = fillOrigin;
    // Clamped again because the public field can be set without going through SetFillAmount.
    d.fillAmount = Mathf::Clamp01(fillAmount);
    d.fillClockwise = fillClockwise;
    // Zero or a negative multiplier counts as 1.
    d.pixelsPerUnitMultiplier = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f;
    d.material = material.get();
    list.AddImage(d);
}

float Image::PreferredWidth() const {
    const auto& s = ActiveSprite();
    if (!s)
        return 0;
    // A sprite 200 pixels wide at 200 pixels per unit gives 200 * 100 / 200 = 100 canvas units.
    return s->Size().x * 100.0f / s->PixelsPerUnit();
}

float Image::PreferredHeight() const {
    const auto& s = ActiveSprite();
    if (!s)
        return 0;
    return s->Size().y * 100.0f / s->PixelsPerUnit();
}

TRAYFALL_COMPONENT(Image) {
    type.Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("type", &Image::type)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("fillCenter", &Image::fillCenter)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

} // namespace engine
