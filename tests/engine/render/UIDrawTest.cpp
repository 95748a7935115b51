/*
 * Checks how images, texts and raw quads become vertices, and how a UIDrawList groups them into
 * draws. Adding something appends vertices, indices and elements with bounds, texture, material
 * and clip; Finish() then sorts the elements into batches, so the tests call it before they read
 * batches. The first tests check geometry, clipping and text with small helpers that measure the
 * triangles. The last ones build larger layouts and compare the result of Finish() with a slow,
 * direct version of the same grouping rule.
 */
#include "engine/render/UIDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <tuple>

using namespace engine;

namespace {

// Sums the absolute area of each triangle, so winding does not matter but overlapping triangles
// count twice. A total equal to the expected shape therefore speaks against both gaps and doubled
// cells.
float Area(const UIDrawList& list) {
    float a = 0;
    const auto& v = list.Vertices();
    const auto& ix = list.Indices();
    // Written as i + 2 < size, because size() - 2 would wrap around to a huge number on an empty
    // list.
    for (size_t i = 0; i + 2 < ix.size(); i += 3) {
        Vector2 p = v[ix[i]].position, q = v[ix[i + 1]].position, r = v[ix[i + 2]].position;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

// Tells whether any triangle contains the point, by checking on which side of the three edges it
// lies. Points on an edge count as inside, so the tests pick points well away from borders.
bool Covers(const UIDrawList& list, Vector2 pt) {
    const auto& v = list.Vertices();
    const auto& ix = list.Indices();
    for (size_t i = 0; i + 2 < ix.size(); i += 3) {
        Vector2 a = v[ix[i]].position, b = v[ix[i + 1]].position, c = v[ix[i + 2]].position;
        auto side = [](Vector2 p, Vector2 q, Vector2 r) {
            return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        };
        float d1 = side(a, b, pt), d2 = side(b, c, pt), d3 = side(c, a, pt);
        // Triangles may wind either way, so the three signs need only agree: mixed signs mean that
        // the point is outside, and a zero fits both.
        bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos))
            return true;
    }
    return false;
}

// Owns the texture and sprites for the whole test, because the draw structs and the list refer to
// them by raw pointer. The panel is a 40 x 40 sprite with 10 pixel borders, the icon a 50 x 25 one
// without borders.
class UIDrawFixture : public ::testing::Test {
protected:
    std::shared_ptr<Texture> atlas = std::make_shared<Texture>(100, 100);
    std::shared_ptr<Sprite> panel = Sprite::Create(atlas, Rect{0, 0, 40, 40}, {0.5f, 0.5f}, 100, {10, 10, 10, 10});
    std::shared_ptr<Sprite> icon = Sprite::Create(atlas, Rect{50, 0, 50, 25});
    UIDrawList list;
    UIImageDraw Image(Rect r, const Sprite* s) {
        UIImageDraw d;
        d.rect = r;
        d.sprite = s;
        return d;
    }
};

TEST_F(UIDrawFixture, SlicedImageKeepsItsBordersAndStretchesTheMiddle) {
    auto d = Image({0, 0, 200, 100}, panel.get());
    d.type = UIImageType::Sliced;
    list.AddImage(d);
    // Three columns by three rows, with two triangles of three indices per cell.
    ASSERT_EQ(list.Indices().size(), 9u * 6);
    // Bottom-left cell: 10 x 10 units showing the sprite's 10 x 10 pixel corner.
    const auto& v = list.Vertices();
    EXPECT_EQ(v[2].position, (Vector2{10, 10}));
    // The atlas is 100 pixels wide and high, so 10 pixels across is 0.1. The sprite's bottom row
    // lies at 40 pixels, and 10 pixels above it is 30, or 0.3.
    EXPECT_FLOAT_EQ(v[2].uv.x, 0.1f);
    EXPECT_FLOAT_EQ(v[2].uv.y, 0.3f) << "10 px above the sprite's bottom row (v runs down)";
    EXPECT_FLOAT_EQ(Area(list), 200 * 100);

    list.Clear();
    d.fillCenter = false;
    list.AddImage(d);
    EXPECT_EQ(list.Indices().size(), 8u * 6);
    EXPECT_FALSE(Covers(list, {100, 50}));

    list.Clear();
    d.fillCenter = true;
    // Two borders of 10 need 20 units but get 10, so both shrink by half and the first column ends
    // at x = 5.
    d.rect = {0, 0, 10, 100};
    list.AddImage(d);
    EXPECT_EQ(list.Vertices()[1].position.x, 5) << "borders wider than the image shrink to fit";

    list.Clear();
    d.rect = {0, 0, 200, 100};
    // A multiplier of 2 halves the size at which borders are drawn: 10 pixels become 5 units.
    d.pixelsPerUnitMultiplier = 2;
    list.AddImage(d);
    EXPECT_EQ(list.Vertices()[2].position, (Vector2{5, 5}));
}

TEST_F(UIDrawFixture, FilledImagesShowTheirShare) {
    // Each row gives the share of the 100 x 100 square to be filled, one point that must be
    // covered and one that must not. Points at (-1, -1) are fillers for rows where nothing or
    // everything is filled; the checks below skip them.
    struct Case {
        UIFillMethod method;
        int origin;
        float amount;
        bool clockwise;
        float share;
        Vector2 inside, outside;
    } cases[] = {
        {UIFillMethod::Horizontal, 0, 0.25f, true, 0.25f, {10, 50}, {90, 50}},
        {UIFillMethod::Horizontal, 1, 0.25f, true, 0.25f, {90, 50}, {10, 50}},
        {UIFillMethod::Vertical, 0, 0.5f, true, 0.5f, {50, 10}, {50, 90}},
        // From the top clockwise: a quarter is the top-right quadrant.
        {UIFillMethod::Radial360, 2, 0.25f, true, 0.25f, {75, 75}, {25, 75}},
        {UIFillMethod::Radial360, 2, 0.25f, false, 0.25f, {25, 75}, {75, 75}},
        {UIFillMethod::Radial360, 0, 0.75f, true, 0.75f, {25, 25}, {75, 25}},
        {UIFillMethod::Radial360, 1, 1.0f, true, 1.0f, {99, 1}, {-1, -1}},
        // Bottom edge, clockwise from the left: half is the left half.
        {UIFillMethod::Radial180, 0, 0.5f, true, 0.5f, {25, 50}, {75, 50}},
        // Bottom-left corner, clockwise from up: a third of 90 degrees hugs the left edge.
        {UIFillMethod::Radial90, 0, 1.0f / 3, true, 0.5f * std::tan(30 * Mathf::Deg2Rad), {5, 90}, {90, 5}},
        {UIFillMethod::Radial360, 0, 0.0f, true, 0.0f, {-1, -1}, {50, 50}},
    };
    for (const auto& c : cases) {
        // Packs the row into one number for failure messages: the last digit is the direction, the
        // one before it the origin. A clockwise fill from origin 2 ends in 21.
        SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.origin * 10 + (c.clockwise ? 1 : 0));
        list.Clear();
        auto d = Image({0, 0, 100, 100}, icon.get());
        d.type = UIImageType::Filled;
        d.fillMethod = c.method;
        d.fillOrigin = c.origin;
        d.fillAmount = c.amount;
        d.fillClockwise = c.clockwise;
        list.AddImage(d);
        // For the 30 degree corner fill the shape is a triangle 100 high and 100 * tan(30°), about
        // 57.7, wide, so its area is about 2887 of 10000. The tolerance is one square unit.
        EXPECT_NEAR(Area(list), c.share * 100 * 100, 1.0f);
        if (c.share > 0) {
            EXPECT_TRUE(Covers(list, c.inside));
        }
        if (c.share < 1) {
            EXPECT_FALSE(Covers(list, c.outside));
        }
    }
}

