/*
 * Lays out rich text and keeps its rendered glyphs in one shared atlas. A layout request is looked
 * up by style, size and text; on a miss the text is parsed into characters and spans, each
 * character gets a face from a fallback chain, runs are shaped by HarfBuzz, and lines are broken
 * and placed. FindGlyph later renders a placed glyph with FreeType at a pixel size and packs it
 * into the atlas. Everything shared lives in one State behind S(). Face ids index its face list,
 * which only grows while the program runs, so they outlast cache clears.
 */
#include "engine/render/Text.h"

#include "engine/core/Utf8.h"

#include "engine/core/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Larger than any real position in State::faces. It marks a character without a face, and is also
// stored for a font that could not be opened.
constexpr uint32_t NoFace = std::numeric_limits<uint32_t>::max();
// The atlas starts at this side length and doubles when full, 1024 to 2048 to 4096, after which it
// is emptied instead.
constexpr int AtlasStart = 1024;
constexpr int AtlasMax = 4096;
constexpr int MaxPixelSize = 256;

// Pairs the FreeType face, used for coverage and rendering, with the HarfBuzz font, used for
// shaping, of the same file. It owns both and frees them in its destructor, hence no copying.
struct Face {
    std::string path;
    int index = 0;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    // Units per em as HarfBuzz reports them; shaped positions are divided by this to give ems.
    float upem = 1000;
    float ascender = 0.8f, descender = 0.2f, lineGap = 0; // in ems
    // The size last set on the FreeType face, 0 before the first, so that glyphs of one size in a
    // row do not set it again.
    int currentPixelSize = 0;
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (hb)
            hb_font_destroy(hb);
        if (ft)
            FT_Done_Face(ft);
    }
};

// Measured in ems rather than pixels, so one cached result serves every font size.
struct Shaped {
    uint32_t glyph;
    uint32_t cluster; // index of the character within the run
    float advance;    // ems
    float offsetX, offsetY;
};

// The empty flag remembers a glyph that has no pixels or failed to render, so it is not attempted
// again on each request.
struct AtlasEntry {
    AtlasGlyph glyph;
    bool empty = false;
};

struct State {
    FT_Library lib = nullptr;
    bool libFailed = false;
    std::vector<std::unique_ptr<Face>> faces;
    // Keyed by path and face index. Failed fonts are kept too, as NoFace.
    std::map<std::string, uint32_t> faceByKey;
    std::map<std::string, std::optional<TextEngine::FontMatch>> matches; // "family|b" or "family|r"
    std::string language = "en";
    std::map<std::string, std::vector<uint32_t>> chains;
    std::unordered_map<uint64_t, uint32_t> cover; // (chain number << 32 | code point) -> face
    // Gives each chain key a small number, so that chain and code point together fit the 64-bit
    // key of cover.
    std::map<std::string, uint32_t> chainIds;
    std::unordered_map<std::string, std::vector<Shaped>> shapes;
    std::unordered_map<std::string, TextLayout> layouts;
    std::string layoutKey; // scratch of Layout's lookups
    uint64_t generation = 1;
    float textScale = 1;
    std::unique_ptr<Texture> atlas;
    std::unordered_map<uint64_t, AtlasEntry> atlasEntries;
    // The atlas is filled in rows: the next free column, the top of the current row, and the
    // tallest glyph in it so far. Starting at 1 leaves an empty pixel along the edge.
    int shelfX = 1, shelfY = 1, shelfHeight = 0;
    bool warnedNoFonts = false;
    ~State() {
        // Faces have to go before the library: FT_Done_FreeType also frees the faces still open,
        // and the Face destructors would then close them a second time.
        faces.clear();
        if (lib)
            FT_Done_FreeType(lib);
    }
};

State& S() {
    static State s;
    return s;
}

// ---- faces ---------------------------------------------------------------------------------

bool EnsureLibrary() {
    auto& s = S();
    if (s.lib)
        return true;
    // A failed start is remembered, so it is reported once and not repeated for every text.
    if (s.libFailed)
        return false;
    if (FT_Init_FreeType(&s.lib) != 0) {
        s.libFailed = true;
        Log::Error("TextEngine::Layout(): FreeType failed to start");
        return false;
    }
    return true;
}

// Whether every table that the font file's directory lists lies within the file. FreeType opens a
// file cut short without a word (it drops the tables that reach past the end) and then fails
// glyph by glyph, so that every text drawn with it would vanish.
bool TablesAreWhole(const std::string& path, int index, std::string& why) {
    // Opened at the end so that tellg gives the file size. Most doubtful cases return true: this
    // only looks for tables out of bounds and leaves other defects to FreeType.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return true; // FreeType has reported what it could not open
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    // Reads up to four bytes as a big-endian number, the byte order of font files: 01 02 gives
    // 258.
    auto read = [&](uint64_t at, size_t n, uint64_t& value) {
        unsigned char b[4] = {};
        in.seekg(static_cast<std::streamoff>(at));
        if (n > sizeof b || !in.read(reinterpret_cast<char*>(b), static_cast<std::streamsize>(n)))
            return false;
        value = 0;
        for (size_t i = 0; i < n; ++i)
            value = value << 8 | b[i];
        return true;
    };
    uint64_t tag = 0, start = 0, count = 0;
    if (!read(0, 4, tag))
        return true;
    if (tag == 0x74746366) { // "ttcf": a collection; the face's offset table is listed after its header
        uint64_t faces = 0;
        // In a collection the number of faces is at byte 8 and their offsets follow from byte 12,
        // four bytes each, so face 2 finds its offset at byte 20.
        if (!read(8, 4, faces) || index < 0 || static_cast<uint64_t>(index) >= faces ||
            !read(12 + 4u * index, 4, start))
            return true;
    }
    if (!read(start + 4, 2, count))
        return true;
    for (uint64_t i = 0; i < count; ++i) {
        // Table records begin 12 bytes into the offset table and take 16 bytes each, with the tag
        // at 0, the offset at 8 and the length at 12. Offset and length are 32-bit values held in
        // 64 bits, so their sum cannot wrap.
        uint64_t record = start + 12 + 16 * i, offset = 0, length = 0;
        if (!read(record, 4, tag) || !read(record + 8, 4, offset) || !read(record + 12, 4, length) ||
            offset + length > size) {
            char name[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                            static_cast<char>(tag), 0};
            why = std::string("the file is cut short (its table \"") + name + "\" ends past the end)";
            return false;
        }
    }
    return true;
}

