/*
 * Drives the UI components through a live Runtime and checks the geometry, events, colours and
 * draw lists that come out. The fixture puts a canvas on a 540 by 960 screen at scale 0.5, and the
 * tests hang rectangles and components beneath it. Pointer and key input is only queued by the
 * helpers, so it takes effect when a frame runs. Layout and drawing are asked for directly,
 * through the layout rebuilder and the canvas's draw list, and need no frame. Text scale, text
 * language and the text entry hooks are static state that outlives a test, so the tests that
 * change them put them back.
 */
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Compares each axis on its own, so a failure tells which one is off. It is reported at these
// lines and not at the caller's, which is why looped callers add a SCOPED_TRACE.
void ExpectNear(Vector2 a, Vector2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

// Built anew for each test. The runtime is declared first, so it exists before SetUp creates nodes
// and is destroyed after the log capture. The raw pointers are not deleted here.
struct UITest : ::testing::Test {
    Runtime rt;
    LogCapture log;
    Node* canvasNode = nullptr;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;

    // The cast is unchecked: the node must have been created with a RectTransform, as Box does. A
    // node from plain Node::Create, such as the event system's, must not be passed.
    static RectTransform& R(Node* n) { return static_cast<RectTransform&>(n->GetTransform()); }

    // The screen size comes first because the scaler derives its factor from it.
    void SetUp() override {
        Screen::SetSize(540, 960); // half the reference: the canvas scale is 0.5
        canvasNode = Node::CreateWith<RectTransform>("Canvas");
        canvas = canvasNode->AddComponent<Canvas>();
        canvasNode->AddComponent<CanvasScaler>();
        // No frame has run yet, so the scale is applied here; tests that read world corners
        // straight away depend on it.
        Canvas::ForceUpdateCanvases();
        events = Node::Create("EventSystem")->AddComponent<EventSystem>();
    }
    // The anchors keep their default, a point at the parent's centre. So `pos` is the offset from
    // that centre, and the size delta is the whole size.
    Node* Box(const char* name, Node* parent, Vector2 pos, Vector2 size) {
        Node* n = Node::CreateWith<RectTransform>(name, parent);
        R(n).SetSizeDelta(size);
        R(n).SetAnchoredPosition(pos);
        return n;
    }
    // A canvas point (centre origin, reference units) in screen pixels.
    static Vector2 Screen(Vector2 canvasPoint) { return {270 + canvasPoint.x * 0.5f, 480 + canvasPoint.y * 0.5f}; }
    // Typing reaches the frame the way the platform delivers it: during the next frame's events.
    void Type(std::string text) {
        // The text is captured by value because the lambda runs in a later frame, when the
        // argument of Type is gone.
        rt.Post([this, text] { rt.Input().TextInput(text); });
    }
    // Only queues the key, like Type; nothing changes until the caller runs a frame.
    void Press(Key key) {
        rt.Post([this, key] { rt.Input().KeyPressed(key); });
    }
    // Press and release each get a frame of their own, so a test can count on both having been
    // handled on return. Both use the same point, which makes the pair a click.
    void Tap(Vector2 canvasPoint) {
        rt.InjectPointerDown(Screen(canvasPoint));
        rt.RunFrames(1);
        rt.InjectPointerUp(Screen(canvasPoint));
        rt.RunFrames(1);
    }
};

// Keeps the events in the order they arrive. One whole tap gives enter, down, click and exit, so
// the tests take a count of 4 as one complete tap.
struct Clicks : Component, IPointerClickHandler, IPointerDownHandler, IPointerEnterHandler, IPointerExitHandler {
    std::vector<std::string> seen;
    void OnPointerClick(PointerEventData&) override { seen.push_back("click"); }
    void OnPointerDown(PointerEventData&) override { seen.push_back("down"); }
    void OnPointerEnter(PointerEventData&) override { seen.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { seen.push_back("exit"); }
};

} // namespace

// The size is the anchors' span of the parent plus the size delta, and the offsets are the
// distances from the anchors to the rectangle's corners.
TEST_F(UITest, RectTransformPlacesItselfByAnchorsPivotAndOffsets) {
    Node* panel = Box("Panel", canvasNode, {0, 0}, {600, 400});
    Node* child = Node::CreateWith<RectTransform>("Child", panel);
    RectTransform& c = R(child);
    c.SetAnchors({0, 0}, {1, 0}); // bottom edge, stretched across
    c.SetPivot({0.5f, 0});
    c.SetSizeDelta({-40, 100}); // 20 in from each side, 100 high
    c.SetAnchoredPosition({0, 10});
    // Across, the anchors span the full 600, so the width is 600 - 40 = 560. Vertically they
    // coincide, so the height is the delta alone, 100.
    ExpectNear(c.Size(), {560, 100});
    // The lower offset is the anchored position minus pivot times size delta: 0 - 0.5 * -40 = 20
    // and 10 - 0 * 100 = 10. Adding the delta gives the upper one: 20 - 40 = -20 and 10 + 100 =
    // 110.
    ExpectNear(c.OffsetMin(), {20, 10});
    ExpectNear(c.OffsetMax(), {-20, 110});
    // Local position: the pivot, 10 above the panel's bottom edge.
    EXPECT_NEAR(c.LocalPosition().y, -200 + 10, 1e-3f);

    // Moving the upper offset from 110 to 150 must grow the height by 40 and leave the lower
    // corner where it is, although both derive from the same position and delta.
    c.SetOffsetMax({-20, 150});
    ExpectNear(c.Size(), {560, 140});
    ExpectNear(c.OffsetMin(), {20, 10});

    // The parent growing stretches the child and keeps its insets.
    R(panel).SetSizeDelta({800, 400});
    // 800 - 40 = 760: the delta is unchanged, only the anchors' span grew.
    ExpectNear(c.Size(), {760, 140});
    ExpectNear(c.OffsetMin(), {20, 10});

    // World corners are screen pixels: the canvas is centred and scaled by 0.5.
    auto corners = c.GetWorldCorners();
    // Corner 0 is the bottom left and corner 2 the top right. The panel's left edge is now at
    // -400, so x is 270 + (-380) * 0.5 = 80.
    EXPECT_NEAR(corners[0].x, 270 + (-400 + 20) * 0.5f, 1e-3f);
    EXPECT_NEAR(corners[0].y, 480 + (-200 + 10) * 0.5f, 1e-3f);
    EXPECT_NEAR(corners[2].x, 270 + (400 - 20) * 0.5f, 1e-3f);
    EXPECT_NEAR(corners[2].y, 480 + (-200 + 150) * 0.5f, 1e-3f);
}

// Covers both ways to change parents: taking the local placement along and then resetting it, and
// keeping the place on screen.
TEST_F(UITest, ReparentingWithoutKeepingPlacementZeroesTheAnchoredPosition) {
    Node* a = Box("A", canvasNode, {100, 50}, {10, 10});
    Node* b = Box("B", canvasNode, {-300, 0}, {200, 200});
    a->GetTransform().SetParent(&b->GetTransform(), false);
    a->GetTransform().ResetLocalPlacement();
    ExpectNear(R(a).AnchoredPosition(), {0, 0});
    auto corners = R(a).GetWorldCorners();
    // The mean of two opposite corners is the centre. With its own position at zero, A sits on B's
    // centre: 270 + (-300) * 0.5 = 120 pixels.
    EXPECT_NEAR((corners[0].x + corners[2].x) / 2, 270 - 150, 1e-3f);

    // Keeping the world placement re-derives the anchored position under the new parent.
    Node* c = Box("C", canvasNode, {40, 0}, {10, 10});
    // C stays at canvas x 40 while its new parent's centre is at -300, so its position becomes 40
    // - (-300) = 340.
    c->GetTransform().SetParent(&b->GetTransform(), true);
    ExpectNear(R(c).AnchoredPosition(), {340, 0});
}

// ScaleFor works from the size it is given and the scaler's own fields, so a scaler that sits on
// no node will do. The reference is 1080 by 1920.
TEST_F(UITest, TheScalerMatchesWidthHeightOrABlend) {
    CanvasScaler s;
    EXPECT_FLOAT_EQ(s.ScaleFor({1080, 1920}), 1.0f);
    EXPECT_FLOAT_EQ(s.ScaleFor({540, 1200}), 0.5f); // width matched
    s.matchWidthOrHeight = 1;
    // At 1 only the height counts: 1200 / 1920 = 0.625, whatever the width.
    EXPECT_FLOAT_EQ(s.ScaleFor({540, 1200}), 1200.0f / 1920.0f);
    s.matchWidthOrHeight = 0.5f;
    // The ratios are 540 / 1080 = 0.5 and 3840 / 1920 = 2. Their base 2 logarithms are -1 and 1,
    // the mean is 0 and the scale 1; a plain average would give 1.25.
    EXPECT_NEAR(s.ScaleFor({540, 3840}), 1.0f, 1e-5f); // halfway between 0.5 and 2 in log space
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    // The canvas measures the screen divided by the scale: 540 / 0.5 by 960 / 0.5.
    ExpectNear(R(canvasNode).Size(), {1080, 1920});
}

// The two boxes overlap between x -100 and 200, so a tap at 150 hits both and only the drawing
// order can decide.
TEST_F(UITest, ClicksGoToTheTopmostTargetByDrawingOrder) {
    Node* below = Box("Below", canvasNode, {0, 0}, {400, 400});
    below->AddComponent<Image>();
    auto* belowClicks = below->AddComponent<Clicks>();
    Node* above = Box("Above", canvasNode, {100, 0}, {400, 400});
    above->AddComponent<Image>();
    auto* aboveClicks = above->AddComponent<Clicks>();

    Tap({150, 0}); // both cover it: the later sibling draws on top
    EXPECT_EQ(aboveClicks->seen, (std::vector<std::string>{"enter", "down", "click", "exit"}));
    EXPECT_TRUE(belowClicks->seen.empty());

    // As first sibling, Above is drawn before Below, so the same point now belongs to Below.
    above->SetAsFirstSibling();
    aboveClicks->seen.clear();
    Tap({150, 0});
    EXPECT_EQ(belowClicks->seen.size(), 4u);
    EXPECT_TRUE(aboveClicks->seen.empty());

    // A canvas with a higher sorting order is on top whatever the hierarchy says.
    Node* overlay = Box("Overlay", above, {0, 0}, {100, 100});
    // The overlay is a child of Above, which now lies under Below, and Below covers the tapped
    // point too. Only the overriding sorting order of 5 can bring the overlay to the front.
    auto* oc = overlay->AddComponent<Canvas>();
    oc->overrideSorting = true;
    oc->sortingOrder = 5;
    overlay->AddComponent<Image>();
    auto* overlayClicks = overlay->AddComponent<Clicks>();
    Tap({100, 0});
    EXPECT_EQ(overlayClicks->seen.size(), 4u);
}

// An Image stops the pointer by its rectangle, not by its colour or by having handlers.
TEST_F(UITest, AFullScreenImageWithoutHandlersSwallowsThePointerEvenWhenClear) {
    Node* buttonNode = Box("Button", canvasNode, {0, 0}, {300, 100});
    buttonNode->AddComponent<Image>();
    auto* button = buttonNode->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);

    // Created after the button under the same parent, so it is the later sibling and lies on top.
    Node* mask = Node::CreateWith<RectTransform>("TouchMask", canvasNode);
    R(mask).Stretch();
    mask->AddComponent<Image>()->color = Color::Clear();
    Tap({0, 0});
    EXPECT_EQ(clicks, 1) << "the mask on top took the tap";
    mask->SetActive(false);
    Tap({0, 0});
    EXPECT_EQ(clicks, 2);

    // A group that does not block raycasts lets the pointer through.
    mask->SetActive(true);
    mask->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Tap({0, 0});
    EXPECT_EQ(clicks, 3);
}

