// The guide mask's look as the C++ mirror computes it (the GL shader is checked against the same
// numbers in OffscreenSceneTest).
#include "engine/render/UIGuideMaskShader.h"

#include "engine/render/Material.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

UIGuideMaskShader::Params Target() {
    UIGuideMaskShader::Params p;
    p.center = {100, 200};
    p.extent = {80, 40};
    p.radius = 20;
    p.corner = 10;
    return p;
}

TEST(UIGuideMaskShaderTest, TheHoleIsTheTargetsRoundedRectangleUnitedWithTheCircle) {
    auto p = Target();
    struct Case {
        const char* where;
        Vector2 at;
        float distance;
    } cases[] = {
        {"centre", {100, 200}, -40},       // 40 inside the box's long edges
        {"right edge", {180, 200}, 0},     // on the box's right side
        {"above the box", {100, 250}, 10}, // 10 over its top edge
        {"rounded corner", {180, 240}, 10 * std::sqrt(2.0f) - 10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(UIGuideMaskShader::HoleDistance(c.at, p), c.distance, 1e-3f) << c.where;

    p.radius = 120; // the circle is larger than the box: it rules
    EXPECT_NEAR(UIGuideMaskShader::HoleDistance({100, 330}, p), 10, 1e-3f);
    p.extent = {0, 0}; // no target: the circle alone
    EXPECT_NEAR(UIGuideMaskShader::HoleDistance({100, 200}, p), -120, 1e-3f);
}

TEST(UIGuideMaskShaderTest, ClearInTheHoleGlowingAtItsEdgeAndDimEverywhereElse) {
    auto p = Target();
    Color inside = UIGuideMaskShader::Shade({100, 200}, p);
    EXPECT_FLOAT_EQ(inside.a, 0);
    Color far = UIGuideMaskShader::Shade({500, 900}, p);
    EXPECT_FLOAT_EQ(far.a, 0.72f);
    EXPECT_FLOAT_EQ(far.r, 0);
    Color rim = UIGuideMaskShader::Shade({100, 240 + p.rimWidth / 2}, p); // the middle of the glow band
    EXPECT_NEAR(rim.a, p.rimColor.a + 0.72f * (1 - p.rimColor.a) * 1, 0.05f);
    EXPECT_GT(rim.r, 0.8f);
    EXPECT_GT(rim.g, 0.75f);

    p.rimWidth = 0; // no glow: a soft edge alone
    Color edge = UIGuideMaskShader::Shade({100, 245}, p);
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 0.72f);
}

TEST(UIGuideMaskShaderTest, TheMaterialGivesItsFourValuesAndTheLook) {
    Material m(UIGuideMaskShader::Name);
    m.SetFloat("_EXTENX", 30);
    m.SetFloat("_EXTENY", 12);
    m.SetVector("_Center", {5, 6, 0, 0});
    m.SetFloat("_Silder", 77);
    m.SetColor("_Color", {0.1f, 0.2f, 0.3f, 0.5f});
    auto p = UIGuideMaskShader::FromMaterial(m);
    EXPECT_EQ(p.center, (Vector2{5, 6}));
    EXPECT_EQ(p.extent, (Vector2{30, 12}));
    EXPECT_FLOAT_EQ(p.radius, 77);
    EXPECT_EQ(p.color, (Color{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_FLOAT_EQ(p.rimWidth, UIGuideMaskShader::Params{}.rimWidth) << "unset: the default look";
}

} // namespace
