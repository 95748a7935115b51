// The camera scaler, the spin and the image fitter.
#include "game/ui/CameraScaler.h"
#include "game/ui/ImageFitterText.h"
#include "game/ui/RotateAnimation.h"

#include "engine/render/Camera.h"
#include "tests/game/ui/UIWidgetFixture.h"

#include <cmath>

namespace {

using SmallWidgetsTest = UIWidgetTest;

// The size is half the visible height, so it equals 10.8 * height / width / 2: 1080 x 1920 gives
// 9.6, and 1536 x 2048 gives 7.2.
TEST_F(SmallWidgetsTest, TheCameraShowsTenPointEightUnitsAcrossOnEveryScreenShape) {
    struct Case {
        int width, height;
        float size;
    } cases[] = {{1080, 1920, 9.6f}, {1080, 2400, 12.0f}, {1536, 2048, 7.2f}};
    for (const auto& c : cases) {
        // The screen size has to be set before the scaler is added, because the camera's size is
        // checked straight after that, without a frame in between.
        engine::Screen::SetSize(c.width, c.height);
        engine::Node* n = engine::Node::Create("Main Camera");
        auto* camera = n->AddComponent<engine::Camera>();
        auto* scaler = n->AddComponent<CameraScaler>();
        EXPECT_EQ(scaler->camera.Get(), camera);
        EXPECT_FLOAT_EQ(camera->orthographicSize, c.size) << c.width << "x" << c.height;
        EXPECT_NEAR(camera->orthographicSize * 2 * camera->Aspect(), 10.8f, 1e-4f);
    }
    engine::Screen::SetSize(540, 960);
}

TEST_F(SmallWidgetsTest, TheSpinTurnsItsAxisOnGameTimeClockwiseByDefault) {
    engine::Node* sun = Box("Sunburst", nullptr, {0, 0}, {100, 100});
    auto* spin = sun->AddComponent<RotateAnimation>();
    rt.RunFrames(30); // half a second at 100 degrees per second
    EXPECT_NEAR(sun->GetTransform().LocalEulerAngles().z, 310, 0.01f) << "clockwise turns negative: -50";

    spin->direction = RotateAnimation::Direction::Anticlockwise;
    spin->axis = RotateAnimation::Axis::Y;
    // Clears the turn left on z, so the y angle can be read alone: 15 frames are 0.25 s, which
    // makes 25 degrees.
    sun->GetTransform().SetLocalEulerAngles({0, 0, 0});
    rt.RunFrames(15);
    EXPECT_NEAR(sun->GetTransform().LocalEulerAngles().y, 25, 0.01f);
    engine::Time::SetTimeScale(0);
    rt.RunFrames(15);
    EXPECT_NEAR(sun->GetTransform().LocalEulerAngles().y, 25, 0.01f) << "stands still while paused";
}

TEST_F(SmallWidgetsTest, TheFitterSizesTheImageToItsTextWithTheOffsetAndTheTextsScale) {
    engine::Node* badge = Box("Badge", nullptr, {0, 0}, {10, 10});
    badge->AddComponent<engine::Image>();
    auto* label = Box("Count", badge, {0, 0}, {10, 10})->AddComponent<engine::Text>();
    label->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    label->fontSize = 36;
    label->text = "9";
    auto* fitter = badge->AddComponent<ImageFitterText>();
    fitter->text = label;
    fitter->sizeOffset = {30, 12};
    // One digit plus the offset of 30 is narrower than 64, so the minimum decides the width. The
    // height has a minimum of 0 and follows the text.
    fitter->minSize = {64, 0};
    rt.RunFrames(1);
    EXPECT_FLOAT_EQ(R(badge).Size().x, 64) << "never below its minimum";
    EXPECT_FLOAT_EQ(R(badge).Size().y, label->PreferredHeight() + 12);

    label->text = "1,234";
    rt.RunFrames(1);
    float wide = label->PreferredWidth() + 30;
    // Without this guard the minimum width could hide a fitter that ignores the new text.
    ASSERT_GT(wide, 64);
    EXPECT_FLOAT_EQ(R(badge).Size().x, wide);

    label->GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    fitter->applyTextScale = true;
    fitter->minSize = {0, 0};
    // Calling Fit directly needs no frame. The text scale halves the text's width but not the
    // offset, and the minimum of 0 cannot cover up a wrong result.
    fitter->Fit();
    EXPECT_FLOAT_EQ(R(badge).Size().x, label->PreferredWidth() * 0.5f + 30);
}

} // namespace