TEST_F(UIDrawFixture, TransformAndPreserveAspectPlaceTheQuad) {
    auto d = Image({-50, -50, 100, 100}, icon.get()); // a 2:1 sprite in a square
    d.preserveAspect = true;
    // Keeping 2:1 in the square leaves 100 x 50 around the origin, from (-50, -25) to (50, 25).
    // Doubled and moved by (200, 300) this runs from (100, 250) to (300, 350).
    d.transform = Matrix4x4::TRS({200, 300, 0}, Quaternion::Identity(), {2, 2, 1});
    list.AddImage(d);
    list.Finish();
    ASSERT_EQ(list.Elements().size(), 1u);
    EXPECT_EQ(list.Elements()[0].bounds, (Rect{100, 250, 200, 100}));
}

TEST_F(UIDrawFixture, OneDrawPerAtlasWhenNothingForcesAnOrder) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts";
    // Buttons: an image with a label on it, side by side.
    for (int i = 0; i < 10; ++i) {
        // The buttons are 40 wide on a step of 50, so the images stay clear of each other and can
        // all share one draw.
        auto d = Image({i * 50.0f, 0, 40, 40}, panel.get());
        list.AddImage(d);
        UITextDraw t;
        t.rect = {i * 50.0f, 0, 40, 40};
        t.text = "Go";
        list.AddText(t);
    }
    list.Finish();
    EXPECT_EQ(list.Elements().size(), 20u);
    ASSERT_EQ(list.Batches().size(), 2u);
    EXPECT_EQ(list.Batches()[0].texture, atlas.get()) << "images first: every label lies on one";
    EXPECT_EQ(list.Batches()[1].texture, &TextEngine::Atlas());
}

