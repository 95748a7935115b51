/*
 * Drives the window manager through registering, showing, hiding and freezing windows on a small
 * node tree built by hand. The fixture connects the layers and masks to the two manager
 * singletons, and small window classes each vary one property. Windows without an animator finish
 * inside the call, while animated ones need frames, so those tests run the clock between two looks
 * at the state. Results are read from the window's display state, the manager's lists, the popup
 * mask's place among its siblings, the signed touch mask count and the captured log.
 */
#include "game/ui/UIManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/ui/AssetBundle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/ui/UIMaskManager.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace UIFrameWork;

namespace {

// Keeps the base class's window type, which puts it among the normal windows. It records its
// refreshes and the names of opened windows in the order in which it was told of them.
class TestNormalWindow : public UIBaseWindow {
public:
    int refreshes = 0;
    std::vector<std::string> shownNotices;
    void RefreshDisplay() override { ++refreshes; }
    void OnWindowShow(UIIBaseWindow* w) override { shownNotices.push_back(w->WindowName()); }
};
// Apart from its type it keeps the base class's answers: one instance, an impenetrable mask and no
// freezing of others.
class TestPopupWindow : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
};
// Differs from the plain popup in its lucency, which decides the colour of the popup mask while
// this window is on top.
class TestTranslucentPopup : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Translucence; }
};
// Showing it freezes the other shown popups until it hides; normal windows are not touched.
class TestFreezingPopup : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
    UIFrameWork::DisplayType DisplayType() const override { return UIFrameWork::DisplayType::FreezePopup; }
};
// Its opens are counted, so it closes only after as many hides as shows.
class TestMultiWindow : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
    UIFrameWork::ExistType ExistType() const override { return UIFrameWork::ExistType::Multi; }
};
// Raises the touch mask when it is shown, where the other windows here raise it only when they
// hide.
class TestTouchWindow : public UIBaseWindow {
public:
    bool EnableShowTouchMask() const override { return true; }
};
class TestTopWindow : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Top; }
};
// Loaded from the window bundle only.
class BundledWindow : public UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
};

// Show 0.5 s, hide 0.3 s, freeze 0.2 s, unfreeze 0.2 s; "show" scales the node up from 0.5.
const char* kController = R"({
  "parameters": [{"name": "show", "type": "Trigger"}, {"name": "hide", "type": "Trigger"},
                 {"name": "freeze", "type": "Trigger"}, {"name": "unfreeze", "type": "Trigger"}],
  "layers": [{"defaultState": "Idle", "states": [
      {"name": "Idle"},
      {"name": "Show", "clip": {"length": 0.5, "curves": [{"property": "scale", "keys": [[0, [0.5, 0.5, 1]], [0.5, [1, 1, 1]]]}]}},
      {"name": "Hide", "clip": {"length": 0.3}},
      {"name": "Freeze", "clip": {"length": 0.2}},
      {"name": "Unfreeze", "clip": {"length": 0.2}}],
    "transitions": [
      {"from": "Any", "to": "Show", "conditions": [{"parameter": "show"}]},
      {"from": "Any", "to": "Hide", "conditions": [{"parameter": "hide"}]},
      {"from": "Any", "to": "Freeze", "conditions": [{"parameter": "freeze"}]},
      {"from": "Any", "to": "Unfreeze", "conditions": [{"parameter": "unfreeze"}]}]}]})";

// The runtime is the first member, so it is constructed before the others and destroyed after
// them. One animator controller serves all the animated windows of a test.
struct UIManagerTest : ::testing::Test {
    Runtime rt;
    LogCapture log;
    Node* root = nullptr;
    Node* popupLayer = nullptr;
    Node* popupMask = nullptr;
    Node* touchMask = nullptr;
    UIManager* ui = nullptr;
    UIMaskManager* masks = nullptr;
    std::shared_ptr<AnimatorController> controller;

    // The cast is unchecked, so this may be called only on nodes created with a RectTransform.
    static RectTransform& R(Node* n) { return static_cast<RectTransform&>(n->GetTransform()); }
    Node* Layer(const char* name, Node* parent) {
        Node* n = Node::CreateWith<RectTransform>(name, parent);
        R(n).Stretch();
        return n;
    }