// Disabling the event system must drop input, not hold it back for later.
TEST_F(UITest, ClicksAreBlockedWhileTheEventSystemIsOff) {
    Node* buttonNode = Box("Button", canvasNode, {0, 0}, {300, 100});
    buttonNode->AddComponent<Image>();
    auto* button = buttonNode->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    events->SetEnabled(false);
    Tap({0, 0});
    EXPECT_EQ(clicks, 0);
    // A press made while off is not completed into a click once it is back on.
    rt.InjectPointerDown(Screen({0, 0}));
    // This frame uses up the press while the system is off. The release below then finds no press
    // to pair with, and the full tap after it shows that nothing is left stuck.
    rt.RunFrames(1);
    events->SetEnabled(true);
    rt.InjectPointerUp(Screen({0, 0}));
    rt.RunFrames(1);
    EXPECT_EQ(clicks, 0);
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
}

// The same mask rectangle must limit both the pointer and the drawing, so the test checks taps
// first and then the clip in the draw list.
TEST_F(UITest, AMaskStopsThePointerOutsideItselfAndClipsDrawing) {
    Node* view = Box("View", canvasNode, {0, 0}, {200, 200});
    view->AddComponent<Image>();
    view->AddComponent<Mask>()->showMaskGraphic = false;
    Node* wide = Box("Wide", view, {0, 0}, {1000, 100});
    wide->AddComponent<Image>();
    auto* clicks = wide->AddComponent<Clicks>();
    // The child reaches from -500 to 500 and the view only from -100 to 100, so 400 is on the
    // child but cut off.
    Tap({400, 0}); // on the child, outside the mask
    EXPECT_TRUE(clicks->seen.empty());
    Tap({50, 0});
    EXPECT_EQ(clicks->seen.size(), 4u);

    UIDrawList list;
    canvas->BuildUI(list, {540, 960});
    ASSERT_EQ(list.Clips().size(), 1u);
    Rect clip = list.Clips()[0];
    // Clips are in screen pixels: the left edge is 270 + (-100) * 0.5 = 220, and the width 200 *
    // 0.5 = 100.
    EXPECT_NEAR(clip.x, 270 - 50, 1e-3f);
    EXPECT_NEAR(clip.width, 100, 1e-3f);
    ASSERT_EQ(list.Elements().size(), 1u) << "the mask's own graphic is hidden";
    // An element refers to its clip by index into the list's clips.
    EXPECT_EQ(list.Elements()[0].clip, 0);
}