TEST_F(UIDrawFixture, OverlapsOfDifferentTexturesKeepTheirOrder) {
    auto other = std::make_shared<Texture>(8, 8);
    auto otherSprite = Sprite::FromTexture(other);
    // The second image overlaps the first and the third overlaps both, so with the textures
    // alternating none may move past another. The fourth touches nothing and joins the first,
    // which gives that batch 2 quads, or 12 indices.
    list.AddImage(Image({0, 0, 10, 10}, panel.get()));
    list.AddImage(Image({5, 5, 10, 10}, otherSprite.get()));
    list.AddImage(Image({8, 8, 10, 10}, panel.get()));
    list.AddImage(Image({100, 100, 10, 10}, panel.get())); // free: joins the first draw
    list.Finish();
    ASSERT_EQ(list.Batches().size(), 3u);
    EXPECT_EQ(list.Batches()[0].texture, atlas.get());
    EXPECT_EQ(list.Batches()[0].indexCount, 12u);
    EXPECT_EQ(list.Batches()[1].texture, other.get());
    EXPECT_EQ(list.Batches()[2].texture, atlas.get());
}

TEST_F(UIDrawFixture, ClipsIntersectAndDropWhatLiesOutside) {
    list.PushClip({0, 0, 100, 100});
    // The inner clip reaches from 50 to 150, the outer one ends at 100, so what remains is 50 to
    // 100 on both axes.
    list.PushClip({50, 50, 100, 100});
    list.AddImage(Image({60, 60, 10, 10}, panel.get()));
    list.AddImage(Image({10, 10, 10, 10}, panel.get())); // outside the inner clip
    list.PopClip();
    list.AddImage(Image({10, 10, 10, 10}, panel.get()));
    list.PopClip();
    list.AddImage(Image({500, 500, 10, 10}, panel.get()));
    list.Finish();
    // Four images were added, and the one outside its clip leaves no element, so the indices below
    // count the remaining three.
    ASSERT_EQ(list.Elements().size(), 3u);
    EXPECT_EQ(list.Clips()[list.Elements()[0].clip], (Rect{50, 50, 50, 50}));
    EXPECT_EQ(list.Clips()[list.Elements()[1].clip], (Rect{0, 0, 100, 100}));
    // An element holds an index into Clips(), with -1 for no clip, so it must be checked before it
    // is used as an index.
    EXPECT_EQ(list.Elements()[2].clip, -1);
    EXPECT_EQ(list.Batches().size(), 3u) << "different clips are different draws";
}

TEST_F(UIDrawFixture, TextGlyphsSitInsideTheirRectangleWithAtlasCoordinates) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts";
    UITextDraw t;
    t.rect = {0, 0, 200, 50};
    t.text = "Hello";
    t.style.fontSize = 30;
    t.style.alignment = TextAnchor::MiddleCenter;
    // Scaled by 2 and moved by 100, the 200 x 50 rectangle covers x from 100 to 500 with its
    // centre at 300, which the bounds below are checked against.
    t.transform = Matrix4x4::TRS({100, 100, 0}, Quaternion::Identity(), {2, 2, 1});
    TextLayout l = list.AddText(t);
    list.Finish();
    ASSERT_EQ(list.Elements().size(), 1u);
    const Rect& b = list.Elements()[0].bounds;
    EXPECT_GT(b.x, 100);
    EXPECT_LT(b.XMax(), 500);
    // The bounds follow the drawn glyphs, whose blank margins differ left and right, so the centre
    // is allowed to be slightly off.
    EXPECT_NEAR(b.Center().x, 300, 8);
    EXPECT_GT(b.height, 30) << "drawn at twice the size on screen";
    for (const auto& v : list.Vertices()) {
        EXPECT_GE(v.uv.x, 0);
        EXPECT_LE(v.uv.x, 1);
        EXPECT_GE(v.uv.y, 0);
        EXPECT_LE(v.uv.y, 1);
    }
    EXPECT_EQ(l.glyphs.size(), 5u);
}