    // Builds the tree first and then hands its nodes to the singletons, which the tests use
    // through the same fields. The touch mask is created after the three layers and so comes last
    // among the canvas's children.
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        Screen::SetSize(540, 960);
        root = Node::Create("UIFramework");
        Node* canvas = Node::CreateWith<RectTransform>("UICanvas", root);
        canvas->AddComponent<Canvas>();
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        Node* normal = Layer("UINormal", canvas);
        popupLayer = Layer("UIPopup", canvas);
        Node* top = Layer("UITop", canvas);
        // The popup mask is a child of the popup layer, a sibling of the popups themselves. That
        // lets the manager slide it between two popups by sibling index.
        popupMask = Layer("UIPopupMask", popupLayer);
        popupMask->AddComponent<Image>();
        popupMask->SetActive(false);
        touchMask = Layer("UITouchMask", canvas);
        touchMask->AddComponent<Image>();
        touchMask->SetActive(false);
        // New windows wait under this node, outside the canvas, until InitWindow moves them to the
        // layer of their type.
        Node* windows = Node::CreateWith<RectTransform>("Windows", root);

        masks = UIMaskManager::Instance();
        masks->touchMask = touchMask;
        masks->imgPopupMask = popupMask->GetComponent<Image>();
        masks->popupMaskTr = popupMask;
        ui = UIManager::Instance();
        ui->uiRoot = root;
        ui->windows = windows;
        ui->uiNormalTr = &R(normal);
        ui->uiPopupTr = &R(popupLayer);
        ui->uiTopTr = &R(top);
        ui->canvasScaler = scaler;
        std::string error;
        controller = AnimatorController::FromJson(Json::parse(kController), &error);
        ASSERT_TRUE(controller) << error;
    }
    // The bundle hangs on a singleton, so without the reset a later test could load a window from
    // it.
    void TearDown() override { AssetBundleManager::Instance()->windowBundle.reset(); }

    // Creates a window the way a scene would hold it and registers it. The node's name is free,
    // because registration replaces it with the class name; for the same reason a second window of
    // the same class counts as a duplicate. The controller is in place before the window is added
    // and registered.
    template <class W> W* Add(const std::string& name, bool animated) {
        Node* n = Node::CreateWith<RectTransform>(name, ui->windows.Get());
        if (animated)
            n->AddComponent<Animator>()->controller = controller;
        W* w = n->AddComponent<W>();
        ui->InitWindow(w);
        return w;
    }
};

} // namespace

// Makes the class creatable by its name, which the prefab in the bundle and CreateWindow both
// depend on. The body is empty as there are no fields to load.
TRAYFALL_COMPONENT(BundledWindow) {}

TEST_F(UIManagerTest, RegistrationNamesTheNodeAfterTheClassAndPlacesItOnItsLayerInactive) {
    auto* w = Add<TestPopupWindow>("Whatever", false);
    EXPECT_EQ(w->WindowName(), "TestPopupWindow");
    EXPECT_EQ(w->GetNode().Parent(), popupLayer);
    EXPECT_FALSE(w->GetNode().ActiveSelf());
    // This list holds registered popups, shown or not; showedPopupWindows is the one for open
    // popups.
    EXPECT_EQ(ui->popupWindows, std::vector<UIIBaseWindow*>{w});
    EXPECT_EQ(ui->GetWindow("TestPopupWindow"), w);
}

// The states are read straight after each call with no frame run in between, so a completion put
// off to the next frame would fail here.
TEST_F(UIManagerTest, AWindowWithoutControllerOrTriggerCompletesInsideTheCall) {
    auto* plain = Add<TestNormalWindow>("A", false);
    ui->ShowWindow("TestNormalWindow");
    EXPECT_EQ(plain->DisplayState(), DisplayState::Show);
    EXPECT_TRUE(plain->GetNode().ActiveSelf());
    EXPECT_EQ(plain->refreshes, 1);
    ui->HideWindow("TestNormalWindow");
    EXPECT_EQ(plain->DisplayState(), DisplayState::Hide);
    EXPECT_FALSE(plain->GetNode().ActiveSelf());

    // A controller that lacks the trigger behaves the same.
    auto* other = Add<TestPopupWindow>("B", true);
    // The controller knows show, hide, freeze and unfreeze, so this trigger has no animation to
    // wait for.
    ui->ShowWindow("TestPopupWindow", "bounceIn");
    EXPECT_EQ(other->DisplayState(), DisplayState::Show);
}