TEST_F(UITest, ButtonsShowTheirStateAndIgnoreClicksWhenNotInteractable) {
    Node* n = Box("Button", canvasNode, {0, 0}, {300, 100});
    auto* image = n->AddComponent<Image>();
    auto* button = n->AddComponent<Button>();
    // Without a fade the tint jumps to its target, so the colours can be compared exactly right
    // after a frame.
    button->colors.fadeDuration = 0;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    rt.InjectPointerDown(Screen({0, 0}));
    rt.RunFrames(1);
    EXPECT_EQ(button->CurrentSelectionState(), Selectable::SelectionState::Pressed);
    EXPECT_EQ(image->Tint(), button->colors.pressedColor);
    rt.InjectPointerUp(Screen({0, 0}));
    rt.RunFrames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->Tint(), button->colors.normalColor);

    button->SetInteractable(false);
    // No frame runs in between: SetInteractable has to update the tint itself.
    EXPECT_EQ(image->Tint(), button->colors.disabledColor);
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    // The button's own flag is on again, so the group alone must stop the next tap.
    n->AddComponent<CanvasGroup>()->interactable = false;
    Tap({0, 0});
    EXPECT_EQ(clicks, 1) << "a non-interactable group switches its selectables off";
    rt.RunFrames(1);
    EXPECT_EQ(button->CurrentSelectionState(), Selectable::SelectionState::Disabled);
}