TEST_F(UIDrawFixture, AnOutlineRingsEachGlyphInItsColourBeneathTheFill) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts";
    UITextDraw t;
    t.rect = {0, 0, 200, 50};
    t.text = "Hi";
    t.style.fontSize = 30;
    t.style.color = Color::White();
    t.transform = Matrix4x4::TRS({100, 100, 0}, Quaternion::Identity(), {1, 1, 1});
    list.AddText(t);
    size_t plain = list.Vertices().size();
    // Copied by value, because Clear() below empties the list these bounds come from. Elements and
    // their bounds can be read before Finish().
    Rect fill = list.Elements()[0].bounds;
    list.Clear();

    t.outlineWidth = 3;
    t.outlineColor = Color{0.1f, 0.2f, 0.4f, 1};
    list.AddText(t);
    list.Finish();
    ASSERT_EQ(list.Elements().size(), 1u) << "one element: the halo and the fill batch together";
    const auto& v = list.Vertices();
    ASSERT_GT(v.size(), plain * 8) << "a ring of copies around every glyph";
    EXPECT_EQ(v.front().color, PackColor(t.outlineColor)) << "the halo comes first";
    EXPECT_EQ(v.back().color, PackColor(Color::White())) << "the fill is drawn last, on top";
    const Rect& b = list.Elements()[0].bounds;
    // The transform has scale 1 here, so an outline of 3 moves the edges by 3 units.
    EXPECT_NEAR(b.XMin(), fill.XMin() - 3, 0.5f);
    EXPECT_NEAR(b.YMax(), fill.YMax() + 3, 0.5f);

    list.Clear();
    t.style.color.a = 0; // a faded fill leaves the halo alone
    list.AddText(t);
    // The last vertex now has the outline's colour, so no fill follows the halo, and the fill's
    // alpha of 0 has not faded the halo.
    EXPECT_EQ(list.Vertices().back().color, PackColor(t.outlineColor));
}

} // namespace

namespace {

// The batching rule stated plainly, over the finished list's elements: an element draws after
// every earlier element it overlaps with another texture, material or clip (its depth is one
// more than theirs, the same as theirs for its own key); elements then go by depth, then by key
// in order of first appearance, then in their own order; neighbours of one key share a draw.
// Lists of more than 2,000 elements keep their order.
struct Batched {
    std::vector<UIDrawList::Batch> batches;
    std::vector<uint32_t> indices;
};
// Compares every pair of elements, which is slow but leaves little to get wrong, so it can serve
// as the yardstick for Finish(). It reads bounds, keys and index ranges from the list and builds
// its own batches and index stream.
Batched PairwiseBatches(const UIDrawList& list) {
    const auto& els = list.Elements();
    size_t n = els.size();
    std::vector<int> key(n), depth(n, 0);
    std::vector<std::tuple<const Texture*, const Material*, int>> keys;
    for (size_t i = 0; i < n; ++i) {
        auto k = std::make_tuple(els[i].texture, els[i].material, els[i].clip);
        auto at = std::find(keys.begin(), keys.end(), k);
        // For a new key the search ends at end(), so this is the number the key gets when it is
        // appended below. Keys are thus numbered by first appearance. The comparison with end()
        // must come before push_back(), which may invalidate the iterator.
        key[i] = static_cast<int>(at - keys.begin());
        if (at == keys.end())
            keys.push_back(k);
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    if (n <= 2000) {
        // Since j is less than i, depth[j] is already final when it is read. Three overlapping
        // elements with textures A, B, A get depths 0, 1 and 2, while a free fourth one with A
        // stays at 0 and sorts next to the first.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                if (els[i].bounds.Overlaps(els[j].bounds))
                    depth[i] = std::max(depth[i], depth[j] + (key[i] != key[j] ? 1 : 0));
        // Stable, because the comparison treats elements with the same depth and key as equal, and
        // those must keep the order in which they were added.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return depth[a] != depth[b] ? depth[a] < depth[b] : key[a] < key[b];
        });
    }
    Batched out;
    for (size_t i : order) {
        const auto& el = els[i];
        // Compares with the previous batch alone, so a key that comes back after another one opens
        // a new batch, while equal keys at neighbouring depths run together.
        if (out.batches.empty() || out.batches.back().texture != el.texture ||
            out.batches.back().material != el.material || out.batches.back().clip != el.clip)
            out.batches.push_back({el.texture, el.material, el.clip, static_cast<uint32_t>(out.indices.size()), 0});
        // Copies the element's index range unchanged: reordering moves indices, and the vertices
        // stay where they are. firstIndex of a batch counts in this new stream, not in the list's
        // own.
        out.indices.insert(out.indices.end(), list.Indices().begin() + el.firstIndex,
                           list.Indices().begin() + el.firstIndex + el.indexCount);
        out.batches.back().indexCount += el.indexCount;
    }
    return out;
}

