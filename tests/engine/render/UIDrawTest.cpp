#include "engine/render/UIDraw.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

float Area(const UIDrawList& list) {
    float a = 0;
    const auto& v = list.Vertices();
    const auto& ix = list.Indices();
    for (size_t i = 0; i + 2 < ix.size(); i += 3) {
        Vector2 p = v[ix[i]].position, q = v[ix[i + 1]].position, r = v[ix[i + 2]].position;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

bool Covers(const UIDrawList& list, Vector2 pt) {
    const auto& v = list.Vertices();
    const auto& ix = list.Indices();
    for (size_t i = 0; i + 2 < ix.size(); i += 3) {
        Vector2 a = v[ix[i]].position, b = v[ix[i + 1]].position, c = v[ix[i + 2]].position;
        auto side = [](Vector2 p, Vector2 q, Vector2 r) {
            return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        };
        float d1 = side(a, b, pt), d2 = side(b, c, pt), d3 = side(c, a, pt);
        bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos))
            return true;
    }
    return false;
}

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
    ASSERT_EQ(list.Indices().size(), 9u * 6);
    // Bottom-left cell: 10 x 10 units showing the sprite's 10 x 10 pixel corner.
    const auto& v = list.Vertices();
    EXPECT_EQ(v[2].position, (Vector2{10, 10}));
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
    d.rect = {0, 0, 10, 100};
    list.AddImage(d);
    EXPECT_EQ(list.Vertices()[1].position.x, 5) << "borders wider than the image shrink to fit";

    list.Clear();
    d.rect = {0, 0, 200, 100};
    d.pixelsPerUnitMultiplier = 2;
    list.AddImage(d);
    EXPECT_EQ(list.Vertices()[2].position, (Vector2{5, 5}));
}

TEST_F(UIDrawFixture, FilledImagesShowTheirShare) {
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
        SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.origin * 10 + (c.clockwise ? 1 : 0));
        list.Clear();
        auto d = Image({0, 0, 100, 100}, icon.get());
        d.type = UIImageType::Filled;
        d.fillMethod = c.method;
        d.fillOrigin = c.origin;
        d.fillAmount = c.amount;
        d.fillClockwise = c.clockwise;
        list.AddImage(d);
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
    list.PushClip({50, 50, 100, 100});
    list.AddImage(Image({60, 60, 10, 10}, panel.get()));
    list.AddImage(Image({10, 10, 10, 10}, panel.get())); // outside the inner clip
    list.PopClip();
    list.AddImage(Image({10, 10, 10, 10}, panel.get()));
    list.PopClip();
    list.AddImage(Image({500, 500, 10, 10}, panel.get()));
    list.Finish();
    ASSERT_EQ(list.Elements().size(), 3u);
    EXPECT_EQ(list.Clips()[list.Elements()[0].clip], (Rect{50, 50, 50, 50}));
    EXPECT_EQ(list.Clips()[list.Elements()[1].clip], (Rect{0, 0, 100, 100}));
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
    t.transform = Matrix4x4::TRS({100, 100, 0}, Quaternion::Identity(), {2, 2, 1});
    TextLayout l = list.AddText(t);
    list.Finish();
    ASSERT_EQ(list.Elements().size(), 1u);
    const Rect& b = list.Elements()[0].bounds;
    EXPECT_GT(b.x, 100);
    EXPECT_LT(b.XMax(), 500);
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

} // namespace