// Opens each path and index once and returns its id. A failure is stored as well, so its error is
// logged a single time and later calls return NoFace straight away.
uint32_t OpenFace(const std::string& path, int index) {
    auto& s = S();
    if (path.empty() || !EnsureLibrary())
        return NoFace;
    std::string key = path + "#" + std::to_string(index);
    if (auto it = s.faceByKey.find(key); it != s.faceByKey.end())
        return it->second;
    auto face = std::make_unique<Face>();
    face->path = path;
    face->index = index;
    uint32_t id = NoFace;
    std::string why;
    if (FT_New_Face(s.lib, path.c_str(), index, &face->ft) == 0) {
        hb_blob_t* blob = TablesAreWhole(path, index, why) ? hb_blob_create_from_file_or_fail(path.c_str()) : nullptr;
        if (blob) {
            hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
            face->hb = hb_font_create(hbFace);
            // Makes HarfBuzz read metrics from the font's own tables, independent of the pixel
            // size set on the FreeType face.
            hb_ot_font_set_funcs(face->hb);
            face->upem = static_cast<float>(std::max(1u, hb_face_get_upem(hbFace)));
            // With the scale equal to the units per em, HarfBuzz answers in font units: an advance
            // of 500 in a font of 1000 units is 0.5 em.
            hb_font_set_scale(face->hb, static_cast<int>(face->upem), static_cast<int>(face->upem));
            // HarfBuzz counts references: the font keeps its face and the face keeps the blob, so
            // the local references can be dropped here.
            hb_face_destroy(hbFace);
            hb_blob_destroy(blob);
            float upem = static_cast<float>(face->ft->units_per_EM > 0 ? face->ft->units_per_EM : 1000);
            face->ascender = static_cast<float>(face->ft->ascender) / upem;
            // FreeType gives depths below the baseline as negative numbers; the sign is turned so
            // that ascender and descender can be added.
            face->descender = static_cast<float>(-face->ft->descender) / upem;
            // The gap is what the line height has beyond the two: with 1000 units, height 1200,
            // ascender 900 and descender -250 it is 0.05 em. Fonts whose height is smaller get 0.
            face->lineGap =
                std::max(0.0f, static_cast<float>(face->ft->height) / upem - face->ascender - face->descender);
            id = static_cast<uint32_t>(s.faces.size());
            s.faces.push_back(std::move(face));
        }
        // A refused face is let go with its Face (whose destructor closes it, once).
    }
    if (id == NoFace)
        Log::Error("TextEngine::Layout(): cannot open the font " + key + (why.empty() ? "" : ": " + why));
    s.faceByKey[key] = id;
    return id;
}

// The face fontconfig gives for `family`; `language` (fontconfig's form) steers its choice of a
// stand-in when the family is not installed.
uint32_t FamilyFace(const std::string& family, bool bold, const char* language) {
    auto match = TextEngine::MatchFont(family, bold, language);
    return match ? OpenFace(match->file, match->index) : NoFace;
}

// Chinese, Japanese and Korean share code points whose shapes differ by region, so the language
// picks the regional family. Any language not listed, plain "zh" included, takes the SC one.
uint32_t CjkFace(const std::string& lang, bool bold) {
    const char* region = "SC";
    const char* fcLanguage = "zh-cn";
    if (lang == "ja")
        region = "JP", fcLanguage = "ja";
    else if (lang == "ko")
        region = "KR", fcLanguage = "ko";
    else if (lang == "zh-Hant" || lang == "zh-TW")
        region = "TC", fcLanguage = "zh-tw";
    else if (lang == "zh-HK")
        region = "HK", fcLanguage = "zh-hk";
    return FamilyFace(std::string("Noto Sans CJK ") + region, bold, fcLanguage);
}

bool IsCjkLanguage(const std::string& lang) {
    // The last test is for a prefix, so "zh-Hant" and "zh-HK" count as well.
    return lang == "ja" || lang == "ko" || lang.rfind("zh", 0) == 0;
}

// The faces tried for each character, first to last.
const std::vector<uint32_t>& Chain(bool bold, const Font* font, uint32_t& chainId) {
    // Chains are built once per language, weight and font. They live in a std::map, whose
    // references survive later insertions; ShapeAll depends on that when it holds two chains at
    // once. AddFontDirectory ends their life.
    auto& s = S();
    std::string key = s.language + (bold ? "|b|" : "|r|") +
                      (font ? font->File().string() + "#" + std::to_string(font->FaceIndex()) : "");
    auto it = s.chains.find(key);
    if (it == s.chains.end()) {
        std::vector<uint32_t> chain;
        auto add = [&](uint32_t f) {
            if (f != NoFace && std::find(chain.begin(), chain.end(), f) == chain.end())
                chain.push_back(f);
        };
        if (font)
            add(OpenFace(font->File().string(), font->FaceIndex()));
        uint32_t latin = FamilyFace("Noto Sans", bold, "en");
        // Order decides which face wins for characters that several have. Under a Chinese,
        // Japanese or Korean language the CJK face comes first, so Latin letters it covers are
        // taken from it too.
        if (IsCjkLanguage(s.language)) {
            add(CjkFace(s.language, bold));
            add(latin);
        } else {
            add(latin);
            add(CjkFace(s.language, bold));
        }
        add(FamilyFace("Noto Sans Thai", bold, "th"));
        add(FamilyFace("Noto Sans Devanagari", bold, "hi"));
        it = s.chains.emplace(key, std::move(chain)).first;
        // The number is the map's size before the insertion, so chains are numbered 0, 1, 2 and so
        // on.
        s.chainIds.emplace(key, static_cast<uint32_t>(s.chainIds.size()));
    }
    chainId = s.chainIds[key];
    return it->second;
}