// The toggle starts on, so the first tap turns it off and hides its graphic.
TEST_F(UITest, TogglesFlipAndSlidersFollowThePointer) {
    Node* t = Box("Toggle", canvasNode, {0, 300}, {100, 100});
    t->AddComponent<Image>();
    Node* check = Box("Check", t, {0, 0}, {60, 60});
    auto* mark = check->AddComponent<Image>();
    auto* toggle = t->AddComponent<Toggle>();
    toggle->graphic = mark;
    std::vector<bool> changes;
    toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    Tap({0, 300});
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(mark->Enabled());
    // The graphic follows the value, but the listener is not called: `changes` still holds just
    // the one entry from the tap.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(mark->Enabled());
    EXPECT_EQ(changes, std::vector<bool>{false});

    Node* s = Box("Slider", canvasNode, {0, -300}, {400, 40});
    s->AddComponent<Image>();
    Node* fill = Node::CreateWith<RectTransform>("Fill", s);
    R(fill).Stretch();
    auto* slider = s->AddComponent<Slider>();
    // The slider shows its value by moving the fill's right anchor, which is why the checks below
    // read AnchorMax.
    slider->fillRect = &R(fill);
    slider->SetMaxValue(10);
    slider->wholeNumbers = true;
    float last = -1;
    slider->onValueChanged.AddListener([&](float v) { last = v; });
    // The track runs from -200 to 200, so x 100 is (100 + 200) / 400 = 0.75 of the way, or 7.5 out
    // of 10. Whole numbers make that 8, and the listener gets the rounded value.
    rt.InjectPointerDown(Screen({100, -300})); // three quarters along
    rt.RunFrames(1);
    EXPECT_FLOAT_EQ(slider->Value(), 8); // 7.5 rounded
    EXPECT_FLOAT_EQ(last, 8);
    // The pointer is still down, so this move is a drag; at the left end the value is 0.
    rt.InjectPointerMove(Screen({-200, -300}));
    rt.RunFrames(1);
    EXPECT_FLOAT_EQ(slider->Value(), 0);
    rt.InjectPointerUp(Screen({-200, -300}));
    rt.RunFrames(1);
    // 25 is clamped to the maximum of 10, which fills the track; 5 then gives 5 / 10 = 0.5.
    slider->SetValue(25);
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    EXPECT_FLOAT_EQ(R(fill).AnchorMax().x, 1.0f);
    slider->SetValue(5);
    EXPECT_FLOAT_EQ(R(fill).AnchorMax().x, 0.5f);
}

