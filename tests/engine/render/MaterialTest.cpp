/*
 * Checks that a material's surface, the typed view of its properties, agrees with the values set
 * by name or through setters. One material is written to step by step and its surface read after
 * the writes, so a stale value would show. It ends with a clone that must keep its values when the
 * original changes.
 */
#include "engine/render/Material.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(MaterialTest, TheSurfaceFollowsEveryWrite) {
    Material m;
    EXPECT_EQ(m.Surface().shader, ShaderKind::Standard);
    EXPECT_EQ(m.Surface().color, Color::White());
    EXPECT_EQ(m.Surface().mainTexture, nullptr);
    EXPECT_FALSE(m.Surface().hasOutlineColor);

    auto texture = std::make_shared<Texture>(2, 2);
    m.SetMainColor({1, 0, 0, 1});
    m.SetMainTexture(texture);
    m.SetFloat("_OutlineFactor", 0.1f);
    m.SetColor("_OutlineColor", {1, 1, 0, 1});
    EXPECT_EQ(m.Surface().color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.Surface().mainTexture, texture.get());
    EXPECT_FLOAT_EQ(m.Surface().outlineFactor, 0.1f);
    EXPECT_TRUE(m.Surface().hasOutlineColor);
    EXPECT_EQ(m.Surface().outlineColor, (Color{1, 1, 0, 1}));

    struct Row {
        const char* shader;
        ShaderKind kind;
    } rows[] = {{"Unlit", ShaderKind::Unlit},
                {"UI/Default", ShaderKind::UIDefault},
                {"UI/GuideMask", ShaderKind::UIGuideMask},
                {"Custom/Glow", ShaderKind::Other},
                {"Standard", ShaderKind::Standard}};
    // The same material goes through all the rows, so each kind must replace the one before; an
    // unlisted name such as "Custom/Glow" gives Other.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shader);
        m.SetShader(r.shader);
        EXPECT_EQ(m.Surface().shader, r.kind);
    }

    m.SetShader("UI/GuideMask");
    m.SetVector("_Center", {3, 4, 0, 0});
    m.SetFloat("_EXTENX", 5);
    m.SetFloat("_EXTENY", 6);
    m.SetFloat("_Silder", 7);
    auto copy = m.Clone();
    // Written after cloning, so shared storage would show up as 8 in the copy.
    m.SetFloat("_Silder", 8);
    EXPECT_FLOAT_EQ(m.Surface().radius, 8);
    const MaterialSurface& c = copy->Surface();
    EXPECT_EQ(c.shader, ShaderKind::UIGuideMask);
    EXPECT_EQ(c.center, (Vector4{3, 4, 0, 0}));
    EXPECT_FLOAT_EQ(c.extentX, 5);
    EXPECT_FLOAT_EQ(c.extentY, 6);
    EXPECT_FLOAT_EQ(c.radius, 7) << "a clone keeps its own values";
}
