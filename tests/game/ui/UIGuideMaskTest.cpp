// The guide mask headless: the shader values it computes, the shrink on game time, and the draw
// list the null renderer gathers (the GL shader itself is checked in tests/engine/render).
#include "game/ui/UIGuideMask.h"

#include "engine/render/Renderer.h"
#include "engine/render/UIGuideMaskShader.h"
#include "engine/ui/Image.h"
#include "tests/game/ui/UIWidgetFixture.h"

#include <cmath>

using engine::Vector2;
using engine::Vector4;

namespace {

// Stretches a mask over the whole canvas and places a 300 x 120 target at (200, -300), off centre,
// so that mistakes in sign or axis show up in the expected numbers. The mask's final radius is 40.
class UIGuideMaskTest : public UIWidgetTest {
protected:
    UIGuideMaskTest() {
        maskNode = Box("GuideMask", nullptr, {0, 0}, {0, 0});
        R(maskNode).Stretch();
        auto* image = maskNode->AddComponent<engine::Image>();
        asset = std::make_shared<engine::Material>(engine::UIGuideMaskShader::Name);
        image->material = asset;
        mask = maskNode->AddComponent<UIGuideMask>();
        mask->maskImg = image;
        mask->radius = 40;
        target = Box("BtnRemind", nullptr, {200, -300}, {300, 120});
        // The rectangles must be laid out here, because tests call Show and read its results
        // before any frame has run.
        engine::Canvas::ForceUpdateCanvases();
    }
    // The string must match the material's property name letter for letter, "_Silder" included.
    float Slider() { return mask->MaskMaterial()->GetFloat("_Silder"); }

    engine::Node* maskNode = nullptr;
    engine::Node* target = nullptr;
    UIGuideMask* mask = nullptr;
    std::shared_ptr<engine::Material> asset;
};

TEST_F(UIGuideMaskTest, ShowGivesTheShaderTheTargetInMaskUnitsAndACircleThatClearsTheMask) {
    int ended = 0;
    mask->Show(target, [&] { ++ended; });
    engine::Material* m = mask->MaskMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, asset.get()) << "the mask has its own copy of the material";
    EXPECT_FALSE(asset->HasProperty("_Silder"));
    // The extents are half the target's size: 300 / 2 = 150 and 120 / 2 = 60.
    EXPECT_NEAR(m->GetFloat("_EXTENX"), 150, 1e-3f) << "canvas units, not screen pixels";
    EXPECT_NEAR(m->GetFloat("_EXTENY"), 60, 1e-3f);
    Vector4 c = m->GetVector("_Center");
    EXPECT_NEAR(c.x, 200, 1e-3f);
    EXPECT_NEAR(c.y, -300, 1e-3f);
    EXPECT_EQ(c.z, 0);
    // The farthest mask corner (top-left of the 1080 x 1920 canvas) from the target's centre.
    float farthest = std::hypot(540.0f + 200, 960.0f + 300);
    EXPECT_NEAR(mask->circleRadius, farthest, 0.01f);
    EXPECT_NEAR(Slider(), farthest, 0.01f);
    EXPECT_EQ(ended, 0);
    // The screen is 540 x 960 pixels, so (270, 480) is its middle.
    EXPECT_EQ(mask->WordToMaskPos({270, 480, 0}), (Vector2{0, 0})) << "the screen's centre is the mask's";
}

TEST_F(UIGuideMaskTest, TheCircleShrinksOntoItsRadiusInASecondOfGameTimeThenTheCallbackRunsOnce) {
    int ended = 0;
    mask->Show(target, [&] { ++ended; });
    float start = mask->circleRadius;
    engine::Time::SetTimeScale(0);
    rt.RunFrames(30);
    EXPECT_FLOAT_EQ(Slider(), start) << "game time: a paused game holds the guide";
    engine::Time::SetTimeScale(1);
    rt.RunFrames(30);
    // The shrink is linear: after half a second the radius is midway between the start and 40,
    // about 750.6.
    EXPECT_NEAR(Slider(), (start + 40) / 2, 0.5f);
    EXPECT_NEAR(mask->currentRadius, Slider(), 1e-3f);
    rt.RunFrames(29);
    EXPECT_GT(Slider(), 40);
    EXPECT_EQ(ended, 0);
    rt.RunFrames(2); // a second of frame times, summed in floats, ends within a frame of it
    EXPECT_FLOAT_EQ(Slider(), 40);
    EXPECT_EQ(ended, 1);
    rt.RunFrames(30);
    EXPECT_EQ(ended, 1);
    // The callback is kept after the shrink has ended, so a call by hand runs it again.
    mask->ShrinkEnd(); // may be called by hand
    EXPECT_EQ(ended, 2);
}

TEST_F(UIGuideMaskTest, TheCircleNeverStartsSmallerThanTheLargestStartUsedBeforeOnTheMask) {
    mask->Show(target, nullptr);
    float first = mask->circleRadius;
    // Seventy frames are more than a second, so the first shrink has finished before the second
    // Show.
    rt.RunFrames(70);
    engine::Node* middle = Box("BtnCentre", nullptr, {0, 0}, {100, 100});
    mask->Show(middle, nullptr);
    // From the centre the farthest corner is about 1101.5 away, less than the first start of about
    // 1461.2, so the larger value is kept.
    EXPECT_FLOAT_EQ(mask->circleRadius, first);
    EXPECT_FLOAT_EQ(Slider(), first);
    EXPECT_NEAR(mask->MaskMaterial()->GetVector("_Center").x, 0, 1e-3f);
}

TEST_F(UIGuideMaskTest, TheNullRendererGathersTheMaskWithItsMaterialAndItsHole) {
    mask->Show(target, nullptr);
    // The shrink has ended by now, and the hole is at its final radius of 40.
    rt.RunFrames(61);
    engine::NullRenderer renderer;
    renderer.Render(rt, 540, 960);
    const engine::SceneView& scene = renderer.LastScene();
    const engine::UIDrawList* found = nullptr;
    for (size_t i = 0; i < scene.canvasCount; ++i)
        for (const auto& e : scene.canvases[i].Elements())
            if (e.material == mask->MaskMaterial())
                found = &scene.canvases[i];
    ASSERT_NE(found, nullptr) << "the mask is drawn with its own material";
    auto params = engine::UIGuideMaskShader::FromMaterial(*mask->MaskMaterial());
    EXPECT_FLOAT_EQ(engine::UIGuideMaskShader::Shade({200, -300}, params).a, 0) << "the target shows";
    // This point is 600 across and 1100 up from the target's centre, far outside the hole.
    EXPECT_GT(engine::UIGuideMaskShader::Shade({-400, 800}, params).a, 0.7f) << "the rest is dimmed";
}

TEST_F(UIGuideMaskTest, AHiddenMaskShowsItselfAndATargetOutsideTheUIIsRefused) {
    maskNode->SetActive(false);
    // Show has to activate the node for the shrink to run, and the frames below confirm that it
    // did.
    mask->Show(target, nullptr);
    EXPECT_TRUE(maskNode->ActiveSelf());
    rt.RunFrames(61);
    EXPECT_FLOAT_EQ(Slider(), 40) << "its shrink ran";

    // A null target is reported in the log, and the call returns normally.
    mask->Show(nullptr, nullptr);
    EXPECT_TRUE(log.HasError("UIGuideMask::Show(): the target is not a UI node; nothing is highlighted"));
}

} // namespace