TEST_F(UIManagerTest, AnAnimatedShowCompletesAfterItsStateLengthInRealTime) {
    auto* w = Add<TestNormalWindow>("A", true);
    // With game time stopped, an animation or a wait tied to scaled time would never end.
    Time::SetTimeScale(0); // window animations run on real time
    ui->ShowWindow("TestNormalWindow");
    EXPECT_EQ(w->DisplayState(), DisplayState::Showing);
    // At 0.3 s of the 0.5 s clip the scale is still on its way from 0.5 to 1. The next run brings
    // the time to 0.65 s, past the end with some frames to spare.
    rt.RunFor(0.3);
    EXPECT_EQ(w->DisplayState(), DisplayState::Showing);
    EXPECT_LT(w->GetTransform().LocalScale().x, 1.0f);
    rt.RunFor(0.35);
    EXPECT_EQ(w->DisplayState(), DisplayState::Show);
    EXPECT_FLOAT_EQ(w->GetTransform().LocalScale().x, 1.0f);
    // The time scale is global and would otherwise stay at 0 for the tests that follow.
    Time::SetTimeScale(1);
}

// The parameter tells whether a show was accepted: each refused call brings a new number, and the
// window must keep the 1 of the first.
TEST_F(UIManagerTest, ASingleWindowIgnoresAnotherShowWhileShowingShownOrFrozenAndKeepsItsParameter) {
    auto* w = Add<TestPopupWindow>("A", true);
    ui->ShowWindow("TestPopupWindow", WindowParameter(1));
    ui->ShowWindow("TestPopupWindow", WindowParameter(2)); // showing
    EXPECT_EQ(w->windowShowParameter->IntValue(), 1);
    rt.RunFor(0.7);
    ASSERT_EQ(w->DisplayState(), DisplayState::Show);
    ui->ShowWindow("TestPopupWindow", WindowParameter(3)); // shown
    EXPECT_EQ(w->windowShowParameter->IntValue(), 1);
    w->Freeze();
    rt.RunFor(0.4);
    // The freeze clip lasts 0.2 s. The display state afterwards equals that of a closed window, so
    // being listed is what tells a frozen window apart and what makes the fourth show a refused
    // one.
    ASSERT_EQ(w->DisplayState(), DisplayState::Hide); // frozen ends hidden but listed
    ASSERT_TRUE(ui->IsShowWindow("TestPopupWindow"));
    ui->ShowWindow("TestPopupWindow", WindowParameter(4));
    EXPECT_EQ(w->windowShowParameter->IntValue(), 1);
}

// A show during the hide animation cancels the hide. The touch mask count goes from 0 to -1 when
// the first show completes, to 0 when the hide begins and back to -1 when the hide is cancelled.
TEST_F(UIManagerTest, AHidingWindowShowsAgainWithTheNewParameter) {
    auto* w = Add<TestPopupWindow>("A", true);
    ui->ShowWindow("TestPopupWindow", WindowParameter(std::string("first")));
    rt.RunFor(0.7);
    ui->HideWindow("TestPopupWindow");
    ASSERT_EQ(w->DisplayState(), DisplayState::Hiding);
    EXPECT_EQ(masks->touchMaskCount, 0) << "the hide raised the touch mask";
    EXPECT_TRUE(touchMask->ActiveSelf());
    ui->ShowWindow("TestPopupWindow", WindowParameter(std::string("second")));
    EXPECT_EQ(w->DisplayState(), DisplayState::Showing);
    EXPECT_EQ(w->windowShowParameter->StringValue(), "second");
    EXPECT_EQ(masks->touchMaskCount, -1) << "the cancelled hide gave its count back";
    // One second is longer than the 0.3 s hide and the 0.5 s show together, so a leftover hide
    // completion would have switched the node off by now.
    rt.RunFor(1.0);
    EXPECT_EQ(w->DisplayState(), DisplayState::Show) << "the cancelled hide never completes";
    EXPECT_TRUE(w->GetNode().ActiveSelf());
}

TEST_F(UIManagerTest, HideWindowNeverRunsTheHideActionHideWithActionDoesAndBothClearIt) {
    auto* w = Add<TestPopupWindow>("A", false);
    int runs = 0;
    // Starts out non-null, so that finding null later proves the action was really handed a null
    // parameter.
    std::shared_ptr<WindowParameter> received = std::make_shared<WindowParameter>(1);
    WindowHideAction action = [&](std::shared_ptr<WindowParameter> p) {
        ++runs;
        received = p;
    };
    ui->ShowWindow("TestPopupWindow", action);
    ui->HideWindow("TestPopupWindow");
    EXPECT_EQ(runs, 0);
    // HideWindow drops the action without running it, so it can't fire at some later close.
    EXPECT_FALSE(w->windowHideAction);

    ui->ShowWindow("TestPopupWindow", action);
    w->HideWithAction();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(received, nullptr) << "hide actions receive no parameter";
    EXPECT_FALSE(w->windowHideAction);
    w->HideWithAction(); // cleared: nothing more runs
    EXPECT_EQ(runs, 1);
}

