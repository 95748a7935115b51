/*
 * Checks how marked-up text becomes positioned glyphs: tags are stripped, a face is picked per
 * language and character, and lines are wrapped, fitted and aligned. Most tests share a fixture
 * holding one TextStyle: a test edits the style, calls Lay() and inspects the glyphs, lines and
 * size of the layout. TextEngine is reached through static calls, so language, text scale and
 * caches outlive a test and must be put back or cleared where they matter. Sizes are mostly
 * compared with other measurements, because they depend on the installed fonts.
 */
#include "engine/render/Text.h"

#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <unistd.h>

using ::testing::EndsWith;
using ::testing::StartsWith;

using namespace engine;

namespace {

// Gives each test the same start (English, size 20, white, no wrapping), so that a test body
// states just what it changes.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP() returns from SetUp() and keeps the test body from running; TearDown() still
        // runs.
        if (!TextEngine::HasFonts())
            GTEST_SKIP() << "no Noto fonts on this machine";
        TextEngine::SetLanguage("en");
        style.fontSize = 20;
        style.color = Color::White();
        // With overflow in both directions a text stays on one line unless it holds a newline. The
        // wrapping and truncation tests switch the modes themselves.
        style.horizontalOverflow = HorizontalWrapMode::Overflow;
        style.verticalOverflow = VerticalWrapMode::Overflow;
    }
    // The language is engine-wide. Several tests end in Japanese or Chinese and would otherwise
    // hand that on to whichever test runs next.
    void TearDown() override { TextEngine::SetLanguage("en"); }
    // Reads style at the moment of the call, so changes to it must come first. The default
    // rectangle is far larger than the short test texts, so its size plays no part unless a test
    // passes its own.
    TextLayout Lay(std::string_view text, Vector2 rect = {1000, 1000}) { return TextEngine::Layout(text, style, rect); }
    TextStyle style;
};

// A tag disappears when it parses and stays as literal text when it does not. A bad colour value
// keeps both its opening and its closing tag, and a closing tag with nothing open stays too. An
// opening tag needs no partner: "<b>open" still loses its tag. Placeholders such as {0} pass
// through.
TEST(RichText, TagsAreRemovedAndMalformedOnesStay) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"<b>Hi</b>", "Hi"},
                 {"{0}<size=80>円</size>", "{0}円"},
                 {"<color=#FF0000>red</color> <color=white>w</color>", "red w"},
                 {"<i>x</i><b><size=10>y</size></b>", "xy"},
                 {"<size=abc>x", "<size=abc>x"},
                 {"</b>x", "</b>x"},
                 {"a < b", "a < b"},
                 {"<color=#12>x</color>", "<color=#12>x</color>"},
                 {"<b>open", "open"}};
    for (const auto& c : cases)
        EXPECT_EQ(TextEngine::StripTags(c.in), c.out) << c.in;
}

TEST_F(TextLayoutTest, EveryScriptFindsItsGlyphs) {
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {{"en", "Hello, world"}, {"ru", "Привет, мир"},   {"ja", "こんにちは世界"},
                 {"ko", "안녕하세요"},   {"zh-Hans", "简体中文"}, {"zh-Hant", "繁體中文"}};
    for (const auto& c : cases) {
        // Names the language in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.language);
        TextEngine::SetLanguage(c.language);
        TextLayout l = Lay(c.text);
        EXPECT_FALSE(l.glyphs.empty());
        // Glyph index 0 is a font's missing-glyph box, so a nonzero index shows that a face
        // holding the character was found. This loop would pass on an empty list, hence the check
        // before it.
        for (const auto& g : l.glyphs)
            EXPECT_NE(g.glyph, 0u) << "no missing-glyph boxes";
        EXPECT_GT(l.size.x, 20.0f);
        EXPECT_EQ(l.lines.size(), 1u);
    }
}

TEST_F(TextLayoutTest, FaceFollowsTheLanguageAndFallsBackPerGlyph) {
    TextEngine::SetLanguage("ja");
    // at() throws when the layout has no glyphs, which fails the test instead of reading past the
    // end.
    uint32_t japanese = Lay("直").glyphs.at(0).face;
    TextEngine::SetLanguage("zh-Hans");
    uint32_t chinese = Lay("直").glyphs.at(0).face;
    EXPECT_NE(japanese, chinese) << "the same character takes the regional face";

    TextEngine::SetLanguage("en");
    // Five characters give four glyphs: H and i at 0 and 1, the two CJK characters at 2 and 3. The
    // comparisons below rely on these positions.
    TextLayout mixed = Lay("Hi 世界");
    ASSERT_EQ(mixed.glyphs.size(), 4u) << "the space has no glyph to draw";
    EXPECT_EQ(mixed.glyphs[0].face, mixed.glyphs[1].face);
    EXPECT_NE(mixed.glyphs[0].face, mixed.glyphs[2].face) << "CJK characters fall back to the CJK face";
    for (const auto& g : mixed.glyphs)
        EXPECT_NE(g.glyph, 0u);
}

