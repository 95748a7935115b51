// Text: FreeType rasterises, HarfBuzz shapes, one glyph atlas holds every glyph drawn.
//
// Faces are Noto Sans for Latin and Cyrillic and Noto Sans CJK for Chinese, Japanese and Korean,
// found by family through fontconfig (a missing family is logged by name and stood in for by
// fontconfig's nearest face). The face is chosen by the current language (SetLanguage)
// and every character the chosen face lacks falls back, per glyph, along a fixed chain (Noto Sans,
// Noto Sans CJK, Thai, Devanagari). Layout and measuring need no GL context: headless runs get the
// same sizes as windowed ones.
//
// Rich text (when TextStyle::richText is on): <b>..</b>, <i>..</i>, <size=N>..</size>,
// <color=#RRGGBB>..</color> (also #RRGGBBAA and the names black, white, red, green, blue, yellow,
// grey, orange); a tag that is malformed or closes nothing is drawn as it stands.
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/Rect.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// A font file of the game's own (.ttf, .otf, .ttc). Characters it lacks still fall back along the
// language's chain.
class Font : public Asset {
public:
    Font(std::filesystem::path file, int faceIndex = 0) : file_(std::move(file)), faceIndex_(faceIndex) {}
    static std::shared_ptr<Font> Load(const std::filesystem::path& file, std::string* error = nullptr);
    const std::filesystem::path& File() const { return file_; }
    int FaceIndex() const { return faceIndex_; }

private:
    std::filesystem::path file_;
    int faceIndex_;
};

struct TextStyle {
    std::shared_ptr<Font> font; // none: the current language's face
    float fontSize = 14.0f;     // local units (UI pixels of the canvas)
    FontStyle fontStyle = FontStyle::Normal;
    Color color{0.196f, 0.196f, 0.196f, 1.0f};
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1.0f;
    bool richText = true;
    // Shrinks the size (between the two bounds) until the text fits its rectangle.
    bool bestFit = false;
    float minSize = 10.0f;
    float maxSize = 40.0f;
    bool operator==(const TextStyle&) const = default;
};

// One glyph placed by the layout: pen position on the baseline, in local units.
struct TextGlyph {
    uint32_t face = 0;
    uint32_t glyph = 0;
    float size = 0; // font size in local units
    Vector2 origin; // pen position on the baseline
    Color color;
    bool italic = false;
    int line = 0;
    uint32_t byteOffset = 0; // of the character in the source text
};

struct TextLine {
    float baseline = 0; // y of the baseline
    float top = 0;      // y of the line's top
    float height = 0;
    float width = 0;
    float x = 0;            // left edge after alignment
    uint32_t firstByte = 0; // source byte range of the line's characters
    uint32_t endByte = 0;
};

struct TextLayout {
    std::vector<TextGlyph> glyphs;
    std::vector<TextLine> lines;
    Vector2 size;           // width of the widest line and height of all lines
    float fontSize = 0;     // the size used (differs from the style's with best fit)
    bool truncated = false; // lines were dropped to fit the height
    // Caret stops for input fields: x of each character's left edge and its line, by source byte.
    struct Caret {
        uint32_t byteOffset;
        int line;
        float x;
        float advance;
    };
    std::vector<Caret> carets;
};

// A glyph's cell in the atlas (texture pixels) and its placement relative to the pen, in pixels.
struct AtlasGlyph {
    Rect cell; // x, y = top-left corner in the atlas
    float bearingX = 0, bearingY = 0;
    float width = 0, height = 0;
    int pixelSize = 0;
};

namespace TextEngine {
// "en", "ru", "ja", "ko", "zh-Hans", "zh-Hant", "th", ... Changing it drops the layout caches.
void SetLanguage(std::string_view code);
const std::string& Language();

// The player's text size, as a factor on every text's size (1: as authored). Best-fit texts grow
// with it and still shrink to fit their rectangles, down to their least size.
void SetTextScale(float scale);
float TextScale();

// Lays `text` out in a rectangle of `rectSize` local units (origin bottom-left).
TextLayout Layout(std::string_view text, const TextStyle& style, Vector2 rectSize);
// Width without wrapping, and height when wrapped at `width`.
float PreferredWidth(std::string_view text, const TextStyle& style);
float PreferredHeight(std::string_view text, const TextStyle& style, float width);
// The text without its rich-text tags.
std::string StripTags(std::string_view text);

// The glyph atlas (one byte of coverage per pixel). Glyphs enter it as they are first drawn.
Texture& Atlas();
// The atlas cell of `glyph` rasterised at `pixelSize`; false when the face has nothing to draw.
bool FindGlyph(const TextGlyph& glyph, int pixelSize, AtlasGlyph& out);
// Empties the shaping and layout caches and the atlas (tests and benchmarks measure cold runs).
void ClearCaches();
// Changes whenever a layout made before may differ from what Layout gives now (another language or
// font folder) and when the caches are emptied: who keeps a layout lays the text out again then.
uint64_t Generation();
// True when at least one face was found (a machine without fonts lays out nothing).
bool HasFonts();
// A face that fontconfig matched for a family: its file, its index in a collection (.ttc) and the
// family it has, which differs from the one asked for when that family is not installed.
struct FontMatch {
    std::string file;
    int index = 0;
    std::string family;
};
// The regular or bold face of `family`, preferring faces for `language` (fontconfig's form, "ja",
// "zh-tw") when it stands in for a missing family. A missing family is logged by name once; none
// when the machine has no face at all.
std::optional<FontMatch> MatchFont(const std::string& family, bool bold, const std::string& language = "");
// An extra folder whose faces join the system's for the matches (the game's own faces, tests).
void AddFontDirectory(const std::filesystem::path& dir);
} // namespace TextEngine

} // namespace engine
