#include "engine/ui/Graphic.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFields.h"
#include "engine/ui/UIParticles.h"

#include <algorithm>

namespace engine {

// ---- Graphic -------------------------------------------------------------------------------

RectTransform* Graphic::GetRectTransform() const {
    return dynamic_cast<RectTransform*>(&GetNode().GetTransform());
}

Canvas* Graphic::GetCanvas() const {
    return GetNode().GetComponentInParent<Canvas>();
}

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
    if (w >= 0)
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    if (h >= 0)
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
}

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

// ---- Image ---------------------------------------------------------------------------------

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
    if (d.color.a <= 0.001f)
        return;
    d.type = type;
    d.preserveAspect = preserveAspect;
    d.fillCenter = fillCenter;
    d.fillMethod = fillMethod;
    d.fillOrigin = fillOrigin;
    d.fillAmount = Mathf::Clamp01(fillAmount);
    d.fillClockwise = fillClockwise;
    d.pixelsPerUnitMultiplier = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f;
    d.material = material.get();
    list.AddImage(d);
}

float Image::PreferredWidth() const {
    const auto& s = ActiveSprite();
    if (!s)
        return 0;
    return s->Size().x * 100.0f / s->PixelsPerUnit();
}

float Image::PreferredHeight() const {
    const auto& s = ActiveSprite();
    if (!s)
        return 0;
    return s->Size().y * 100.0f / s->PixelsPerUnit();
}

// ---- Text ----------------------------------------------------------------------------------

Text::Text() {
    raycastTarget = false;
    color = Color{0.196f, 0.196f, 0.196f, 1.0f};
}

TextStyle Text::Style() const {
    TextStyle s;
    s.font = font;
    s.fontSize = fontSize;
    s.fontStyle = fontStyle;
    s.color = color;
    s.alignment = alignment;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    s.lineSpacing = lineSpacing;
    s.richText = richText;
    s.bestFit = bestFit;
    s.minSize = minSize;
    s.maxSize = maxSize;
    return s;
}

TextLayout Text::Layout() const {
    RectTransform* rt = GetRectTransform();
    Vector2 size = rt ? rt->Size() : Vector2{};
    return TextEngine::Layout(text, Style(), size);
}

void Text::Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) {
    RectTransform* rt = GetRectTransform();
    if (!rt || text.empty())
        return;
    UITextDraw d;
    d.transform = toScreen;
    d.rect = rt->GetRect();
    d.text = text;
    d.style = Style();
    d.style.color = DrawColor(groupAlpha);
    if (d.style.color.a <= 0.001f)
        return;
    d.material = material.get();
    list.AddText(d);
}

float Text::PreferredWidth() const {
    return TextEngine::PreferredWidth(text, Style());
}

float Text::PreferredHeight() const {
    RectTransform* rt = GetRectTransform();
    float width = rt ? rt->Size().x : 0;
    if (horizontalOverflow == HorizontalWrapMode::Overflow || width <= 0)
        width = 1e6f;
    return TextEngine::PreferredHeight(text, Style(), width);
}

// ---- field traits --------------------------------------------------------------------------

void FieldTraits<ColorBlock, void>::Read(ColorBlock& v, const Json& j, InstantiateContext& ctx,
                                         const std::string& where) {
    if (!j.is_object())
        throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
    for (auto& [k, value] : j.items()) {
        std::string w = where + "." + k;
        if (k == "normalColor")
            FieldTraits<Color>::Read(v.normalColor, value, ctx, w);
        else if (k == "highlightedColor")
            FieldTraits<Color>::Read(v.highlightedColor, value, ctx, w);
        else if (k == "pressedColor")
            FieldTraits<Color>::Read(v.pressedColor, value, ctx, w);
        else if (k == "disabledColor")
            FieldTraits<Color>::Read(v.disabledColor, value, ctx, w);
        else if (k == "colorMultiplier")
            FieldTraits<float>::Read(v.colorMultiplier, value, ctx, w);
        else if (k == "fadeDuration")
            FieldTraits<float>::Read(v.fadeDuration, value, ctx, w);
        else
            throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + k + "\"");
    }
}

Json FieldTraits<ColorBlock, void>::Write(const ColorBlock& v, const SerializeContext& ctx) {
    return Json{{"normalColor", FieldTraits<Color>::Write(v.normalColor, ctx)},
                {"highlightedColor", FieldTraits<Color>::Write(v.highlightedColor, ctx)},
                {"pressedColor", FieldTraits<Color>::Write(v.pressedColor, ctx)},
                {"disabledColor", FieldTraits<Color>::Write(v.disabledColor, ctx)},
                {"colorMultiplier", v.colorMultiplier},
                {"fadeDuration", v.fadeDuration}};
}

void FieldTraits<SpriteState, void>::Read(SpriteState& v, const Json& j, InstantiateContext& ctx,
                                          const std::string& where) {
    if (!j.is_object())
        throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
    for (auto& [k, value] : j.items()) {
        std::string w = where + "." + k;
        if (k == "highlightedSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.highlightedSprite, value, ctx, w);
        else if (k == "pressedSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.pressedSprite, value, ctx, w);
        else if (k == "disabledSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.disabledSprite, value, ctx, w);
        else
            throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + k + "\"");
    }
}

Json FieldTraits<SpriteState, void>::Write(const SpriteState& v, const SerializeContext& ctx) {
    return Json{{"highlightedSprite", FieldTraits<AssetRef<Sprite>>::Write(v.highlightedSprite, ctx)},
                {"pressedSprite", FieldTraits<AssetRef<Sprite>>::Write(v.pressedSprite, ctx)},
                {"disabledSprite", FieldTraits<AssetRef<Sprite>>::Write(v.disabledSprite, ctx)}};
}

void FieldTraits<RectOffset, void>::Read(RectOffset& v, const Json& j, InstantiateContext& ctx,
                                         const std::string& where) {
    // [left, right, top, bottom]
    float f[4];
    (void)ctx;
    detail::ReadFloats(j, f, 4, where);
    v = RectOffset{f[0], f[1], f[2], f[3]};
}

Json FieldTraits<RectOffset, void>::Write(const RectOffset& v, const SerializeContext&) {
    return Json::array({v.left, v.right, v.top, v.bottom});
}

// ---- registration --------------------------------------------------------------------------

TRAYFALL_COMPONENT(Graphic) {
    type.Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("material", &Graphic::material);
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

TRAYFALL_COMPONENT(Text) {
    type.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("richText", &Text::richText)
        .Field("bestFit", &Text::bestFit)
        .Field("minSize", &Text::minSize)
        .Field("maxSize", &Text::maxSize);
}

// Bases are registered in this file: a registration may only name bases of its own file.
TRAYFALL_COMPONENT(UIParticles) {
    type.Base<Graphic>();
}

TRAYFALL_COMPONENT(Mask) {
    type.Field("showMaskGraphic", &Mask::showMaskGraphic);
}
TRAYFALL_COMPONENT(RectMask2D) {}

} // namespace engine