TEST_F(TextLayoutTest, SizeTagEnlargesItsCharactersAndTheirLine) {
    TextLayout plain = Lay("5円");
    TextLayout tagged = Lay("5<size=40>円</size>");
    ASSERT_EQ(tagged.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(tagged.glyphs[0].size, 20);
    EXPECT_FLOAT_EQ(tagged.glyphs[1].size, 40);
    // The larger character sets the height of the whole line. Twice the font size should give
    // about twice the height; 1.5 leaves room for font metrics.
    EXPECT_GT(tagged.size.y, plain.size.y * 1.5f);
    EXPECT_GT(tagged.size.x, plain.size.x);
    EXPECT_FLOAT_EQ(tagged.glyphs[0].origin.y, tagged.glyphs[1].origin.y) << "one baseline";
}

TEST_F(TextLayoutTest, ColorAndBoldTagsReachTheGlyphs) {
    TextLayout l = Lay("a<color=#00FF00>b</color><b>c</b>");
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_EQ(l.glyphs[0].color, Color::White());
    // The extra parentheses keep the preprocessor from splitting the commas inside the braces into
    // macro arguments.
    EXPECT_EQ(l.glyphs[1].color, (Color{0, 1, 0, 1}));
    EXPECT_NE(l.glyphs[2].face, l.glyphs[0].face) << "bold uses the bold face";
}

TEST_F(TextLayoutTest, WrappingBreaksAtSpacesAndBetweenCjkCharacters) {
    style.horizontalOverflow = HorizontalWrapMode::Wrap;
    // The width is measured because it depends on the font. One unit more than two words need lets
    // them share a line, absorbs rounding, and still leaves no room for a third.
    float wordWidth = TextEngine::PreferredWidth("aaaa bbbb", style);
    TextLayout words = Lay("aaaa bbbb cccc", {wordWidth + 1, 1000});
    ASSERT_EQ(words.lines.size(), 2u);
    // firstByte is an offset into the text: two words of four letters and two spaces fill bytes 0
    // to 9, so the third word starts at 10.
    EXPECT_EQ(words.lines[1].firstByte, 10u) << "the second line starts at cccc";
    EXPECT_LE(words.size.x, wordWidth + 1);

    TextEngine::SetLanguage("ja");
    float one = TextEngine::PreferredWidth("世", style);
    TextLayout cjk = Lay("世界世界世界。", {one * 3.5f, 1000});
    // Three characters fit a line, but "。" may not open one: it takes the character before it along,
    // and "界。" would be a lone last character, so each line before hands one down.
    ASSERT_EQ(cjk.lines.size(), 3u);
    // These characters take three bytes each in UTF-8. Plain filling would give lines of 3, 3 and
    // 1 characters; the line rules turn that into 2, 2 and 3, so the later lines start at
    // characters 2 and 4, bytes 6 and 12.
    EXPECT_EQ(cjk.lines[1].firstByte, 2u * 3);
    EXPECT_EQ(cjk.lines[2].firstByte, 4u * 3);
    EXPECT_LE(cjk.lines[0].width, one * 3.5f);
    EXPECT_LE(cjk.lines[2].width, one * 3.5f);

    // Latin text breaks as it did: a short last word is no lone character.
    TextLayout latin = Lay("aaaa bbbb c", {wordWidth + 1, 1000});
    ASSERT_EQ(latin.lines.size(), 2u);
    EXPECT_EQ(latin.lines[1].firstByte, 10u) << "a lone Latin word is not a lone character";

    // Wrapping is still on, but the default rectangle is 1000 wide, so the second line comes from
    // the newline.
    TextLayout forced = Lay("ab\ncd");
    EXPECT_EQ(forced.lines.size(), 2u);
}

TEST_F(TextLayoutTest, TheTextScaleGrowsEveryTextAndBestFitStillFitsItsRectangle) {
    float width = TextEngine::PreferredWidth("Collect", style);
    // The scale is engine-wide and TearDown() does not reset it, so it is set back to 1 below. The
    // checks in between are EXPECT_, which carry on after a failure and still reach that reset.
    TextEngine::SetTextScale(1.5f);
    EXPECT_NEAR(TextEngine::PreferredWidth("Collect", style), width * 1.5f, width * 0.05f);
    style.bestFit = true;
    style.maxSize = style.fontSize;
    style.minSize = 8;
    // At scale 1.5 the word needs about 1.5 widths and gets 1.2, so best fit has to shrink it from
    // 30 to roughly 24. That is above maxSize, which is 20 here, so the limit must grow with the
    // scale.
    Vector2 rect{width * 1.2f, 200};
    TextLayout fitted = Lay("Collect", rect);
    EXPECT_LE(fitted.size.x, rect.x) << "shrunk back into its rectangle";
    EXPECT_GT(fitted.fontSize, style.fontSize) << "and still larger than authored";
    TextEngine::SetTextScale(1);
    // At scale 1 the same rectangle has room to spare, and maxSize holds the size at 20.
    EXPECT_FLOAT_EQ(Lay("Collect", rect).fontSize, style.fontSize);
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesInTheRectangle) {
    Vector2 rect{300, 100};
    struct Case {
        TextAnchor anchor;
        float hx, vy; // 0, 0.5, 1 of the free space
    } cases[] = {{TextAnchor::UpperLeft, 0, 0}, {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::LowerRight, 1, 1}};
    for (const auto& c : cases) {
        style.alignment = c.anchor;
        TextLayout l = Lay("Middle", rect);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_NEAR(l.lines[0].x, (rect.x - l.lines[0].width) * c.hx, 0.01f);
        // Here y runs up from the bottom of the rectangle. An upper line has its top at 100, a
        // lower one at its own height so that it ends at 0, and a middle one halves the free
        // space.
        EXPECT_NEAR(l.lines[0].top, rect.y - (rect.y - l.size.y) * c.vy, 0.01f);
    }
}

TEST_F(TextLayoutTest, PreferredSizesFollowTheText) {
    float w2 = TextEngine::PreferredWidth("ab", style), w3 = TextEngine::PreferredWidth("abc", style);
    EXPECT_GT(w3, w2);
    EXPECT_NEAR(TextEngine::PreferredWidth("<b></b>ab", style), w2, 0.01f) << "tags take no room";
    style.horizontalOverflow = HorizontalWrapMode::Wrap;
    // A line as wide as "abc" cannot hold two of these words, so the text wraps to more than three
    // times its one-line height.
    float tall = TextEngine::PreferredHeight("one two three four", style, w3);
    float flat = TextEngine::PreferredHeight("one two three four", style, 1000);
    EXPECT_GT(tall, flat * 3);
}

TEST_F(TextLayoutTest, BestFitShrinksUntilTheTextFitsAndTruncationDropsLines) {
    style.horizontalOverflow = HorizontalWrapMode::Wrap;
    style.bestFit = true;
    style.minSize = 8;
    // Size 60 cannot fit a 200 by 40 rectangle, so the result must fall between the limits. The
    // extra hundredth in the checks allows for float rounding.
    style.maxSize = 60;
    TextLayout l = Lay("A long label that cannot stay at sixty", {200, 40});
    EXPECT_LT(l.fontSize, 60);
    EXPECT_GE(l.fontSize, 8);
    EXPECT_LE(l.size.y, 40.01f);
    EXPECT_LE(l.size.x, 200.01f);

    // Best fit goes off first, because shrinking could make all four lines fit and leave nothing
    // to cut. At size 20 they need more than 50 units of height.
    style.bestFit = false;
    style.verticalOverflow = VerticalWrapMode::Truncate;
    TextLayout cut = Lay("one\ntwo\nthree\nfour", {200, 50});
    EXPECT_TRUE(cut.truncated);
    EXPECT_LT(cut.lines.size(), 4u);
    EXPECT_GE(cut.lines.size(), 1u);
}

// A font file cut short opens in FreeType and fails only glyph by glyph, so that every text using
// it would vanish without a word: it is refused with a message, and texts keep their fallback face.
TEST_F(TextLayoutTest, AFontCutShortIsRefusedByNameAndTextsStillDraw) {
    std::ifstream in("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no NotoSans-Regular.ttf to cut";
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    // The process id keeps test processes running at the same time from writing to one another's
    // file.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("trayfall-cut-" + std::to_string(::getpid()) + ".ttf");
    // The unnamed stream is destroyed at the end of this statement, so the data is flushed and the
    // file closed before any font code opens it.
    std::ofstream(file, std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::shared_ptr<Font> cut = std::make_shared<Font>(file); // a font asset naming the file

    // Capturing starts before the load, so that the messages of both Load() and the later Layout()
    // are seen.
    LogCapture log;
    std::string error;
    EXPECT_FALSE(Font::Load(file, &error));
    // The name of the damaged table depends on the font file, so the text is matched on both sides
    // of it.
    EXPECT_THAT(error, StartsWith("the file is cut short (its table \""));
    EXPECT_THAT(error, EndsWith("\" ends past the end)"));
    EXPECT_TRUE(log.HasError("Font::Load(): " + file.string() + ": the file is cut short"));

    style.font = cut;
    TextLayout l = Lay("Hello");
    ASSERT_EQ(l.glyphs.size(), 5u);
    int drawn = 0;
    for (const auto& g : l.glyphs) {
        AtlasGlyph a;
        // Each glyph that can be drawn adds one, so 5 means that none of the letters was lost.
        drawn += TextEngine::FindGlyph(g, 20, a);
    }
    EXPECT_EQ(drawn, 5) << "drawn with the next face of the chain";
    EXPECT_TRUE(
        log.HasError("TextEngine::Layout(): cannot open the font " + file.string() + "#0: the file is cut short"));
    std::filesystem::remove(file);
}

TEST_F(TextLayoutTest, GlyphsEnterTheAtlasOncePerPixelSize) {
    // The atlas outlives tests. Starting empty makes sure that the lookup at size 40 below is a
    // real miss and has to raise the version.
    TextEngine::ClearCaches();
    TextLayout l = Lay("Hello");
    AtlasGlyph a, b, c;
    ASSERT_TRUE(TextEngine::FindGlyph(l.glyphs[0], 20, a));
    uint64_t version = TextEngine::Atlas().Version();
    ASSERT_TRUE(TextEngine::FindGlyph(l.glyphs[0], 20, b));
    EXPECT_EQ(TextEngine::Atlas().Version(), version) << "a cached glyph is not drawn again";
    EXPECT_EQ(a.cell, b.cell);
    ASSERT_TRUE(TextEngine::FindGlyph(l.glyphs[0], 40, c));
    // Double the pixel size should about double the height; 1.6 leaves room for rounding to whole
    // pixels.
    EXPECT_GT(c.height, a.height * 1.6f);
    EXPECT_GT(TextEngine::Atlas().Version(), version);
}

} // namespace

TEST(FontLookup, NotoFamiliesAreMatchedByFamilyAndAMissingOneIsNamed) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts on this machine";
    struct Case {
        const char* family;
        bool bold;
        const char* fileEnd;
    } cases[] = {{"Noto Sans", false, "NotoSans-Regular.ttf"},
                 {"Noto Sans", true, "NotoSans-Bold.ttf"},
                 {"Noto Sans CJK JP", false, "NotoSansCJK-Regular.ttc"},
                 {"Noto Sans CJK KR", true, "NotoSansCJK-Bold.ttc"},
                 {"Noto Sans Thai", false, "NotoSansThai-Regular.ttf"}};
    for (const auto& c : cases) {
        std::optional<TextEngine::FontMatch> m = TextEngine::MatchFont(c.family, c.bold);
        // ASSERT, because the lines below dereference the match.
        ASSERT_TRUE(m) << c.family;
        EXPECT_EQ(m->family, c.family);
        EXPECT_THAT(m->file, EndsWith(c.fileEnd)) << c.family;
    }
    // The regional faces of one collection file are told apart by their index.
    EXPECT_NE(TextEngine::MatchFont("Noto Sans CJK JP", false)->index,
              TextEngine::MatchFont("Noto Sans CJK KR", false)->index);

    LogCapture log;
    // The message appears on the first request for a missing family, so this name must be one that
    // no other test asks for. Which family stands in depends on the machine, so the expected text
    // is built from the result.
    std::optional<TextEngine::FontMatch> standIn = TextEngine::MatchFont("Trayfall Missing Sans", false, "en");
    ASSERT_TRUE(standIn) << "fontconfig stands in with its nearest face";
    EXPECT_NE(standIn->family, "Trayfall Missing Sans");
    EXPECT_TRUE(log.HasError("TextEngine::MatchFont(): the font family \"Trayfall Missing Sans\" is not installed; "
                             "using \"" +
                             standIn->family + "\" instead"));
    log.Clear();
    TextEngine::MatchFont("Trayfall Missing Sans", false, "en");
    EXPECT_TRUE(log.errors.empty()) << "a missing family is named once";
}