// Follows one edit from focus through typing and deleting to Enter, then checks the filter of a
// number field.
TEST_F(UITest, InputFieldsTakeTypedTextWithinTheirRules) {
    Node* n = Box("Input", canvasNode, {0, 0}, {600, 120});
    n->AddComponent<Image>();
    Node* textNode = Node::CreateWith<RectTransform>("Text", n);
    R(textNode).Stretch();
    auto* text = textNode->AddComponent<Text>();
    Node* phNode = Node::CreateWith<RectTransform>("Placeholder", n);
    R(phNode).Stretch();
    auto* placeholder = phNode->AddComponent<Text>();
    placeholder->text = "Your e-mail";
    auto* field = n->AddComponent<InputField>();
    field->textComponent = text;
    field->placeholder = placeholder;
    field->characterLimit = 6;
    std::vector<std::string> ends;
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });
    rt.RunFrames(1);
    EXPECT_TRUE(placeholder->Enabled());

    bool began = false;
    // The hooks stand in for the platform's text entry: the first runs when it opens and the
    // second when it closes. Both hold a reference to the local `began`.
    TextInput::SetHooks({[&](Rect) { began = true; }, [&] { began = false; }});
    Tap({0, 0});
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(began) << "the platform's text entry opened";
    Type("héllo wörld");
    rt.RunFrames(1);
    // The é takes two bytes in UTF-8, so the kept text is 7 bytes long; a limit counted in bytes
    // would have dropped the space.
    EXPECT_EQ(field->Text(), "héllo "); // six characters, not six bytes
    EXPECT_EQ(text->text, "héllo ");
    EXPECT_FALSE(placeholder->Enabled());
    // Both keys are queued for the same frame and each must count: the first removes the space,
    // the second the o.
    Press(Key::Backspace);
    Press(Key::Backspace);
    rt.RunFrames(1);
    EXPECT_EQ(field->Text(), "héll");
    // Enter gives up the focus, closes the platform's entry and reports the final text once.
    Press(Key::Enter);
    rt.RunFrames(1);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(began);
    EXPECT_EQ(ends, std::vector<std::string>{"héll"});

    field->contentType = InputField::ContentType::IntegerNumber;
    field->SetText("");
    // Focuses the field without a tap, so typed text reaches it.
    field->ActivateInputField();
    Type("-12a3");
    rt.RunFrames(1);
    // The letter is dropped and the characters after it are still taken; the leading minus is
    // allowed.
    EXPECT_EQ(field->Text(), "-123");
    field->onEndEdit.RemoveAllListeners(); // they hold this test's locals
    // The hooks are static and would otherwise keep referring to `began` after the test body has
    // returned.
    TextInput::SetHooks({});
}

// The rebuild is asked for directly, so the sizes must be right with no frame run.
TEST_F(UITest, AContentSizeFitterRebuildsAtOnceWhenAsked) {
    Node* row = Box("Row", canvasNode, {0, 0}, {10, 10});
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->spacing = 20;
    group->padding = {10, 10, 5, 5};
    group->childAlignment = HorizontalOrVerticalLayoutGroup::Alignment::MiddleCenter;
    auto* fitter = row->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    Node* a = Box("A", row, {}, {100, 50});
    Node* b = Box("B", row, {}, {60, 80});
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(row));
    // Widths add up with the spacing, 10 + 100 + 20 + 60 + 10 = 200, while the height takes the
    // tallest child, 5 + 80 + 5 = 90.
    ExpectNear(R(row).Size(), {10 + 100 + 20 + 60 + 10, 5 + 80 + 5});
    // Children in a row from the left, centred vertically.
    auto ca = R(a).GetWorldCorners(), cb = R(b).GetWorldCorners(), cr = R(row).GetWorldCorners();
    // Corners are in pixels at scale 0.5, so doubling the differences gives canvas units.
    EXPECT_NEAR((ca[0].x - cr[0].x) * 2, 10, 1e-3f);
    EXPECT_NEAR((cb[0].x - ca[2].x) * 2, 20, 1e-3f);
    // A is 50 high in an inner height of 80; half of the spare 30 lies below it, on top of the
    // padding of 5.
    EXPECT_NEAR((ca[0].y - cr[0].y) * 2, 5 + 15, 1e-3f);

    b->SetActive(false); // inactive children take no room
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(row));
    // The spacing goes with the child: 10 + 100 + 10 = 120 wide and 5 + 50 + 5 = 60 high.
    ExpectNear(R(row).Size(), {120, 60});

    // Images report their sprite's size.
    auto sprite = Sprite::Create(nullptr, Rect{0, 0, 64, 32});
    Node* icon = Box("Icon", canvasNode, {}, {1, 1});
    auto* img = icon->AddComponent<Image>();
    img->sprite = sprite;
    // The size comes from the sprite's rectangle, so a sprite without a texture is enough.
    img->SetNativeSize();
    ExpectNear(R(icon).Size(), {64, 32});
}