// Picks the first face in the chain that has the character. If none has it, the first face is used
// and draws its missing-glyph shape. Either answer is cached: chain 2 with 'A' (0x41) has the key
// 0x200000041.
uint32_t FaceFor(char32_t cp, const std::vector<uint32_t>& chain, uint32_t chainId) {
    if (chain.empty())
        return NoFace;
    auto& s = S();
    uint64_t key = (static_cast<uint64_t>(chainId) << 32) | cp;
    if (auto it = s.cover.find(key); it != s.cover.end())
        return it->second;
    uint32_t chosen = chain[0];
    for (uint32_t f : chain)
        if (FT_Get_Char_Index(s.faces[f]->ft, cp) != 0) {
            chosen = f;
            break;
        }
    s.cover[key] = chosen;
    return chosen;
}

// ---- rich text -----------------------------------------------------------------------------

struct Span {
    float size;
    bool bold;
    bool italic;
    Color color;
};

// One decoded character. Its byte is the offset in the original text, tags included, so carets and
// line ranges refer to the caller's string.
struct Char {
    char32_t cp;
    uint32_t byte;
    uint16_t span;
    uint32_t face = NoFace;
    float advance = 0; // local units
};

// Needs i below t.size(). A malformed sequence gives U+FFFD and moves on by one byte, so the
// caller's loop always advances.
bool DecodeUtf8(std::string_view t, size_t& i, char32_t& cp) {
    auto c = static_cast<unsigned char>(t[i]);
    // The lead byte's high bits give the length, and each further byte adds six bits. E6 88 98: E6
    // >> 4 is 14, so three bytes, and 6, 08 and 18 combine to U+6218.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > t.size()) {
        ++i;
        cp = 0xFFFD;
        return false;
    }
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
        if ((cc >> 6) != 2) {
            i += 1;
            cp = 0xFFFD;
            return false;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(n);
    return true;
}

bool NamedColor(std::string_view name, Color& out) {
    static const std::map<std::string_view, Color> names = {
        {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},         {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.647f, 0, 1}}};
    auto it = names.find(name);
    if (it == names.end())
        return false;
    out = it->second;
    return true;
}

// Parses the tag at t[i] == '<'. On success pushes or pops the span stack and returns the tag's length.
size_t ParseTag(std::string_view t, size_t i, std::vector<Span>& stack, std::vector<char>& kinds,
                std::vector<Span>& spans, float baseAlpha) {
    // Returns 0 for anything that is not a valid tag, and the caller then prints the '<' as
    // ordinary text. The stack always holds one entry more than kinds, the base style, so
    // stack.back() exists.
    size_t close = t.find('>', i);
    if (close == std::string_view::npos)
        return 0;
    std::string_view tag = t.substr(i + 1, close - i - 1);
    size_t len = close - i + 1;
    // A closing tag counts only if it matches the innermost open one: in "<b><i>x</b>" the "</b>"
    // stays visible as text.
    auto pop = [&](char kind) -> size_t {
        if (kinds.empty() || kinds.back() != kind)
            return 0;
        kinds.pop_back();
        stack.pop_back();
        return len;
    };
    if (tag == "/b")
        return pop('b');
    if (tag == "/i")
        return pop('i');
    if (tag == "/size")
        return pop('s');
    if (tag == "/color")
        return pop('c');
    // Starts from the style in force, so nested tags add to each other and a closing tag restores
    // the previous style.
    Span next = stack.back();
    char kind = 0;
    if (tag == "b") {
        next.bold = true;
        kind = 'b';
    } else if (tag == "i") {
        next.italic = true;
        kind = 'i';
    } else if (tag.rfind("size=", 0) == 0) {
        std::string num(tag.substr(5));
        char* end = nullptr;
        float v = std::strtof(num.c_str(), &end);
        // The number must fill the whole value, so "24px" is refused; the form !(v > 0) also
        // catches NaN.
        if (num.empty() || end != num.c_str() + num.size() || !(v > 0) || v > 1000)
            return 0;
        next.size = v;
        kind = 's';
    } else if (tag.rfind("color=", 0) == 0) {
        std::string value(tag.substr(6));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        Color c;
        if (!Color::FromHex(value.c_str(), c) && !NamedColor(value, c))
            return 0;
        // The tag's alpha is multiplied by the style's, so coloured words fade with the rest: 0.5
        // under a base alpha of 0.5 gives 0.25.
        c.a *= baseAlpha;
        next.color = c;
        kind = 'c';
    } else {
        return 0;
    }
    stack.push_back(next);
    kinds.push_back(kind);
    (void)spans;
    return len;
}

void ParseText(std::string_view text, const TextStyle& style, float size, std::vector<Char>& chars,
               std::vector<Span>& spans) {
    bool bold = style.fontStyle == FontStyle::Bold || style.fontStyle == FontStyle::BoldAndItalic;
    bool italic = style.fontStyle == FontStyle::Italic || style.fontStyle == FontStyle::BoldAndItalic;
    std::vector<Span> stack{{size, bold, italic, style.color}};
    std::vector<char> kinds;
    // A span is added only when a character uses it, and only if it differs from the last one, so
    // an empty "<b></b>" splits no run. Indices are 16 bits; once the list is full, further
    // characters take the last span.
    auto spanIndex = [&]() -> uint16_t {
        const Span& cur = stack.back();
        if (!spans.empty()) {
            const Span& last = spans.back();
            if (last.size == cur.size && last.bold == cur.bold && last.italic == cur.italic && last.color == cur.color)
                return static_cast<uint16_t>(spans.size() - 1);
        }
        if (spans.size() >= 0xFFFF)
            return static_cast<uint16_t>(spans.size() - 1);
        spans.push_back(cur);
        return static_cast<uint16_t>(spans.size() - 1);
    };
    size_t i = 0;
    while (i < text.size()) {
        if (style.richText && text[i] == '<') {
            size_t n = ParseTag(text, i, stack, kinds, spans, style.color.a);
            if (n > 0) {
                i += n;
                continue;
            }
        }
        // Kept before decoding, which moves i to the next character.
        size_t at = i;
        char32_t cp;
        DecodeUtf8(text, i, cp);
        // Dropped so that "\r\n" counts as a single line break.
        if (cp == '\r')
            continue;
        chars.push_back({cp, static_cast<uint32_t>(at), spanIndex()});
    }
}

// ---- shaping -------------------------------------------------------------------------------

