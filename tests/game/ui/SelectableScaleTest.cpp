/*
 * Checks how SelectableScale shrinks a button on a press, grows it on a hover and brings it back
 * to rest. The fixture builds one button with an image, a Button and the scaler; the tests then
 * call the pointer handlers directly or inject a touch, run frames and read the local scale.
 * Expected values follow from the number of 1/60 s frames run since the last handler call, so a
 * change to a duration shifts them. A parameterised suite repeats the press under several update
 * modes and time scales.
 */
#include "game/ui/SelectableScale.h"

#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "tests/game/ui/UIWidgetFixture.h"

using engine::AnimatorUpdateMode;
using engine::PointerEventData;

namespace {

class SelectableScaleTest : public UIWidgetTest {
protected:
    SelectableScaleTest() {
        button = Box("Button", nullptr, {0, 0}, {300, 120});
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
        scale = button->AddComponent<SelectableScale>();
    }
    float X() const { return button->GetTransform().LocalScale().x; }
    // Runs frames for `seconds` of real time (frames of 1/60 s).
    void Run(double seconds) { rt.RunFrames(static_cast<int>(seconds * 60 + 0.5)); }

    engine::Node* button = nullptr;
    SelectableScale* scale = nullptr;
    PointerEventData event;
};

TEST_F(SelectableScaleTest, APressShrinksInHalfTheDurationAndAReleaseComesBackInHalfTheDuration) {
    EXPECT_EQ(scale->tr.Get(), &button->GetTransform()) << "its own node by default";
    scale->OnPointerDown(event);
    Run(0.05);
    // Three of the press's six frames have run, so the scale is midway between 1 and 0.9.
    EXPECT_NEAR(X(), 0.95f, 1e-3f);
    Run(0.05);
    EXPECT_FLOAT_EQ(X(), 0.9f);
    EXPECT_FLOAT_EQ(button->GetTransform().LocalScale().z, 1.0f);
    EXPECT_FALSE(scale->IsScaling());

    scale->OnPointerUp(event);
    Run(0.1);
    EXPECT_FLOAT_EQ(X(), 1.0f);

    scale->OnPointerEnter(event);
    Run(0.1);
    EXPECT_NEAR(X(), 1.05f, 1e-3f) << "hover takes the whole duration";
    Run(0.1);
    EXPECT_FLOAT_EQ(X(), 1.1f);
    scale->OnPointerExit(event);
    Run(0.2);
    EXPECT_FLOAT_EQ(X(), 1.0f);
}

TEST_F(SelectableScaleTest, AReleaseMidwayContinuesFromTheScaleReachedAndEndsAtRest) {
    Down({0, 0}); // the touch enters and presses in one frame
    // This comes to two frames, since the frame of the press already counts towards the 0.05 s.
    Run(0.05 - 1.0 / 60);
    float reached = X();
    EXPECT_NEAR(reached, 0.95f, 1e-3f);
    rt.InjectPointerUp(ScreenPoint({0, 0}));
    rt.RunFrames(1);
    EXPECT_GT(X(), reached) << "it turns back from where it was, without a jump";
    // The bound leaves room for one frame's step; a jump straight to rest would read 1.
    EXPECT_LT(X(), 0.97f);
    Run(0.3);
    EXPECT_FLOAT_EQ(X(), 1.0f);
    EXPECT_FALSE(scale->IsScaling());
}

struct ClockCase {
    const char* name;
    AnimatorUpdateMode mode;
    float timeScale;
    float expected; // scale 0.1 s after a press
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class SelectableScaleClockTest : public SelectableScaleTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SelectableScaleClockTest, RunsOnTheClockOfItsUpdateMode) {
    scale->updateMode = GetParam().mode;
    engine::Time::SetTimeScale(GetParam().timeScale);
    scale->OnPointerDown(event);
    // At half speed, 0.1 s of real time is 0.05 s of game time, so a Normal clock gets halfway, to
    // 0.95.
    Run(0.1);
    EXPECT_FLOAT_EQ(X(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SelectableScaleClockTest,
    ::testing::Values(ClockCase{"UnscaledWhilePaused", AnimatorUpdateMode::UnscaledTime, 0, 0.9f},
                      ClockCase{"NormalWhilePaused", AnimatorUpdateMode::Normal, 0, 1.0f},
                      ClockCase{"NormalAtHalfSpeed", AnimatorUpdateMode::Normal, 0.5f, 0.95f},
                      ClockCase{"PhysicsFollowsGameTime", AnimatorUpdateMode::AnimatePhysics, 1, 0.9f},
                      ClockCase{"PhysicsWhilePaused", AnimatorUpdateMode::AnimatePhysics, 0, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectableScaleTest, AButtonHiddenMidPressComesBackAtRest) {
    scale->OnPointerDown(event);
    Run(0.05);
    button->SetActive(false); // its window closed from the click
    // No frame runs between the two calls, so the reset to rest must come from the switching
    // itself and not from an update.
    button->SetActive(true);
    EXPECT_FLOAT_EQ(X(), 1.0f);
    EXPECT_FALSE(scale->IsScaling());

    // Disabled without an animation running, the scale stays as it is.
    scale->ScaleTo({0.5f, 0.5f, 1}, 0);
    scale->SetEnabled(false);
    EXPECT_FLOAT_EQ(X(), 0.5f);
}

TEST_F(SelectableScaleTest, ScaleToAnotherNodeAndAtOnceForNoTime) {
    engine::Node* icon = Box("Icon", button, {0, 0}, {50, 50});
    scale->tr = &icon->GetTransform();
    scale->ScaleTo({2, 2, 2}, 0);
    EXPECT_FLOAT_EQ(icon->GetTransform().LocalScale().y, 2.0f);
    // The icon is a child of the button, but its scale is local, so the button's own scale must
    // stay 1.
    EXPECT_FLOAT_EQ(X(), 1.0f);
}

} // namespace