// A window that was never shown stays at Null, not Hide, and the touch mask is not raised for a
// hide that doesn't happen.
TEST_F(UIManagerTest, HideWindowOfASingleWindowThatIsNotShownDoesNothing) {
    auto* w = Add<TestPopupWindow>("A", false);
    ui->HideWindow("TestPopupWindow");
    EXPECT_EQ(w->DisplayState(), DisplayState::Null);
    EXPECT_EQ(masks->touchMaskCount, 0);
}

// The mask must have the index just before the topmost popup's: with the popup at 2, the mask is
// at 1. From there it covers the lower popups and leaves the top one free. Its colour follows
// whichever popup is on top.
TEST_F(UIManagerTest, ThePopupMaskStaysUnderTheTopmostPopupWithItsLook) {
    auto* a = Add<TestPopupWindow>("A", false);
    auto* b = Add<TestTranslucentPopup>("B", false);
    ui->ShowWindow("TestPopupWindow");
    ui->ShowWindow("TestTranslucentPopup");
    EXPECT_EQ(ui->showedPopupWindows, (std::vector<UIIBaseWindow*>{a, b}));
    EXPECT_EQ(popupMask->SiblingIndex() + 1, b->GetNode().SiblingIndex());
    EXPECT_EQ(popupMask->GetComponent<Image>()->color, UIConstant::ColorTranslucence);

    ui->HideWindow("TestTranslucentPopup");
    EXPECT_TRUE(popupMask->ActiveSelf());
    EXPECT_EQ(popupMask->SiblingIndex() + 1, a->GetNode().SiblingIndex()) << "the mask moved below the lower popup";
    EXPECT_EQ(popupMask->GetComponent<Image>()->color, UIConstant::ColorImpenetrable);

    ui->HideWindow("TestPopupWindow");
    EXPECT_FALSE(popupMask->ActiveSelf());
    EXPECT_EQ(ui->ShowedPopupCount(), 0);
}

// A window registered while a popup is open (loaded from the bundle on first use) must not end up
// above it: the mask would then be put between them, over the open popup's buttons.
TEST_F(UIManagerTest, AWindowRegisteredLateTakesTheFirstPlaceSoTheMaskStaysUnderTheOpenPopup) {
    auto* a = Add<TestPopupWindow>("A", false);
    auto* b = Add<TestTranslucentPopup>("B", false);
    ui->ShowWindow("TestPopupWindow");
    auto* late = Add<TestMultiWindow>("Late", false);
    // Index 0 puts the newcomer beneath the mask and the open popup.
    EXPECT_EQ(late->GetNode().SiblingIndex(), 0);
    ui->ShowWindow("TestTranslucentPopup");
    // Closing B makes the manager look for the next popup down and place the mask again, which is
    // the moment a late window above A would do harm.
    ui->HideWindow("TestTranslucentPopup");
    EXPECT_EQ(b->DisplayState(), DisplayState::Hide);
    EXPECT_TRUE(popupMask->ActiveSelf());
    EXPECT_EQ(popupMask->SiblingIndex() + 1, a->GetNode().SiblingIndex()) << "the mask lies directly under A";
    EXPECT_EQ(static_cast<size_t>(a->GetNode().SiblingIndex()), popupLayer->ChildCount() - 1) << "A is on top";
}

// The window keeps one parameter and one action, not one for each open: the second show overwrites
// both, and the first action is lost. Only the number of opens adds up.
TEST_F(UIManagerTest, AMultiWindowNeedsTwoHidesAndTheSecondShowReplacesParameterAndAction) {
    auto* w = Add<TestMultiWindow>("A", false);
    int firstRuns = 0, secondRuns = 0;
    ui->ShowWindow("TestMultiWindow", WindowParameter(1), [&](std::shared_ptr<WindowParameter>) { ++firstRuns; });
    ui->ShowWindow("TestMultiWindow", WindowParameter(2), [&](std::shared_ptr<WindowParameter>) { ++secondRuns; });
    EXPECT_EQ(w->ExistCount(), 2);
    EXPECT_EQ(w->windowShowParameter->IntValue(), 2);
    w->HideWithAction();
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(w->DisplayState(), DisplayState::Show) << "one open count is left";
    ui->HideWindow("TestMultiWindow");
    EXPECT_EQ(w->DisplayState(), DisplayState::Hide);
    EXPECT_EQ(w->ExistCount(), 0);
}