// Repeatable numbers in [0, 1).
struct Lcg {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, so the largest result is 1 - 2^-24
        // and never rounds to 1. Next() * 3 cast to an integer therefore yields 0, 1 or 2 and
        // stays within the textures meant.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// One layout to batch. The name also becomes part of the test name, so it must be unique and made
// of letters, digits and underscores.
struct BatchingCase {
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    const char* name;
    void (*build)(UIDrawList& list, const std::vector<const Texture*>& textures, const Material* material);
};
// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const BatchingCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds one white rectangle from its corner and size. It passes the numbers on as they are, so the
// cases can feed it zero widths, infinities and NaN.
void Quad(UIDrawList& list, float x, float y, float w, float h, const Texture* texture,
          const Material* material = nullptr) {
    UIVertex v[4] = {{{x, y}, {0, 0}, 0xFFFFFFFF, {}},
                     {{x + w, y}, {1, 0}, 0xFFFFFFFF, {}},
                     {{x + w, y + h}, {1, 1}, 0xFFFFFFFF, {}},
                     {{x, y + h}, {0, 1}, 0xFFFFFFFF, {}}};
    list.AddQuad(v, texture, material);
}

const BatchingCase kBatchingCases[] = {
    {"ScatteredIconsOfThreeAtlasesAndTwoClips",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material*) {
         Lcg r{7};
         for (int i = 0; i < 600; ++i) {
             // Quads 200 to 399 are added under the clip. This splits equal textures into
             // different keys, and quads wholly outside the clip leave no element.
             if (i == 200)
                 list.PushClip({100, 300, 700, 900});
             if (i == 400)
                 list.PopClip();
             // The compiler chooses the order in which the Next() calls among these arguments run,
             // so positions may differ between builds. The test compares two groupings of the same
             // list and does not depend on them.
             Quad(list, r.Next() * 1080, r.Next() * 1920, 20 + r.Next() * 120, 20 + r.Next() * 120,
                  tex[static_cast<size_t>(r.Next() * 3)]);
         }
     }},
    {"RowsOverFullScreenPanels",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material* material) {
         for (int panel = 0; panel < 3; ++panel) {
             // A full-screen quad overlaps everything before and after it, so the rows of one
             // panel cannot join those of another. The middle panel has a material, which gives it
             // a key of its own.
             Quad(list, 0, 0, 1080, 1920, tex[3], panel == 1 ? material : nullptr);
             for (int i = 0; i < 150; ++i)
                 Quad(list, (i % 10) * 108.0f, (i / 10) * 120.0f + panel * 7.0f, 100, 110, tex[i % 2]);
         }
     }},
    {"EdgesThatOnlyTouch",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material*) {
         // Tiles of 64 on a step of 64 share their edges exactly, and the checkerboard gives edge
         // neighbours different textures. Treating touching as overlapping in one place and not in
         // the other would change the depths.
         for (int y = 0; y < 12; ++y)
             for (int x = 0; x < 12; ++x)
                 Quad(list, x * 64.0f, y * 64.0f, 64, 64, tex[static_cast<size_t>((x + y) % 2)]);
         Quad(list, 64, 64, 0, 64, tex[2]); // no width: still overlaps what it lies inside
     }},
    {"DegenerateAndNonFiniteRectangles",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material*) {
         const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
         // Ordinary quads come both before and after the odd ones, so each odd rectangle is tested
         // as the later and as the earlier partner of a pair.
         for (int i = 0; i < 40; ++i)
             Quad(list, i * 20.0f, 100, 30, 30, tex[static_cast<size_t>(i % 3)]);
         Quad(list, -inf, 0, inf, 50, tex[0]); // x + width is NaN
         Quad(list, 0, 90, inf, 20, tex[1]);   // reaches to infinity
         Quad(list, nan, 100, 10, 10, tex[2]);
         Quad(list, -1e31f, -1e31f, 2e31f, 2e31f, tex[1]); // beyond any grid
         UIVertex lost[3] = {{{nan, nan}, {}, 0, {}}, {{nan, nan}, {}, 0, {}}, {{nan, nan}, {}, 0, {}}};
         const uint32_t tri[3] = {0, 1, 2};
         list.AddTriangles(lost, 3, tri, 3, tex[0]); // no usable vertex at all
         for (int i = 0; i < 40; ++i)
             Quad(list, i * 20.0f + 5, 105, 30, 30, tex[static_cast<size_t>((i + 1) % 3)]);
     }},
    {"SixtyAtlasesInAStack",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material*) {
         Lcg r{11};
         // Positions within 300 units and quads of 50 pile up deeply, with up to 60 keys, so depth
         // and order of first appearance both decide the result.
         for (int i = 0; i < 300; ++i)
             Quad(list, r.Next() * 300, r.Next() * 300, 50, 50, tex[static_cast<size_t>(r.Next() * 60)]);
     }},
    {"MoreThanTwoThousandKeepTheirOrder",
     [](UIDrawList& list, const std::vector<const Texture*>& tex, const Material*) {
         // With 2,100 elements the list is over the limit and is not sorted. Every seventh quad
         // has the other texture, so single quads alternate with runs of six: 300 of each, or 600
         // draws.
         for (int i = 0; i < 2100; ++i)
             Quad(list, (i % 40) * 27.0f, (i / 40) * 36.0f, 30, 30, tex[static_cast<size_t>(i % 7 == 0)]);
     }},
};