const std::vector<Shaped>& Shape(uint32_t faceId, const char32_t* cps, size_t count) {
    // The key is the raw bytes of the face id and the characters. The language also affects
    // shaping but is not in the key, so SetLanguage has to clear this cache.
    auto& s = S();
    std::string key(reinterpret_cast<const char*>(&faceId), sizeof faceId);
    key.append(reinterpret_cast<const char*>(cps), count * sizeof(char32_t));
    if (auto it = s.shapes.find(key); it != s.shapes.end())
        return it->second;
    // Emptying the cache invalidates references returned earlier, so a result has to be used
    // before the next call, as ShapeAll does.
    if (s.shapes.size() > 8192)
        s.shapes.clear();
    Face& face = *s.faces[faceId];
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(cps), static_cast<int>(count), 0,
                        static_cast<int>(count));
    // Fills in the script from the characters. The direction is then set to left to right, which
    // keeps the glyphs in character order as LayoutAt requires.
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_language(buf, hb_language_from_string(s.language.c_str(), -1));
    hb_shape(face.hb, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<Shaped> out;
    out.reserve(n);
    // After shaping, the codepoint field holds a glyph index and no longer a character.
    for (unsigned k = 0; k < n; ++k)
        out.push_back({info[k].codepoint, info[k].cluster, static_cast<float>(pos[k].x_advance) / face.upem,
                       static_cast<float>(pos[k].x_offset) / face.upem,
                       static_cast<float>(pos[k].y_offset) / face.upem});
    hb_buffer_destroy(buf);
    return s.shapes.emplace(std::move(key), std::move(out)).first->second;
}

// Includes the ideographic space and the no-break space, but not the line feed, which is handled
// as the end of a paragraph.
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0;
}