// Two answers differ during the hide animation: IsShowWindow turns false as soon as the hide
// begins, while the popup count waits for its completion. Code that asks whether a popup is still
// on screen needs the count.
TEST_F(UIManagerTest, ShowedPopupCountCountsAPopupFromItsShowUntilItsHideHasCompleted) {
    Add<TestPopupWindow>("A", true);
    EXPECT_EQ(ui->ShowedPopupCount(), 0);
    ui->ShowWindow("TestPopupWindow");
    EXPECT_EQ(ui->ShowedPopupCount(), 1) << "counted from the start of its show";
    rt.RunFor(0.7);
    ui->HideWindow("TestPopupWindow");
    EXPECT_EQ(ui->ShowedPopupCount(), 1) << "still counted while it hides";
    EXPECT_FALSE(ui->IsShowWindow("TestPopupWindow"));
    rt.RunFor(0.5);
    EXPECT_EQ(ui->ShowedPopupCount(), 0);
}

// The count is signed and may rest below zero. The touch window takes it from 0 to 1 and back to
// 0; the popup's completed show makes it -1, its hide 0 and the completed hide -1. The number
// alone does not tell whether the mask is active: at 0 it is off after the first window's show and
// on during the popup's hide.
TEST_F(UIManagerTest, TheTouchMaskCountRisesWithHidesAndFallsWithEveryCompletion) {
    auto* w = Add<TestPopupWindow>("A", true);
    Add<TestTouchWindow>("B", false);
    ui->ShowWindow("TestTouchWindow"); // raises on show, lowers on completion
    EXPECT_EQ(masks->touchMaskCount, 0);
    EXPECT_FALSE(touchMask->ActiveSelf());

    ui->ShowWindow("TestPopupWindow");
    rt.RunFor(0.7);
    EXPECT_EQ(masks->touchMaskCount, -1) << "a completed show lowers the count whether or not it raised it";
    EXPECT_FALSE(touchMask->ActiveSelf());
    ui->HideWindow("TestPopupWindow");
    EXPECT_EQ(masks->touchMaskCount, 0);
    EXPECT_TRUE(touchMask->ActiveSelf()) << "touches are blocked while a window animates out";
    rt.RunFor(0.5);
    EXPECT_EQ(w->DisplayState(), DisplayState::Hide);
    EXPECT_EQ(masks->touchMaskCount, -1);
    EXPECT_FALSE(touchMask->ActiveSelf());
}

// Without animators the freeze and the unfreeze both finish inside the calls, so no frames are
// run.
TEST_F(UIManagerTest, AFreezingPopupFreezesTheOthersAndUnfreezesThemWhenItHides) {
    auto* below = Add<TestPopupWindow>("A", false);
    auto* normal = Add<TestNormalWindow>("N", false);
    auto* freezer = Add<TestFreezingPopup>("F", false);
    ui->ShowWindow("TestNormalWindow");
    ui->ShowWindow("TestPopupWindow");
    ui->ShowWindow("TestFreezingPopup");
    EXPECT_EQ(below->DisplayState(), DisplayState::Hide);
    EXPECT_FALSE(below->GetNode().ActiveSelf());
    EXPECT_TRUE(ui->IsShowWindow("TestPopupWindow")) << "a frozen window stays listed";
    EXPECT_EQ(normal->DisplayState(), DisplayState::Show) << "FreezePopup leaves normal windows alone";
    // The freezing window is the key and the windows it froze are the value, so its hide knows
    // which ones to bring back. The subscript would add an empty entry for a missing key, which is
    // why the later check uses count.
    EXPECT_EQ(ui->frozenWindowDic[freezer], std::vector<UIIBaseWindow*>{below});

    ui->HideWindow("TestFreezingPopup");
    EXPECT_EQ(below->DisplayState(), DisplayState::Show);
    EXPECT_TRUE(below->GetNode().ActiveSelf());
    EXPECT_FALSE(ui->frozenWindowDic.count(freezer));
    // With the freezing popup gone, the mask is back under the popup that came out of the freeze.
    EXPECT_EQ(popupMask->SiblingIndex() + 1, below->GetNode().SiblingIndex());
}