// The ratio is width over height. Enveloping picks the smallest size that covers the parent,
// fitting the largest that stays inside it.
TEST_F(UITest, AnAspectRatioFitterCoversOrFitsItsParentWithoutStretching) {
    Node* frame = Box("Frame", canvasNode, {0, 0}, {300, 100}); // wide, like a landscape screen
    Node* cover = Box("Cover", frame, {}, {10, 10});
    auto* envelope = cover->AddComponent<AspectRatioFitter>();
    envelope->aspectMode = AspectRatioFitter::AspectMode::EnvelopeParent;
    envelope->aspectRatio = 1;
    Node* inside = Box("Inside", frame, {}, {10, 10});
    auto* fit = inside->AddComponent<AspectRatioFitter>();
    fit->aspectMode = AspectRatioFitter::AspectMode::FitInParent;
    fit->aspectRatio = 2;
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(frame));
    // At ratio 1, covering the width of 300 takes a height of 300. At ratio 2, the height of 100
    // is the limit and gives a width of 200.
    ExpectNear(R(cover).Size(), {300, 300});
    ExpectNear(R(inside).Size(), {200, 100});
    auto cc = R(cover).GetWorldCorners(), cf = R(frame).GetWorldCorners();
    EXPECT_NEAR((cc[0].x + cc[2].x) / 2, (cf[0].x + cf[2].x) / 2, 1e-3f) << "centred on the parent";
    EXPECT_NEAR((cc[0].y + cc[2].y) / 2, (cf[0].y + cf[2].y) / 2, 1e-3f);

    // Now the other side decides in each case: covering needs the height of 400, and fitting is
    // held to the width of 100, so 50 high.
    R(frame).SetSizeDelta({100, 400}); // tall
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(frame));
    ExpectNear(R(cover).Size(), {400, 400});
    ExpectNear(R(inside).Size(), {100, 50});
}

TEST_F(UITest, CanvasGroupsFadeWhatTheCanvasDraws) {
    Node* panel = Box("Panel", canvasNode, {0, 0}, {200, 200});
    panel->AddComponent<Image>()->color = Color{1, 0, 0, 1};
    auto* group = panel->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    UIDrawList list;
    canvas->BuildUI(list, {540, 960});
    ASSERT_FALSE(list.Vertices().empty());
    // Alpha is the top byte of the packed colour: 0.5 * 255 = 127.5, rounded to 128.
    EXPECT_EQ(list.Vertices()[0].color >> 24, 128u);
    group->alpha = 0;
    // Emptied first, so that elements from the first pass cannot be counted. At alpha 0 the canvas
    // adds no element at all, not a transparent one.
    list.Clear();
    canvas->BuildUI(list, {540, 960});
    EXPECT_TRUE(list.Elements().empty());
}

TEST_F(UITest, AUIPrefabWiresItsReferencesAndAMissingPathFailsWithThePath) {
    // The button names the label by its path below the panel, and the label comes later in the
    // JSON, so the reference depends on a child that is read after it.
    Json good = Json::parse(R"({"name": "Panel", "transform": {"type": "RectTransform", "sizeDelta": [300, 100]},
      "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1], "type": "Sliced"}},
                     {"type": "Button", "fields": {"targetGraphic": "Label", "transition": "ColorTint"}}],
      "children": [{"name": "Label", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                    "components": [{"type": "Text", "fields": {"text": "Play", "fontSize": 48, "alignment": "MiddleCenter"}}]}]})");
    Node* panel = Prefab::Instantiate(good, canvasNode);
    auto* button = panel->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->targetGraphic.Get(), panel->Find("Label")->GetComponent<Text>());
    EXPECT_EQ(panel->GetComponent<Image>()->type, Image::Type::Sliced);
    // Anchors on all four sides with a zero size delta make the label exactly as large as the
    // panel.
    ExpectNear(R(panel->Find("Label")).Size(), {300, 100});
    // Saving must turn the enum back into its name and the pointer back into a path, so that the
    // result can be loaded again.
    Json saved = Prefab::Serialize(*panel);
    EXPECT_EQ(saved["components"][0]["fields"]["type"], "Sliced");
    EXPECT_EQ(saved["components"][1]["fields"]["targetGraphic"], "Label");

    // A copy of the good prefab with one field changed, so nothing else can be the cause of the
    // error.
    Json bad = good;
    bad["components"][1]["fields"]["targetGraphic"] = "Content/Missing";
    try {
        Prefab::Instantiate(bad, canvasNode);
        FAIL() << "a reference to a missing node must fail";
    } catch (const PrefabError& e) {
        // The message must carry the path as written, since that is what leads to the mistake in
        // the prefab.
        EXPECT_NE(std::string(e.what()).find("names \"Content/Missing\", which does not exist"), std::string::npos)
            << e.what();
    }
    Json wrongEnum = good;
    wrongEnum["components"][0]["fields"]["type"] = "Diagonal";
    EXPECT_THROW(Prefab::Instantiate(wrongEnum, canvasNode), PrefabError);
}