// Hangul syllables are not in these ranges, so Korean text wraps at its spaces.
bool IsCjkChar(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters a line may not start with, and ones it may not end with.
bool NoBreakBefore(char32_t c) {
    static const std::u32string set =
        U"、。，．！？）」』】〉》〕｝・ー…,.!?:;)]}%〜ゃゅょっぁぃぅぇぉャュョッァィゥェォ";
    return set.find(c) != std::u32string::npos;
}
bool NoBreakAfter(char32_t c) {
    static const std::u32string set = U"（「『【〈《〔｛([{$";
    return set.find(c) != std::u32string::npos;
}

struct Shaping {
    std::vector<Char> chars;
    std::vector<Span> spans;
    struct G {
        uint32_t face, glyph, charIndex;
        float advance, offsetX, offsetY; // local units
    };
    std::vector<G> glyphs;                                // in character order
    float ascender = 0.8f, descender = 0.2f, lineGap = 0; // of the primary face, ems
};

void ShapeAll(std::string_view text, const TextStyle& style, float size, Shaping& out) {
    auto& s = S();
    ParseText(text, style, size, out.chars, out.spans);
    uint32_t chainIds[2];
    // Both weights are fetched in advance, because tags can switch between them inside one text.
    const std::vector<uint32_t>* chains[2] = {&Chain(false, style.font.get(), chainIds[0]),
                                              &Chain(true, style.font.get(), chainIds[1])};
    // Line metrics come from the first face of the regular chain alone, so a fallback or bold face
    // does not change the line height.
    if (!chains[0]->empty()) {
        const Face& primary = *s.faces[(*chains[0])[0]];
        out.ascender = primary.ascender;
        out.descender = primary.descender;
        out.lineGap = primary.lineGap;
    }
    auto& chars = out.chars;
    for (size_t i = 0; i < chars.size(); ++i) {
        int b = out.spans[chars[i].span].bold ? 1 : 0;
        // A line feed keeps NoFace, so it is never shaped and always separates runs.
        if (chars[i].cp == '\n' || chains[b]->empty())
            continue;
        uint32_t f = FaceFor(chars[i].cp, *chains[b], chainIds[b]);
        // Spaces and marks stay with their neighbour's face when it has them, so runs stay long.
        if ((IsSpace(chars[i].cp) || (chars[i].cp >= 0x300 && chars[i].cp < 0x370)) && i > 0 &&
            chars[i - 1].face != NoFace && chars[i - 1].span == chars[i].span &&
            FT_Get_Char_Index(s.faces[chars[i - 1].face]->ft, chars[i].cp) != 0)
            f = chars[i - 1].face;
        chars[i].face = f;
    }
    std::u32string run;
    size_t i = 0;
    while (i < chars.size()) {
        if (chars[i].face == NoFace) {
            ++i;
            continue;
        }
        size_t j = i;
        run.clear();
        // A run extends as long as face and span stay the same, since HarfBuzz shapes with one
        // font and the advances are scaled by one size.
        while (j < chars.size() && chars[j].face == chars[i].face && chars[j].span == chars[i].span)
            run.push_back(chars[j++].cp);
        float sz = out.spans[chars[i].span].size;
        const auto& shaped = Shape(chars[i].face, run.data(), run.size());
        for (const auto& g : shaped) {
            // Clusters are counted within the run, so the run's start is added. When "fi" becomes
            // one glyph, 'f' gets the whole advance and 'i' keeps 0; when one character gives
            // several glyphs, their advances add up on it.
            uint32_t ci =
                static_cast<uint32_t>(i) + std::min<uint32_t>(g.cluster, static_cast<uint32_t>(run.size() - 1));
            chars[ci].advance += g.advance * sz;
            out.glyphs.push_back({chars[i].face, g.glyph, ci, g.advance * sz, g.offsetX * sz, g.offsetY * sz});
        }
        i = j;
    }
}

// Line breaking over characters; returns [begin, end) character ranges, trailing spaces excluded.
bool CjkBreakBefore(const std::vector<Char>& chars, size_t i) {
    // Allows a break between two characters if at least one is CJK and neither the space rule nor
    // the punctuation rules forbid it. In "你好！" a line may start with 好 but not with ！. Needs i
    // below the number of characters.
    return i > 0 && (IsCjkChar(chars[i].cp) || IsCjkChar(chars[i - 1].cp)) && !IsSpace(chars[i].cp) &&
           !NoBreakBefore(chars[i].cp) && !NoBreakAfter(chars[i - 1].cp) &&
           !(chars[i].cp >= 0xAC00 && chars[i].cp <= 0xD7AF && chars[i - 1].cp >= 0xAC00 && chars[i - 1].cp <= 0xD7AF);
}

// A wrapped CJK paragraph never ends on a lone character ("战！" on a line of its own reads as a
// slip): the line before hands its last character down, and when that leaves it alone in turn, the
// line before that does the same.
void KeepLastLinePaired(const std::vector<Char>& chars, std::vector<std::pair<size_t, size_t>>& lines,
                        const std::vector<bool>& endsParagraph, float maxWidth) {
    // Counts characters that are neither spaces nor closing punctuation, so "战！" counts as one.
    auto letters = [&](size_t b, size_t e) {
        int n = 0;
        for (size_t k = b; k < e; ++k)
            n += !IsSpace(chars[k].cp) && !NoBreakBefore(chars[k].cp) ? 1 : 0;
        return n;
    };
    auto width = [&](size_t b, size_t e) {
        float w = 0;
        for (size_t k = b; k < e; ++k)
            w += chars[k].advance;
        return w;
    };
    for (size_t last = 1; last < lines.size(); ++last) {
        // Applies only to the last line of a paragraph that has a line before it, and only if that
        // line starts with a CJK character and has a single letter.
        if (!endsParagraph[last] || endsParagraph[last - 1] || lines[last].first >= lines[last].second ||
            !IsCjkChar(chars[lines[last].first].cp) || letters(lines[last].first, lines[last].second) != 1)
            continue;
        for (size_t k = last; k > 0 && !endsParagraph[k - 1]; --k) {
            auto& line = lines[k];
            auto& prev = lines[k - 1];
            // Walks back from the line's start to the nearest permitted break; for the last line
            // the break must also give it two letters. "你好世" / "界" is cut before 世 and becomes
            // "你好" / "世界".
            size_t cut = line.first;
            while (--cut > prev.first && !(CjkBreakBefore(chars, cut) && (k != last || letters(cut, line.second) >= 2)))
                ;
            // Gives up if the previous line would be left empty or the longer line would no longer
            // fit.
            if (cut <= prev.first || width(cut, line.second) > maxWidth + 0.01f)
                break;
            prev.second = cut;
            line.first = cut;
            // The previous line still has enough letters, so nothing needs to be handed down from
            // further up.
            if (letters(prev.first, prev.second) >= 2)
                break;
        }
    }
}

// Goes through the characters once, adding up advances, and returns to the last permitted break
// when a line gets too wide.
std::vector<std::pair<size_t, size_t>> BreakLines(const std::vector<Char>& chars, float maxWidth, bool wrap) {
    std::vector<std::pair<size_t, size_t>> lines;
    std::vector<bool> endsParagraph;
    size_t start = 0;
    float width = 0;
    size_t lastBreak = 0; // a line may end before this character
    auto trimEnd = [&](size_t b, size_t e) {
        while (e > b && IsSpace(chars[e - 1].cp))
            --e;
        return e;
    };
    size_t i = 0;
    // Runs one step past the last character so that the final line is closed in the same way as
    // the others. An empty text gives one empty line, and a trailing line feed gives an extra one.
    while (i <= chars.size()) {
        if (i == chars.size() || chars[i].cp == '\n') {
            lines.push_back({start, trimEnd(start, i)});
            endsParagraph.push_back(true);
            start = i + 1;
            width = 0;
            lastBreak = start;
            ++i;
            continue;
        }
        const Char& c = chars[i];
        if (i > start) {
            const Char& prev = chars[i - 1];
            bool opportunity = (IsSpace(prev.cp) && !IsSpace(c.cp)) || CjkBreakBefore(chars, i);
            if (opportunity)
                lastBreak = i;
        }
        // Spaces never cause a wrap; they hang over the edge and are trimmed. The test i > start
        // leaves at least one character on each line, without which a character wider than the
        // limit would loop forever.
        if (wrap && !IsSpace(c.cp) && width + c.advance > maxWidth + 0.01f && i > start) {
            size_t cut = lastBreak > start ? lastBreak : i; // no opportunity: break inside the word
            lines.push_back({start, trimEnd(start, cut)});
            endsParagraph.push_back(false);
            start = cut;
            while (start < chars.size() && IsSpace(chars[start].cp))
                ++start;
            width = 0;
            // Characters after the break move to the new line, so their widths are summed again.
            // With 10-unit characters and a limit of 50, "aaa bbb" overflows at the second b; the
            // cut falls before the first b, and the new line starts with width 10.
            for (size_t k = start; k < i; ++k)
                width += chars[k].advance;
            lastBreak = start;
            if (start > i)
                i = start;
            continue;
        }
        width += c.advance;
        ++i;
    }
    if (wrap)
        KeepLastLinePaired(chars, lines, endsParagraph, maxWidth);
    return lines;
}

// Shapes, breaks and places the text at one font size. Line tops are first measured downwards from
// the block, then turned into y-up positions inside the rect.
TextLayout LayoutAt(std::string_view text, const TextStyle& style, Vector2 rect, float size) {
    Shaping sh;
    ShapeAll(text, style, size, sh);
    TextLayout out;
    out.fontSize = size;
    bool wrap = style.horizontalOverflow == HorizontalWrapMode::Wrap;
    auto ranges = BreakLines(sh.chars, rect.x, wrap);

    // First glyph of each character (glyphs are in character order).
    std::vector<uint32_t> firstGlyph(sh.chars.size() + 1, static_cast<uint32_t>(sh.glyphs.size()));
    // Going backwards, the lowest glyph index of each character is written last and remains.
    for (size_t g = sh.glyphs.size(); g-- > 0;)
        firstGlyph[sh.glyphs[g].charIndex] = static_cast<uint32_t>(g);
    // A character without glyphs, such as the tail of a ligature, takes the start of the next one;
    // the charIndex test in the placing loop then finds nothing for it.
    for (size_t c = sh.chars.size(); c-- > 0;)
        firstGlyph[c] = std::min(firstGlyph[c], firstGlyph[c + 1]);

    float lineFactor = (sh.ascender + sh.descender + sh.lineGap) * style.lineSpacing;
    float y = 0; // top of the next line, measured down from the block's top
    float widest = 0;
    struct Placed {
        size_t begin, end;
        float top, height, ascent, width;
    };
    std::vector<Placed> placed;
    for (auto [b, e] : ranges) {
        float maxSize = 0, width = 0;
        for (size_t k = b; k < e; ++k) {
            maxSize = std::max(maxSize, sh.spans[sh.chars[k].span].size);
            width += sh.chars[k].advance;
        }
        if (maxSize == 0) {
            // An empty line takes the size in force where it stands.
            size_t at = b < sh.chars.size() ? b : (b > 0 ? b - 1 : 0);
            maxSize = at < sh.chars.size() ? sh.spans[sh.chars[at].span].size : size;
        }
        float height = maxSize * lineFactor;
        // Stops at the first line whose ascender and descender pass the bottom; the line gap is
        // not counted. The first line is kept even when it is too tall itself.
        if (style.verticalOverflow == VerticalWrapMode::Truncate && !placed.empty() &&
            y + maxSize * (sh.ascender + sh.descender) > rect.y + 0.01f) {
            out.truncated = true;
            break;
        }
        placed.push_back({b, e, y, height, maxSize * sh.ascender, width});
        widest = std::max(widest, width);
        y += height;
    }
    // The last line counts without its line spacing. Two lines of natural height 20 at spacing 1.5
    // are 30 each, so y is 60 and the total is 60 - (30 - 20) = 50.
    float total =
        placed.empty() ? 0 : y - (placed.back().height - placed.back().height / std::max(style.lineSpacing, 0.01f));
    out.size = {widest, total};

    int anchor = static_cast<int>(style.alignment);
    // Alignment values run row by row, three to a row, from the top left, so 4 is the middle: hx
    // and vy are both 0.5. Changing the enum's order would break this.
    float hx = (anchor % 3) * 0.5f, vy = (anchor / 3) * 0.5f;
    // For a rect 100 high and a block of 40, the block's top is at 100, 70 or 40 for top, middle
    // and bottom. A block taller than the rect sticks out evenly when centred.
    float blockTop = rect.y - (rect.y - total) * vy; // y up from the rect's bottom
    for (size_t li = 0; li < placed.size(); ++li) {
        const Placed& p = placed[li];
        TextLine line;
        line.top = blockTop - p.top;
        line.height = p.height;
        line.baseline = line.top - p.ascent;
        line.width = p.width;
        line.x = (rect.x - p.width) * hx;
        // Byte offsets refer to the original text; a line that begins or ends past the last
        // character takes the text's length.
        line.firstByte = p.begin < sh.chars.size() ? sh.chars[p.begin].byte : static_cast<uint32_t>(text.size());
        line.endByte = p.end < sh.chars.size() ? sh.chars[p.end].byte : static_cast<uint32_t>(text.size());
        float pen = line.x;
        for (size_t c = p.begin; c < p.end; ++c) {
            const Char& ch = sh.chars[c];
            // Every character gets a caret, spaces and ligature tails included, though these may
            // add no glyph.
            out.carets.push_back({ch.byte, static_cast<int>(li), pen, ch.advance});
            const Span& span = sh.spans[ch.span];
            float gx = pen;
            for (uint32_t g = firstGlyph[c]; g < sh.glyphs.size() && sh.glyphs[g].charIndex == c; ++g) {
                const auto& sg = sh.glyphs[g];
                if (!IsSpace(ch.cp))
                    out.glyphs.push_back({sg.face,
                                          sg.glyph,
                                          span.size,
                                          {gx + sg.offsetX, line.baseline + sg.offsetY},
                                          span.color,
                                          span.italic,
                                          static_cast<int>(li),
                                          ch.byte});
                gx += sg.advance;
            }
            pen += ch.advance;
        }
        out.lines.push_back(line);
    }
    return out;
}

// The layout cache's key, written into `key` (kept by the caller, so a hit allocates nothing).
void LayoutKey(std::string& key, std::string_view text, const TextStyle& st, Vector2 rect) {
    key.clear();
    // Adds the raw bytes of one fixed-size field. Any new style field that affects layout has to
    // be added here, or texts that differ only in it would share a layout. The text comes last, as
    // the only part of variable length.
    auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(st.fontSize);
    put(st.fontStyle);
    put(st.color);
    put(st.alignment);
    put(st.horizontalOverflow);
    put(st.verticalOverflow);
    put(st.lineSpacing);
    put(st.richText);
    put(st.bestFit);
    put(st.minSize);
    put(st.maxSize);
    put(rect);
    const void* font = st.font.get();
    put(font);
    key.append(text);
}

// The small tolerance keeps rounding in the summed widths from rejecting an exact fit.
bool Fits(const TextLayout& l, Vector2 rect) {
    return !l.truncated && l.size.y <= rect.y + 0.01f && l.size.x <= rect.x + 0.01f;
}

// ---- atlas ---------------------------------------------------------------------------------

Texture& EnsureAtlas() {
    auto& s = S();
    if (!s.atlas) {
        s.atlas = std::make_unique<Texture>(AtlasStart, AtlasStart, TextureFormat::Alpha8);
        s.atlas->SetName("GlyphAtlas");
        s.atlas->MarkDirty();
    }
    return *s.atlas;
}

// Entries and the packing position are reset together with the texture, since the old cells no
// longer mean anything.
void ResetAtlas(int size) {
    auto& s = S();
    Texture& a = EnsureAtlas();
    a.Resize(size, size);
    s.atlasEntries.clear();
    s.shelfX = s.shelfY = 1;
    s.shelfHeight = 0;
}

// Finds a cell for a glyph of w x h with one pixel of space around it. A failed try enlarges or
// empties the atlas before the next; false is returned only after three.
bool Allocate(int w, int h, int& x, int& y) {
    auto& s = S();
    Texture& a = EnsureAtlas();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Starts a new row below the tallest glyph of the current one. In an atlas 1024 wide,
        // column 1000 with a 30-pixel glyph needs 1031, so the glyph moves to the next row.
        if (s.shelfX + w + 1 > a.Width()) {
            s.shelfX = 1;
            s.shelfY += s.shelfHeight + 1;
            s.shelfHeight = 0;
        }
        if (s.shelfY + h + 1 <= a.Height() && w + 2 <= a.Width()) {
            x = s.shelfX;
            y = s.shelfY;
            s.shelfX += w + 1;
            s.shelfHeight = std::max(s.shelfHeight, h);
            return true;
        }
        if (a.Width() < AtlasMax) {
            // Full: the texture doubles, the glyphs keep their cells and new ones go below them.
            int oldW = a.Width(), oldH = a.Height();
            // The old pixels are kept aside and copied back row by row, because each row is longer
            // in the new texture. Cells keep their pixel positions, so existing entries remain
            // valid.
            std::vector<uint8_t> old(a.Pixels(), a.Pixels() + static_cast<size_t>(oldW) * oldH);
            a.Resize(oldW * 2, oldH * 2);
            for (int row = 0; row < oldH; ++row)
                std::memcpy(a.Pixels() + static_cast<size_t>(row) * a.Width(),
                            old.data() + static_cast<size_t>(row) * oldW, static_cast<size_t>(oldW));
            s.shelfX = 1;
            s.shelfY = oldH + 1;
            s.shelfHeight = 0;
        } else {
            // At the largest size: start over (texts drawn this frame may show stale glyphs once).
            ResetAtlas(AtlasMax);
        }
    }
    return false;
}

} // namespace