TEST_F(UIManagerTest, HideWindowOfANeverShownNameLoadsAndRegistersItFromTheWindowBundle) {
    AssetBundle::Builder builder("windows");
    // The component's type is the name the class was registered under, and the prefab has the same
    // name as the window that is asked for.
    Json prefab = {{"name", "BundledWindow"},
                   {"transform", {{"type", "RectTransform"}}},
                   {"components", Json::array({{{"type", "BundledWindow"}}})}};
    builder.Add(BundleEntryKind::Prefab, "BundledWindow", prefab.dump());
    std::string error;
    AssetBundleManager::Instance()->windowBundle = AssetBundle::LoadFromMemory(builder.Build(), &error);
    ASSERT_TRUE(AssetBundleManager::Instance()->windowBundle) << error;

    // Hiding an unknown name first loads and registers the window and then finds nothing to hide,
    // so it stays inactive on its layer with its state at Null.
    ui->HideWindow("BundledWindow");
    ASSERT_TRUE(ui->allWindows.count("BundledWindow"));
    UIBaseWindow* w = ui->GetWindow("BundledWindow");
    EXPECT_FALSE(w->GetNode().ActiveSelf());
    EXPECT_EQ(w->GetNode().Parent(), popupLayer);
    EXPECT_EQ(w->DisplayState(), DisplayState::Null);
    EXPECT_EQ(ui->GetWindow<BundledWindow>("BundledWindow"), w);
}

TEST_F(UIManagerTest, NamesTheRegistryDoesNotHoldAreLoggedAndShowNothing) {
    Add<TestPopupWindow>("A", false);
    // The node is renamed after registration, to the name of another window. The registry key does
    // not follow the node's name.
    Add<TestTranslucentPopup>("B", false)->GetNode().SetName("TestPopupWindow");
    // The second window registers under its own class name; a window is found by its class name.
    EXPECT_TRUE(ui->allWindows.count("TestTranslucentPopup"));
    // Clearing first makes sure that the error found below comes from this show.
    log.Clear();
    ui->ShowWindow("NoSuchWindow");
    EXPECT_TRUE(log.HasError("allWindows doesn't contains NoSuchWindow"));
}

// The second window of a class is refused: the registry entry still points to the first one, and
// the clash is reported in the log.
TEST_F(UIManagerTest, ADuplicateNameIsLoggedAndTheRegistryKeepsTheFirst) {
    auto* first = Add<TestPopupWindow>("A", false);
    Node* n = Node::CreateWith<RectTransform>("B", ui->windows.Get());
    auto* second = n->AddComponent<TestPopupWindow>();
    ui->InitWindow(second);
    EXPECT_TRUE(log.HasError("allWindows already has TestPopupWindow,contains script name is :TestPopupWindow, new "
                             "script name is :TestPopupWindow"));
    EXPECT_EQ(ui->allWindows["TestPopupWindow"], first);
}

TEST_F(UIManagerTest, AnAnimationWithoutLengthIsLoggedAndStillCompletes) {
    std::string error;
    // The Show state has no clip and so no length to wait for. The window must still reach Show,
    // since one stuck in Showing would ignore further shows.
    auto zero = AnimatorController::FromJson(Json::parse(R"({"parameters": [{"name": "show", "type": "Trigger"}],
        "layers": [{"states": [{"name": "Idle"}, {"name": "Show"}],
                    "transitions": [{"to": "Show", "conditions": [{"parameter": "show"}]}]}]})"),
                                             &error);
    ASSERT_TRUE(zero) << error;
    Node* n = Node::CreateWith<RectTransform>("W", ui->windows.Get());
    n->AddComponent<Animator>()->controller = zero;
    auto* w = n->AddComponent<TestNormalWindow>();
    ui->InitWindow(w);
    ui->ShowWindow("TestNormalWindow");
    rt.RunFrames(3);
    EXPECT_TRUE(log.HasError("TestNormalWindowanimationTime Error"));
    EXPECT_EQ(w->DisplayState(), DisplayState::Show);
}

// The normal window is told of its own opening too, and then of the popup's, in the order of the
// calls.
TEST_F(UIManagerTest, OpeningAWindowTellsEveryShownWindowInOrder) {
    auto* normal = Add<TestNormalWindow>("N", false);
    Add<TestPopupWindow>("P", false);
    ui->ShowWindow("TestNormalWindow");
    ui->ShowWindow("TestPopupWindow");
    EXPECT_EQ(normal->shownNotices, (std::vector<std::string>{"TestNormalWindow", "TestPopupWindow"}));
}

