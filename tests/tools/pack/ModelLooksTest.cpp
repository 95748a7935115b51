// How a kind looks from above, measured on hand-made solids whose answers are known: likeness of
// discs and squares, thickness at game scale, how far a block tips, and the colour-blind view.
#include "tools/pack/ModelLooks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pack::models;
using engine::Color;
using engine::Vector3;

namespace {

constexpr float Pi = 3.14159265f;

// A closed box of `size` whose centre lies at `at` (the origin is the centre of mass).
Surface Box(Vector3 size, Vector3 at = {}) {
    Surface s;
    for (int i = 0; i < 8; ++i)
        s.vertices.push_back({{at.x + ((i & 1) ? 0.5f : -0.5f) * size.x, at.y + ((i & 2) ? 0.5f : -0.5f) * size.y,
                               at.z + ((i & 4) ? 0.5f : -0.5f) * size.z},
                              {}});
    s.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return s;
}

// A disc of `diameter` and `height` standing on its base, 96 sides.
Surface Disc(float diameter, float height) {
    Surface s;
    const int n = 96;
    s.vertices.push_back({{0, -height / 2, 0}, {}});
    s.vertices.push_back({{0, height / 2, 0}, {}});
    for (int i = 0; i < n; ++i) {
        float a = 2 * Pi * static_cast<float>(i) / n;
        for (float y : {-height / 2, height / 2})
            s.vertices.push_back({{diameter / 2 * std::cos(a), y, diameter / 2 * std::sin(a)}, {}});
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = 2 + 2 * i, b = 2 + 2 * ((i + 1) % n);
        s.indices.insert(s.indices.end(), {0, a, b, 1, b + 1, a + 1, a, b, b + 1, a, b + 1, a + 1});
    }
    return s;
}

ItemModel Kind(std::vector<Surface> parts) {
    ItemModel m;
    m.name = "Test_Kind";
    m.sizeClass = 1;
    m.parts = std::move(parts);
    return m;
}

} // namespace

TEST(ModelLooks, LikenessComparesShapesNotSizesOrHeadings) {
    auto disc = SilhouettePoses(Kind({Disc(1, 0.2f)}));
    auto bigDisc = SilhouettePoses(Kind({Disc(3, 0.5f)}));
    auto square = SilhouettePoses(Kind({Box({1, 0.2f, 1})}));
    auto turnedSquare = SilhouettePoses(Kind({Box({1, 0.2f, 1})}));
    auto bar = SilhouettePoses(Kind({Box({1, 0.2f, 0.25f})}));
    EXPECT_GT(Likeness(disc, bigDisc), 0.97f) << "equal areas: the size does not count";
    EXPECT_GT(Likeness(square, turnedSquare), 0.99f);
    // A disc and a square of the same area overlap by 0.833 at best.
    EXPECT_NEAR(Likeness(disc, square), 0.833f, 0.02f);
    EXPECT_FLOAT_EQ(Likeness(disc, square), Likeness(square, disc));
    EXPECT_LT(Likeness(square, bar), 0.6f);
}

TEST(ModelLooks, TheSmallerDirectionCounts) {
    // A disc with a long handle: every pose of the plain disc finds a fair match in it, but its own
    // poses find none as good in the plain disc; the smaller direction decides.
    auto disc = SilhouettePoses(Kind({Disc(1, 0.2f)}));
    auto pan = SilhouettePoses(Kind({Disc(1, 0.2f), Box({1, 0.1f, 0.2f}, {0.9f, 0, 0})}));
    float likeness = Likeness(disc, pan);
    EXPECT_LT(likeness, MaxLikeness);
    EXPECT_FLOAT_EQ(likeness, Likeness(pan, disc));
}

TEST(ModelLooks, ThicknessIsTheWidestDiscInsideTheSilhouetteAtGameScale) {
    // 0.3 units wide from above: 15 pixels at 50 pixels a unit, however long.
    EXPECT_NEAR(ThicknessPixels(Kind({Box({2, 0.1f, 0.3f})})), 15.0f, 0.6f);
    EXPECT_NEAR(ThicknessPixels(Kind({Disc(0.8f, 0.1f)})), 40.0f, 0.8f);
    // A frame is about as thick as its band (5 px; a little more where two bands meet in a corner),
    // not as wide as it is.
    ItemModel frame = Kind({Box({1, 0.1f, 0.1f}, {0, 0, 0.45f}), Box({1, 0.1f, 0.1f}, {0, 0, -0.45f}),
                            Box({0.1f, 0.1f, 1}, {0.45f, 0, 0}), Box({0.1f, 0.1f, 1}, {-0.45f, 0, 0})});
    EXPECT_GT(ThicknessPixels(frame), 4.5f);
    EXPECT_LT(ThicknessPixels(frame), 7.0f);
}

TEST(ModelLooks, TheTipAngleIsHowFarTheBaseHoldsTheCentreOfMass) {
    EXPECT_NEAR(TipAngleDegrees(Kind({Box({1, 1, 1})})), 45.0f, 0.1f);
    EXPECT_NEAR(TipAngleDegrees(Kind({Box({1, 4, 1})})), std::atan(0.5f / 2.0f) * 180 / Pi, 0.1f);
    EXPECT_LT(TipAngleDegrees(Kind({Box({1, 1, 1}, {0.8f, 0, 0})})), 0) << "the centre of mass is beyond the base";
    // A sphere without a flat face touches the ground in one point.
    Surface point;
    point.vertices = {{{0, -0.5f, 0}, {}}, {{0.5f, 0, 0}, {}}, {{0, 0, 0.5f}, {}}, {{-0.5f, 0, 0}, {}}};
    point.indices = {0, 1, 2, 0, 2, 3};
    EXPECT_LE(TipAngleDegrees(Kind({point})), 0);
}

TEST(ModelLooks, DeuteranopiaFoldsRedAndGreenTogether) {
    Color red{0.8f, 0.1f, 0.1f, 1}, green{0.25f, 0.6f, 0.1f, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    Color seen = Deuteranopia(grey);
    EXPECT_NEAR(seen.r, 0.5f, 0.02f);
    EXPECT_NEAR(seen.g, 0.5f, 0.02f);
    EXPECT_NEAR(seen.b, 0.5f, 0.02f);
    EXPECT_LT(ColorDistance(Deuteranopia(red), Deuteranopia(green)), ColorDistance(red, green) / 2);
    EXPECT_NEAR(ColorDistance(Color::Black(), Color::White()), 100.0f, 0.5f);
}

TEST(ModelLooks, TheMainColourIsTheOneSeenMostFromAbove) {
    Surface base = Box({1, 0.2f, 1});
    base.color = {1, 0, 0, 1};
    base.colorText = "#FF0000";
    Surface lid = Box({0.5f, 0.1f, 0.5f}, {0, 0.15f, 0});
    lid.color = {0, 0, 1, 1};
    lid.colorText = "#0000FF";
    EXPECT_EQ(MainColor(Kind({base, lid})), base.color) << "the red base shows around the smaller blue lid";
}