// The child's size depends on two levels above it, so a size remembered from before a change would
// show up here.
TEST_F(UITest, AStretchedRectangleFollowsEveryChangeAboveIt) {
    Node* grand = Box("Grand", canvasNode, {0, 0}, {600, 400});
    Node* parent = Node::CreateWith<RectTransform>("Parent", grand);
    R(parent).Stretch();
    R(parent).SetSizeDelta({-100, -50}); // 50 and 25 in from each side
    Node* child = Node::CreateWith<RectTransform>("Child", parent);
    R(child).Stretch();
    ExpectNear(R(child).Size(), {500, 350});

    // The steps build on each other. The parent's width is its anchors' span of its own parent
    // plus its delta of -100: 800 - 100 = 700; half of 800 is 400 - 100 = 300; the grandparent at
    // 1000 gives 500 - 100 = 400; under a node 200 wide it is 100 - 100 = 0; with a delta of 300
    // it becomes 100 + 300 = 400.
    struct Step {
        const char* what;
        std::function<void()> change;
        Vector2 childSize;
    } steps[] = {
        {"the grandparent grows", [&] { R(grand).SetSizeDelta({800, 400}); }, {700, 350}},
        {"the parent's anchors close to its left half", [&] { R(parent).SetAnchors({0, 0}, {0.5f, 1}); }, {300, 350}},
        {"the grandparent's insets change", [&] { R(grand).SetOffsetMax(R(grand).OffsetMax() + Vector2{200, 0}); },
         {400, 350}},
        {"the parent moves under another node", [&] {
             Node* other = Box("Other", canvasNode, {0, 0}, {200, 100});
             parent->SetParent(other, false);
         },
         {0, 50}},
        {"the parent's size is set outright", [&] { R(parent).SetSizeDelta({300, 300}); }, {400, 400}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        ExpectNear(R(child).Size(), s.childSize);
    }
}

// After each change the canvas's vertices must equal those of the same text added straight to a
// new list.
TEST_F(UITest, AKeptTextLayoutDrawsWhatAFreshLayoutDraws) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts";
    Node* n = Box("Label", canvasNode, {0, 0}, {400, 100});
    auto* text = n->AddComponent<Text>();
    text->text = "Level 12";
    text->alignment = TextAnchor::MiddleCenter;
    // Describes the text from the component's current state and goes round its own drawing, which
    // gives the expected vertices. The 1 passed to DrawColor matches the canvas's result because
    // no group fades the label.
    auto fresh = [&] {
        UIDrawList list;
        UITextDraw d;
        d.transform = n->GetTransform().LocalToWorldMatrix();
        d.rect = R(n).GetRect();
        d.text = text->text;
        d.style = text->Style();
        d.style.color = text->DrawColor(1);
        list.AddText(d);
        return list.Vertices();
    };
    // Changes pile up from step to step. The second step changes nothing, so it checks a layout
    // that is merely drawn again.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"first draw", [] {}},
        {"the same again", [] {}},
        {"new text", [&] { text->text = "Level 13 <size=60>!</size>"; }},
        {"a smaller size", [&] { text->fontSize = 24; }},
        {"a narrower rectangle that wraps", [&] { R(n).SetSizeDelta({90, 200}); }},
        {"a tint", [&] { text->SetTint({1, 0.5f, 0.5f, 1}); }},
        {"best fit", [&] { text->bestFit = true; }},
        {"another language", [] { TextEngine::SetLanguage("ja"); }},
        {"the caches emptied", [] { TextEngine::ClearCaches(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        UIDrawList list;
        canvas->BuildUI(list, {540, 960});
        auto expected = fresh();
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(list.Vertices().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.Vertices()[i].position, expected[i].position) << i;
            EXPECT_EQ(list.Vertices()[i].uv, expected[i].uv) << i;
            EXPECT_EQ(list.Vertices()[i].color, expected[i].color) << i;
        }
    }
    // The language is shared by the whole process, so later tests would inherit the Japanese
    // setting.
    TextEngine::SetLanguage("en");
}

// Sets up one image that counts and four that must be left out: disabled, destroyed, on a nested
// canvas, and faded to nothing.
TEST_F(UITest, TheCanvasWalkDrawsOnlyWhatBelongsToItsList) {
    Node* panel = Box("Panel", canvasNode, {0, 0}, {400, 400});
    panel->AddComponent<Image>();
    panel->AddComponent<Image>()->SetEnabled(false);
    Node* gone = Box("Gone", panel, {0, 0}, {10, 10});
    gone->AddComponent<Image>();
    rt.Destroy(gone->GetComponent<Image>()); // still there until the frame ends, not drawn
    Node* layer = Box("Layer", panel, {0, 0}, {100, 100});
    auto* own = layer->AddComponent<Canvas>();
    own->overrideSorting = true;
    own->sortingOrder = 5;
    Box("OnTheLayer", layer, {0, 0}, {50, 50})->AddComponent<Image>();
    Node* faded = Box("Faded", panel, {0, 0}, {50, 50});
    faded->AddComponent<CanvasGroup>()->alpha = 0;
    faded->AddComponent<Image>();

    UIDrawList list;
    canvas->BuildUI(list, {540, 960});
    EXPECT_EQ(list.Elements().size(), 1u) << "only the panel's enabled image";
    list.Clear();
    // The nested canvas fills its own list with the one image beneath it and passes on its sorting
    // order.
    own->BuildUI(list, {540, 960});
    EXPECT_EQ(list.sortOrder, 5);
    EXPECT_EQ(list.Elements().size(), 1u) << "the layer draws its own subtree";

    // Lowest sorting order first, so the canvas at the end is the one on top.
    std::vector<Canvas*> sorted = Canvas::SortedCanvases();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0], canvas);
    EXPECT_EQ(sorted[1], own);
    // Takes effect on the next call without a frame; the main canvas's default order lies above
    // -1.
    own->sortingOrder = -1;
    EXPECT_EQ(Canvas::SortedCanvases()[0], own);
}