// ---- public --------------------------------------------------------------------------------

std::shared_ptr<Font> Font::Load(const fs::path& file, std::string* error) {
    if (!EnsureLibrary()) {
        if (error)
            *error = "FreeType is not available";
        return nullptr;
    }
    // Opened only to see whether FreeType accepts the file, then closed again; the face used for
    // drawing is opened by OpenFace when a chain first needs it.
    FT_Face f = nullptr;
    if (FT_New_Face(S().lib, file.string().c_str(), 0, &f) != 0) {
        if (error)
            *error = "not a font file";
        Log::Error("Font::Load(): " + file.string() + ": not a font file");
        return nullptr;
    }
    FT_Done_Face(f);
    std::string why;
    // The same check that OpenFace makes, so a truncated file is reported when it is loaded rather
    // than when text is first drawn with it.
    bool whole = TablesAreWhole(file.string(), 0, why);
    if (!whole) {
        if (error)
            *error = why;
        Log::Error("Font::Load(): " + file.string() + ": " + why);
        return nullptr;
    }
    auto font = std::make_shared<Font>(file, 0);
    font->SetName(file.stem().string());
    return font;
}

namespace TextEngine {

// Layouts and shapes are cleared because their keys leave out the language. Chains have it in
// their key and can stay.
void SetLanguage(std::string_view code) {
    auto& s = S();
    if (s.language == code)
        return;
    s.language = std::string(code);
    ++s.generation;
    s.layouts.clear();
    s.shapes.clear();
}

const std::string& Language() {
    return S().language;
}

namespace {
// The cached layout (valid until the next layout that misses the cache).
const TextLayout& CachedLayout(std::string_view text, const TextStyle& style, Vector2 rectSize) {
    auto& s = S();
    // Layouts are only ever cached while faces exist, so a hit needs no look for them.
    LayoutKey(s.layoutKey, text, style, rectSize);
    if (auto it = s.layouts.find(s.layoutKey); it != s.layouts.end())
        return it->second;
    // The empty result is not cached, so texts appear once a font directory has been added.
    if (!HasFonts()) {
        if (!s.warnedNoFonts)
            Log::Error("TextEngine::Layout(): no font was found; texts stay empty");
        s.warnedNoFonts = true;
        static const TextLayout empty;
        return empty;
    }
    if (s.layouts.size() > 2048)
        s.layouts.clear();
    TextLayout result;
    if (style.bestFit && style.maxSize > 0) {
        // Holds the range to at least 1 and puts hi no lower than lo, even when the style's
        // minimum exceeds its maximum.
        float lo = std::max(1.0f, std::min(style.minSize, style.maxSize)), hi = std::max(style.maxSize, lo);
        TextStyle unbounded = style;
        // Trial layouts must not cut lines off, so that Fits sees the full height.
        unbounded.verticalOverflow = VerticalWrapMode::Overflow;
        result = LayoutAt(text, unbounded, rectSize, hi);
        if (!Fits(result, rectSize)) {
            // Largest whole size that fits, by halving the interval.
            int a = static_cast<int>(std::ceil(lo)), b = static_cast<int>(std::floor(hi)) - 1;
            int best = a;
            // With lo 10, hi 40 and 26 the largest size that fits, the middles are 24 (fits), 32,
            // 28, 26 (fits), 27, leaving 26. If nothing fits, best stays at the lowest size, and
            // the final layout follows the style's own overflow mode.
            while (a <= b) {
                int mid = (a + b) / 2;
                if (Fits(LayoutAt(text, unbounded, rectSize, static_cast<float>(mid)), rectSize)) {
                    best = mid;
                    a = mid + 1;
                } else {
                    b = mid - 1;
                }
            }
            result = LayoutAt(text, style, rectSize, static_cast<float>(best));
        }
    } else {
        result = LayoutAt(text, style, rectSize, style.fontSize);
    }
    return s.layouts.emplace(s.layoutKey, std::move(result)).first->second;
}
} // namespace

void SetTextScale(float scale) {
    auto& s = S();
    // Also turns away NaN and zero. Shapes are kept on a change, since they are stored in ems.
    if (!(scale > 0) || s.textScale == scale)
        return;
    s.textScale = scale;
    ++s.generation;
    s.layouts.clear();
}
float TextScale() {
    return S().textScale;
}

namespace {
// The style at the player's text scale. A best-fit text grows with it and still shrinks to fit, down
// to its own least size.
TextStyle Scaled(const TextStyle& style) {
    float k = S().textScale;
    if (k == 1)
        return style;
    TextStyle st = style;
    st.fontSize *= k;
    st.maxSize *= k;
    return st;
}
} // namespace

// Returns a copy, so the caller's layout survives later clearing of the cache.
TextLayout Layout(std::string_view text, const TextStyle& style, Vector2 rectSize) {
    return CachedLayout(text, Scaled(style), rectSize);
}

float PreferredWidth(std::string_view text, const TextStyle& style) {
    TextStyle st = Scaled(style);
    // With both overflows on, the empty rect has no influence on the width. Best fit is switched
    // off because it would shrink the text towards that rect.
    st.horizontalOverflow = HorizontalWrapMode::Overflow;
    st.verticalOverflow = VerticalWrapMode::Overflow;
    st.bestFit = false;
    return CachedLayout(text, st, {0, 0}).size.x;
}

float PreferredHeight(std::string_view text, const TextStyle& style, float width) {
    TextStyle st = Scaled(style);
    // The wrap mode is kept, so the width decides the number of lines, while the rect's height of
    // 0 cuts nothing off.
    st.verticalOverflow = VerticalWrapMode::Overflow;
    st.bestFit = false;
    return CachedLayout(text, st, {width, 0}).size.y;
}

// Uses the layout's own parser, so a tag that layout would print as text stays here too. The size
// 14 does not affect the result, as only the characters are read.
std::string StripTags(std::string_view text) {
    TextStyle st;
    std::vector<Char> chars;
    std::vector<Span> spans;
    ParseText(text, st, 14, chars, spans);
    std::string out;
    for (const Char& c : chars) {
        AppendUtf8(out, c.cp);
    }
    return out;
}

Texture& Atlas() {
    return EnsureAtlas();
}

// Returns false when there is nothing to draw: an unknown face, a glyph without pixels, a failed
// rendering, or no room.
bool FindGlyph(const TextGlyph& g, int pixelSize, AtlasGlyph& out) {
    auto& s = S();
    if (g.face >= s.faces.size())
        return false;
    pixelSize = std::clamp(pixelSize, 1, MaxPixelSize);
    // Face, size and glyph each have their own bits: face 2 at 32 pixels with glyph 5 gives
    // 0x0002002000000005. The clamp above keeps the size within its 16 bits.
    uint64_t key = (static_cast<uint64_t>(g.face) << 48) | (static_cast<uint64_t>(pixelSize) << 32) | g.glyph;
    EnsureAtlas();
    if (auto it = s.atlasEntries.find(key); it != s.atlasEntries.end()) {
        out = it->second.glyph;
        return !it->second.empty;
    }
    Face& face = *s.faces[g.face];
    AtlasEntry entry;
    entry.glyph.pixelSize = pixelSize;
    if (face.currentPixelSize != pixelSize) {
        FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(pixelSize));
        face.currentPixelSize = pixelSize;
    }
    // Normal render mode gives one coverage byte per pixel, which matches the atlas's Alpha8
    // format.
    if (FT_Load_Glyph(face.ft, g.glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        entry.empty = true;
        s.atlasEntries[key] = entry;
        return false;
    }
    // The bitmap belongs to the face and is overwritten by the next glyph loaded, so it is copied
    // into the atlas before returning.
    const FT_Bitmap& bm = face.ft->glyph->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    if (w == 0 || h == 0) {
        entry.empty = true;
        s.atlasEntries[key] = entry;
        return false;
    }
    int x = 0, y = 0;
    size_t before = s.atlasEntries.size();
    // Not recorded as empty, so the glyph is tried again next time. Allocate may clear the
    // entries, which is why this glyph's own entry is added only afterwards.
    if (!Allocate(w, h, x, y))
        return false;
    (void)before;
    Texture& atlas = *s.atlas;
    for (int row = 0; row < h; ++row) {
        // Rows in the bitmap are pitch bytes apart, which can be more than the width, so they are
        // copied one at a time.
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        std::memcpy(atlas.Pixels() + static_cast<size_t>(y + row) * atlas.Width() + x, src, static_cast<size_t>(w));
    }
    atlas.MarkRowsDirty(y, h);
    entry.glyph.cell = Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    // Distances from the pen position on the baseline: to the right for the left edge, upwards for
    // the top edge.
    entry.glyph.bearingX = static_cast<float>(face.ft->glyph->bitmap_left);
    entry.glyph.bearingY = static_cast<float>(face.ft->glyph->bitmap_top);
    entry.glyph.width = static_cast<float>(w);
    entry.glyph.height = static_cast<float>(h);
    s.atlasEntries[key] = entry;
    out = entry.glyph;
    return true;
}

// Faces, chains and font matches stay, so the next layout need not search for fonts again.
void ClearCaches() {
    auto& s = S();
    ++s.generation;
    s.layouts.clear();
    s.shapes.clear();
    if (s.atlas)
        ResetAtlas(AtlasStart);
}

// Builds the default chain on the first call if necessary; later calls find it in the map.
bool HasFonts() {
    uint32_t id;
    return !Chain(false, nullptr, id).empty();
}

// Asks fontconfig for the closest installed font, which may belong to another family. Failures are
// cached too, so each request is logged once.
std::optional<FontMatch> MatchFont(const std::string& family, bool bold, const std::string& language) {
    auto& s = S();
    std::string key = family + (bold ? "|b|" : "|r|") + language;
    if (auto it = s.matches.find(key); it != s.matches.end())
        return it->second;
    std::optional<FontMatch> found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    if (!language.empty())
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    // Both substitutions have to run before FcFontMatch, which expects a pattern with the
    // configured rules and defaults filled in.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FontMatch m;
        m.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (i == 0 || family == reinterpret_cast<const char*>(name))
                m.family = reinterpret_cast<const char*>(name);
        }
        found = std::move(m);
    }
    // The file and family strings belong to this pattern, so they are read before it is destroyed.
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    // The Noto families are the game's faces; a stand-in keeps texts readable where they are missing.
    if (!found)
        Log::Error("TextEngine::MatchFont(): the font family \"" + family +
                   "\" is not installed, and no other face is (install fonts-noto-core and fonts-noto-cjk)");
    else if (found->family != family)
        Log::Error("TextEngine::MatchFont(): the font family \"" + family + "\" is not installed; using \"" +
                   found->family + "\" instead");
    s.matches.emplace(key, found);
    return found;
}

// Chains, their numbers and the coverage cache must be cleared together: numbering starts again at
// 0, and old coverage entries would answer for the wrong chain. Open faces stay, so their ids and
// shapes remain valid.
void AddFontDirectory(const fs::path& dir) {
    auto& s = S();
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(dir.c_str()));
    s.matches.clear();
    s.chains.clear();
    s.chainIds.clear();
    s.cover.clear();
    ++s.generation;
    s.layouts.clear();
}

// Rises whenever the language, text scale, font directories or caches change, so a caller can
// compare it with a stored value to see whether a kept layout is out of date.
uint64_t Generation() {
    return S().generation;
}

} // namespace TextEngine
} // namespace engine
