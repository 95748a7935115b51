/*
 * Checks the components that make nodes and text colours follow a toggle. The fixture builds a
 * switch in a given state, and each test adds extensions to the switch's node and sets their
 * targets before the first frame, because that frame is when the targets are first matched. Later
 * changes arrive through the toggle's notifications, from a tap or from SetIsOn.
 */
#include "game/ui/ToggleExtension.h"

#include "engine/ui/Image.h"
#include "tests/game/ui/UIWidgetFixture.h"

namespace {

class ToggleExtensionTest : public UIWidgetTest {
protected:
    // A switch that starts on or off; the extension is added before the first frame.
    engine::Toggle* Switch(bool on) {
        engine::Node* n = Box("Switch", nullptr, {0, 0}, {200, 100});
        n->AddComponent<engine::Image>();
        auto* t = n->AddComponent<engine::Toggle>();
        // Sets the starting state without telling listeners, so a target can get its first state
        // from the extension's start alone.
        t->SetIsOnWithoutNotify(on);
        return t;
    }
};

TEST_F(ToggleExtensionTest, ASwitchThatStartsOffHidesItsTargetAtStartAndShowsItWhenTurnedOn) {
    engine::Toggle* toggle = Switch(false);
    engine::Node* check = Box("Check", nullptr, {0, 0}, {10, 10});
    auto* ext = toggle->GetNode().AddComponent<ToggleGameobjectVisible>();
    ext->gaTarget = check;
    // Adding the extension changes nothing yet; the target keeps its state until the first frame.
    EXPECT_TRUE(check->ActiveSelf());
    rt.RunFrames(1);
    EXPECT_FALSE(check->ActiveSelf()) << "matched to the switch as the component starts";
    EXPECT_EQ(ext->toggle.Get(), toggle);
    Tap({0, 0});
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(check->ActiveSelf());
}

TEST_F(ToggleExtensionTest, OnAndOffTargetsAndTextColoursFollowTheSwitch) {
    engine::Toggle* toggle = Switch(true);
    engine::Node* on = Box("On", nullptr, {0, 0}, {10, 10});
    engine::Node* off = Box("Off", nullptr, {0, 0}, {10, 10});
    auto* label = Box("Label", nullptr, {0, 0}, {10, 10})->AddComponent<engine::Text>();
    auto* both = toggle->GetNode().AddComponent<ToggleGameobjectVisibleAndInvisible>();
    both->gaOnTarget = on;
    both->gaOffTarget = off;
    auto* colour = toggle->GetNode().AddComponent<ToggleTextColor>();
    colour->txtTarget = label;
    colour->colorOn = {0.2f, 0.8f, 0.3f, 1};
    colour->colorOff = {0.6f, 0.6f, 0.6f, 1};
    rt.RunFrames(1);
    EXPECT_TRUE(on->ActiveSelf());
    EXPECT_FALSE(off->ActiveSelf());
    EXPECT_EQ(label->color, colour->colorOn);

    // No frame runs after this call, so the targets and the colour must change inside it.
    toggle->SetIsOn(false);
    EXPECT_FALSE(on->ActiveSelf());
    EXPECT_TRUE(off->ActiveSelf());
    EXPECT_EQ(label->color, colour->colorOff);

    // Copied first, because the component that holds the colour is destroyed on the next line.
    const engine::Color offColour = colour->colorOff;
    rt.DestroyImmediate(colour);
    toggle->SetIsOn(true); // a destroyed extension no longer listens
    EXPECT_EQ(label->color, offColour);
    // The other extension on the same node still listens after its neighbour is gone.
    EXPECT_TRUE(on->ActiveSelf());
}

} // namespace
