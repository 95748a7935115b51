/*
 * Turns a text component's fields into a style and a rectangle, has the text engine lay the text
 * out, and hands the result to the draw list. Style() feeds measuring and drawing alike, so both
 * see the same scaled sizes. Draw goes through a one-entry cache in drawn_, while Layout()
 * computes afresh on every call. The scale factor is one file-wide value shared by all texts.
 */
#include "engine/ui/Text.h"

#include "engine/core/Prefab.h"
#include "engine/render/AssetFields.h"

#include <algorithm>

namespace engine {

Text::Text() {
    raycastTarget = false;
    color = Color{0.196f, 0.196f, 0.196f, 1.0f};
}

namespace {
float textScale = 1;
}

float Text::Scale() {
    return textScale;
}

void Text::SetScale(float scale) {
    // Zero, negative and NaN factors fall back to 1.
    textScale = scale > 0 ? scale : 1;
}

TextStyle Text::Style() const {
    TextStyle s;
    s.font = font;
    s.fontSize = fontSize * textScale;
    s.fontStyle = fontStyle;
    s.color = color;
    s.alignment = alignment;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    s.lineSpacing = lineSpacing;
    s.richText = richText;
    s.bestFit = bestFit;
    s.minSize = minSize;
    s.maxSize = maxSize * textScale;
    return s;
}

Rect Text::LayoutRect() const {
    RectTransform* rt = GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    // The outline is ink too: the glyphs keep inside the rectangle with their halo.
    float inset = std::min({std::max(outlineWidth, 0.0f), r.width / 4, r.height / 4});
    // The inset is capped at a quarter of either side, so at least half of each remains: a 40 by
    // 20 rectangle with outlineWidth 8 gets inset 5 and becomes 30 by 10.
    return Rect{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
}

TextLayout Text::Layout() const {
    return TextEngine::Layout(text, Style(), LayoutRect().Size());
}

// The reference points into drawn_ and holds its content only until the next call that lays out
// again.
const TextLayout& Text::LayoutToDraw(const TextStyle& style, Vector2 size) {
    uint64_t generation = TextEngine::Generation();
    if (drawn_.generation != generation || !(drawn_.size == size) || !(drawn_.style == style) || drawn_.text != text) {
        drawn_.layout = TextEngine::Layout(text, style, size);
        drawn_.text = text;
        drawn_.style = style;
        drawn_.size = size;
        drawn_.generation = generation;
    }
    return drawn_.layout;
}

void Text::Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) {
    RectTransform* rt = GetRectTransform();
    if (!rt || text.empty())
        return;
    UITextDraw d;
    d.transform = toScreen;
    d.rect = LayoutRect();
    d.text = text;
    d.style = Style();
    // Set before LayoutToDraw, so the cache key holds the colour really drawn, group alpha
    // included.
    d.style.color = DrawColor(groupAlpha);
    d.outlineWidth = outlineWidth;
    d.outlineColor = outlineColor;
    d.outlineColor.a *= groupAlpha * Tint().a;
    // A transparent face alone is no reason to skip, since a visible outline still has to be
    // drawn.
    if (d.style.color.a <= 0.001f && (outlineWidth <= 0 || d.outlineColor.a <= 0.001f))
        return;
    d.material = material.get();
    list.AddText(d, LayoutToDraw(d.style, d.rect.Size()));
}

float Text::PreferredWidth() const {
    return TextEngine::PreferredWidth(text, Style()) + 2 * std::max(outlineWidth, 0.0f);
}

float Text::PreferredHeight() const {
    float outline = 2 * std::max(outlineWidth, 0.0f);
    RectTransform* rt = GetRectTransform();
    // Wrapping is measured at the width left between the outlines; overflowing texts, or those
    // without usable width, are measured as practically unbounded.
    float width = rt ? rt->Size().x - outline : 0;
    if (horizontalOverflow == HorizontalWrapMode::Overflow || width <= 0)
        width = 1e6f;
    return TextEngine::PreferredHeight(text, Style(), width) + outline;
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
        .Field("maxSize", &Text::maxSize)
        .Field("outlineWidth", &Text::outlineWidth)
        .Field("outlineColor", &Text::outlineColor);
}

} // namespace engine