class FinishBatching : public ::testing::TestWithParam<BatchingCase> {};

} // namespace

TEST_P(FinishBatching, GroupsAsThePairwiseRuleDoes) {
    // Keeps the textures alive until the end of the test, since the list and the expected batches
    // hold raw pointers. There are 60 because the stack case picks indices up to 59.
    std::vector<std::shared_ptr<Texture>> owned;
    std::vector<const Texture*> textures;
    for (int i = 0; i < 60; ++i) {
        owned.push_back(std::make_shared<Texture>(4, 4));
        textures.push_back(owned.back().get());
    }
    Material material("UI/Default");
    UIDrawList list;
    GetParam().build(list, textures, &material);
    list.Finish();
    Batched expected = PairwiseBatches(list);
    // ASSERT, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(list.Batches().size(), expected.batches.size());
    for (size_t i = 0; i < expected.batches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Batches()[i].texture, expected.batches[i].texture);
        EXPECT_EQ(list.Batches()[i].material, expected.batches[i].material);
        EXPECT_EQ(list.Batches()[i].clip, expected.batches[i].clip);
        EXPECT_EQ(list.Batches()[i].firstIndex, expected.batches[i].firstIndex);
        EXPECT_EQ(list.Batches()[i].indexCount, expected.batches[i].indexCount);
    }
    // Batches could agree in size and key while holding the wrong elements; comparing the index
    // streams also checks the order within each batch.
    EXPECT_EQ(list.BatchedIndices(), expected.indices);
    EXPECT_GT(list.Batches().size(), 1u) << "the case must make the order matter";
}

// Uses the case's name as the suffix, so a single layout can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Layouts, FinishBatching, ::testing::ValuesIn(kBatchingCases),
                         [](const ::testing::TestParamInfo<BatchingCase>& info) { return info.param.name; });