TEST_F(UIManagerTest, HideAllPopupsHideAllAndBack) {
    auto* normal = Add<TestNormalWindow>("N", false);
    auto* a = Add<TestPopupWindow>("A", false);
    auto* b = Add<TestTranslucentPopup>("B", false);
    ui->ShowWindow("TestNormalWindow");
    ui->ShowWindow("TestPopupWindow");
    ui->ShowWindow("TestTranslucentPopup");
    // Back takes the popup opened last and leaves the one below it. With the back key disabled the
    // same call changes nothing.
    ui->Back();
    EXPECT_EQ(b->DisplayState(), DisplayState::Hide) << "back closes the newest back-closable popup";
    EXPECT_EQ(a->DisplayState(), DisplayState::Show);
    ui->SetEnableBackKey(false);
    ui->Back();
    EXPECT_EQ(a->DisplayState(), DisplayState::Show);
    // This closes popups only; HideAll below takes the normal windows as well and leaves the list
    // of shown windows empty.
    ui->HideAllPopupWindows();
    EXPECT_EQ(a->DisplayState(), DisplayState::Hide);
    EXPECT_EQ(normal->DisplayState(), DisplayState::Show);
    ui->HideAll();
    EXPECT_EQ(normal->DisplayState(), DisplayState::Hide);
    EXPECT_TRUE(ui->showWindows.empty());
}

// A screen taller than 9:16 keeps the width of 1080 and gets more height. A wider one keeps 1080
// by 1920, matches the height and uses a strip in the middle: at 1536 x 2048 the strip is 2048 *
// 1080 / 1920 = 1152 pixels, 0.75 of the width.
TEST_F(UIManagerTest, TheLogicalResolutionMatchesWidthOnTallScreensAndWideOnesKeepAPortraitStage) {
    struct Case {
        float w, h;
        Vector2Int resolution;
        float match;
        float stageWidth; // of the screen, in the middle
    };
    for (const Case& c :
         {Case{1080, 2400, {1080, 2400}, 0, 1}, Case{1080, 1920, {1080, 1920}, 0, 1},
          Case{720, 1280, {1080, 1920}, 0, 1}, Case{1536, 2048, {1080, 1920}, 1, 0.75f},
          Case{2048, 1536, {1080, 1920}, 1, 0.421875f}, Case{1920, 1080, {1080, 1920}, 1, 0.31640625f}}) {
        ui->ComputeResolution({c.w, c.h});
        EXPECT_EQ(ui->Resolution, c.resolution) << c.w << "x" << c.h;
        EXPECT_EQ(ui->canvasScaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(ui->Stage.width, c.stageWidth) << c.w << "x" << c.h;
        // The rest of the width is split evenly: a stage of 0.75 starts at 0.125.
        EXPECT_FLOAT_EQ(ui->Stage.x, (1 - c.stageWidth) / 2) << c.w << "x" << c.h;
        // Screen pixels per logical unit, counted over the stage and not the full screen. At 1536
        // x 2048 that is 1152 / 1080 across and 2048 / 1920 down, both about 1.067, so nothing is
        // stretched.
        EXPECT_FLOAT_EQ(ui->PixelRate.x, c.w * c.stageWidth / static_cast<float>(c.resolution.x));
        EXPECT_FLOAT_EQ(ui->PixelRate.y, c.h / static_cast<float>(c.resolution.y));
    }
}

TEST_F(UIManagerTest, AdjustOffsetMaxLowersTheLayersAndExtendsTheNotchStrip) {
    Node* notch = Node::CreateWith<RectTransform>("Notch", root->Find("UICanvas"));
    // Anchored to the top edge with no height of its own, the strip can get its height only from
    // the offset set below.
    R(notch).SetAnchors({0, 1}, {1, 1});
    R(notch).SetOffsetMin({0, 0});
    R(notch).SetOffsetMax({0, 0});
    ui->uiNotchTr = &R(notch);
    // A negative value moves the layers' top edges down by 80 while their bottom edges stay at 0.
    // The strip's lower edge moves by the same 80 and so fills the space that is freed.
    ui->AdjustOffsetMax(-80);
    for (auto* layer : {ui->uiNormalTr.Get(), ui->uiPopupTr.Get(), ui->uiTopTr.Get()}) {
        EXPECT_FLOAT_EQ(layer->OffsetMax().y, -80);
        EXPECT_FLOAT_EQ(layer->OffsetMin().y, 0);
    }
    EXPECT_FLOAT_EQ(R(notch).OffsetMin().y, -80);
    EXPECT_FLOAT_EQ(R(notch).Size().y, 80);
}

TEST_F(UIManagerTest, CreateWindowBuildsTheStandardSkeleton) {
    Node* n = ui->CreateWindow("BundledWindow");
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n->GetComponent<BundledWindow>(), nullptr);
    EXPECT_NE(n->Find("Content/Sketch")->GetComponent<Image>(), nullptr);
    EXPECT_NE(n->Find("Content/Bg")->GetComponent<Image>(), nullptr);
    EXPECT_NE(n->Find("Content/Buttons"), nullptr);
    EXPECT_EQ(R(n).AnchorMax(), (Vector2{1, 1}));

    ui->CheckCreateTempNode("NewOne");
    // The second call with the same name must find the waiting node and not add another, as the
    // child count of 1 shows.
    ui->CheckCreateTempNode("NewOne");
    ASSERT_NE(root->Find("UINew/NewOne"), nullptr);
    EXPECT_EQ(root->Find("UINew")->ChildCount(), 1u);
    // The waiting node is moved under Windows and the temporary parent is removed. As no class is
    // called NewOne, the error is logged, but the node is kept.
    ui->CheckCreateNode();
    EXPECT_EQ(root->Find("UINew"), nullptr);
    EXPECT_NE(ui->windows->Find("NewOne"), nullptr);
    EXPECT_TRUE(log.HasError("UIManager::CreateWindow(): no window class named \"NewOne\""));
}