// The answer is found by going up from the leaf: a group that is not interactable forbids, and one
// that ignores its parents ends the search.
TEST_F(UITest, CanvasGroupsDecideInteractionUpToOneThatIgnoresItsParents) {
    Node* outer = Box("Outer", canvasNode, {0, 0}, {400, 400});
    auto* outerGroup = outer->AddComponent<CanvasGroup>();
    Node* inner = Box("Inner", outer, {0, 0}, {100, 100});
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    Node* leaf = Box("Leaf", inner, {0, 0}, {10, 10});
    EXPECT_TRUE(GroupsAllowInteraction(*leaf));
    outerGroup->interactable = false;
    EXPECT_FALSE(GroupsAllowInteraction(*leaf));
    // The inner group allows interaction itself, and the search now stops there before it reaches
    // the outer one.
    innerGroup->ignoreParentGroups = true;
    EXPECT_TRUE(GroupsAllowInteraction(*leaf));
    // Once disabled, the inner group no longer ends the search either, so the outer group's
    // refusal counts again.
    innerGroup->SetEnabled(false);
    EXPECT_FALSE(GroupsAllowInteraction(*leaf)) << "a disabled group has no say";
}

TEST_F(UITest, TheTextScaleEnlargesEveryTextAndABestFitOneAsFarAsItsBoxAllows) {
    if (!TextEngine::HasFonts())
        GTEST_SKIP() << "no fonts on this machine";
    // Needs no canvas: the layout works from the rectangle's own size.
    Node* node = Node::CreateWith<RectTransform>("Label");
    static_cast<RectTransform&>(node->GetTransform()).SetSizeDelta({200, 60});
    auto* fitted = node->AddComponent<Text>();
    fitted->text = "Music volume";
    // At scale 1 best fit may choose between 22 and 38.
    fitted->fontSize = fitted->maxSize = 38;
    fitted->minSize = 22;
    fitted->bestFit = true;
    auto* plain = Node::CreateWith<RectTransform>("Plain")->AddComponent<Text>();
    plain->fontSize = 30;
    // Must be read before the scale changes, since it is the baseline for the comparison below.
    float fittedAt100 = fitted->Layout().fontSize;
    for (float scale : {1.25f, 1.5f}) {
        Text::SetScale(scale);
        EXPECT_FLOAT_EQ(plain->Style().fontSize, 30 * scale);
        // Not an exact factor as for the plain text (30 * 1.25 = 37.5): the box may leave no room
        // to grow, but the text must not shrink.
        EXPECT_GE(fitted->Layout().fontSize, fittedAt100) << "never smaller than at 100 %, at " << scale;
    }
    // The scale is static, so it is put back to 1 for the tests that follow.
    Text::SetScale(1);
}
