// A text: laid out by the text engine inside its rectangle (rich-text size mark-up, wrapping,
// alignment, best fit). Texts do not catch the pointer unless asked to. A text keeps the layout it
// drew and lays out again only when the text, its style, its colour, its size or the text engine
// (language, fonts) changed.
#pragma once

#include "engine/anim/EnumField.h"
#include "engine/render/Text.h"
#include "engine/ui/Graphic.h"

#include <memory>
#include <string>

namespace engine {

class Text : public Graphic {
public:
    Text();

    std::string text;
    std::shared_ptr<Font> font; // none: the current language's face
    float fontSize = 40;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    bool richText = true;
    bool bestFit = false;
    float minSize = 10;
    float maxSize = 40;
    // A halo in `outlineColor`, `outlineWidth` units around the glyphs (0: none).
    float outlineWidth = 0;
    Color outlineColor{0.169f, 0.184f, 0.42f, 1.0f};

    std::string TypeName() const override { return "Text"; }
    // The player's text size, one factor for every text: the font size and best fit's largest
    // size are drawn times it (best fit's smallest size is not, so a text that must shrink to
    // fit its box still can). 1 unless set; every text lays out again at its next draw.
    static float Scale();
    static void SetScale(float scale);
    // The style drawn: the fields above, with the scale applied.
    TextStyle Style() const;
    // The layout of the current text in the current rectangle.
    TextLayout Layout() const;
    // Where the glyphs are laid out: the rectangle less the outline all round.
    Rect LayoutRect() const;

    void Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) override;
    float PreferredWidth() const override;
    float PreferredHeight() const override;

private:
    struct DrawnLayout {
        TextLayout layout;
        std::string text;
        TextStyle style;
        Vector2 size;
        uint64_t generation = 0; // of the text engine; 0: none yet
    };
    const TextLayout& LayoutToDraw(const TextStyle& style, Vector2 size);
    DrawnLayout drawn_;
};

TRAYFALL_ENUM_FIELD(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
                    "LowerLeft", "LowerCenter", "LowerRight")
TRAYFALL_ENUM_FIELD(HorizontalWrapMode, "Wrap", "Overflow")
TRAYFALL_ENUM_FIELD(VerticalWrapMode, "Truncate", "Overflow")
TRAYFALL_ENUM_FIELD(FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic")

} // namespace engine