namespace {
// Opens a window at the end of a frame, as the boot sequence does.
struct EndOfFrameOpener : engine::Component {
    // The routine resumes at the end of the frame, so ShowWindow runs after that frame's updates
    // and not among them.
    engine::Routine Open() {
        co_await engine::EndOfFrame();
        UIManager::Instance()->ShowWindow("TestPopupWindow");
    }
};
} // namespace

// A window opened this late must not take its animation for one without length. That would log the
// error checked at the end and show the window at once, instead of after its 0.5 s.
TEST_F(UIManagerTest, AWindowOpenedAtTheEndOfAFrameStillWaitsForItsAnimation) {
    auto* w = Add<TestPopupWindow>("A", true);
    auto* opener = root->AddComponent<EndOfFrameOpener>();
    opener->StartRoutine(opener->Open());
    rt.RunFrames(2);
    EXPECT_EQ(w->DisplayState(), DisplayState::Showing);
    rt.RunFor(0.6);
    EXPECT_EQ(w->DisplayState(), DisplayState::Show);
    EXPECT_FALSE(log.HasError("animationTime Error"));
}

// The content is read by exact type, with no conversion between numbers: an int can't be read as a
// float, nor an int64_t or an enum value as an int, even where the value would fit. A wrong read
// throws std::bad_any_cast.
TEST(WindowParameterTest, ReadsMustMatchTheStoredTypeExactly) {
    EXPECT_EQ(WindowParameter(7).IntValue(), 7);
    EXPECT_EQ(WindowParameter(7).name, "defaultWindowParameter");
    EXPECT_FLOAT_EQ(WindowParameter(2.5f).FloatValue(), 2.5f);
    // 1 << 40 needs more than 32 bits, so a value cut down to int on the way would not compare
    // equal.
    EXPECT_EQ(WindowParameter(int64_t{1} << 40).LongValue(), int64_t{1} << 40);
    EXPECT_EQ(WindowParameter(uint8_t{9}).ByteValue(), 9);
    EXPECT_TRUE(WindowParameter(true).BoolValue());
    EXPECT_EQ(WindowParameter("text").StringValue(), "text");
    WindowParameter named("stars", 3);
    EXPECT_EQ(named.name, "stars");
    enum class Kind { A, B };
    EXPECT_EQ(WindowParameter(Kind::B).GetContent<Kind>(), Kind::B);

    EXPECT_THROW(WindowParameter(7).FloatValue(), std::bad_any_cast);
    EXPECT_THROW(WindowParameter(7.0f).IntValue(), std::bad_any_cast);
    EXPECT_THROW(WindowParameter(Kind::A).IntValue(), std::bad_any_cast);
    EXPECT_THROW(WindowParameter(int64_t{7}).IntValue(), std::bad_any_cast);
    WindowParameter empty;
    // A parameter without content gives a null pointer for a pointer type and does not throw.
    EXPECT_EQ(empty.GetContent<std::shared_ptr<int>>(), nullptr);
}
