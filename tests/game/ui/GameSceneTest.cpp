// The shipped scene, as the build packs it: its UI hierarchy, its three windows and their looks.
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/screens/NetErrorWindow.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIMaskManager.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace UIFrameWork;

namespace {
// Instantiates the packed scene afresh for each test. A fatal failure in SetUp keeps the test body
// from running, so the tests can use ui without a check.
struct GameSceneTest : ::testing::Test {
    Runtime rt;
    LogCapture log;
    UIManager* ui = nullptr;
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        // Half the 1080 by 1920 canvas resolution in each direction, so the shape matches.
        Screen::SetSize(540, 960);
        auto scene = Resources::Load<PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene) << "the bundles step writes Resources/Scenes/Game.prefab";
        scene->Instantiate();
        ui = UIManager::Instance();
        rt.RunFrames(1);
    }
    // OnConfirm is static, and a test's callback refers to its local counter, which is gone once
    // the test ends.
    void TearDown() override { NetErrorWindow::OnConfirm = nullptr; }
    // Corners 0 and 2 lie diagonally opposite, so their mean is the middle: (100, 200) and (300,
    // 260) give (200, 230).
    static Vector2 Center(Node& n) {
        auto c = static_cast<RectTransform&>(n.GetTransform()).GetWorldCorners();
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
};
} // namespace

TEST_F(GameSceneTest, TheSceneRegistersItsThreeWindowsOnTheirLayers) {
    ASSERT_EQ(ui->allWindows.size(), 3u);
    auto* loading = ui->GetWindow<LoadingWindow>("LoadingWindow");
    auto* netLoading = ui->GetWindow<NetLoadingWindow>("NetLoadingWindow");
    auto* netError = ui->GetWindow<NetErrorWindow>("NetErrorWindow");
    ASSERT_TRUE(loading && netLoading && netError);
    // Comparing the parent's transform shows that the window hangs directly under its layer.
    EXPECT_EQ(&loading->GetNode().Parent()->GetTransform(), ui->uiNormalTr.Get());
    EXPECT_EQ(&netError->GetNode().Parent()->GetTransform(), ui->uiTopTr.Get());
    EXPECT_EQ(netError->LucencyType(), LucencyType::Translucence);
    EXPECT_EQ(netLoading->LucencyType(), LucencyType::Impenetrable);
    EXPECT_TRUE(loading->slider && loading->progress && netError->btnRetry) << "the scene wired their widgets";
    EXPECT_EQ(ui->Resolution, (Vector2Int{1080, 1920}));
    EXPECT_TRUE(ui->EventSystem());
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(GameSceneTest, TheLoadingScreenFillsItsBarAndOpensTheBundles) {
    ui->ShowWindow("LoadingWindow");
    auto* loading = ui->GetWindow<LoadingWindow>("LoadingWindow");
    // After 2.5 seconds the bar is about half full, within 0.48 to 0.52, and the bundles are
    // already open; three more seconds fill it.
    rt.RunFor(2.5);
    EXPECT_TRUE(loading->isLoadedAssetBundle);
    EXPECT_TRUE(AssetBundleManager::Instance()->windowBundle);
    EXPECT_NEAR(loading->slider->Value(), 0.5f, 0.02f);
    EXPECT_EQ(loading->progress->text, "49%");
    rt.RunFor(3);
    EXPECT_TRUE(loading->loaded);
    EXPECT_EQ(loading->progress->text, "100%");
    EXPECT_EQ(loading->DisplayState(), DisplayState::Show) << "it waits for the sign-in";
}

TEST_F(GameSceneTest, TheNetworkErrorWindowPopsInOverEverythingAndItsButtonRetries) {
    ui->ShowWindow("LoadingWindow");
    rt.RunFrames(1); // its sign-in waits for the server time under the network-loading window
    // Another window has to be up already, or the error window would have nothing to come up over.
    ASSERT_TRUE(ui->IsShowWindow("NetLoadingWindow"));
    int retries = 0;
    NetErrorWindow::OnConfirm = [&] { ++retries; };
    ui->ShowWindow("NetErrorWindow");
    auto* w = ui->GetWindow<NetErrorWindow>("NetErrorWindow");
    EXPECT_EQ(w->DisplayState(), DisplayState::Showing);
    // A moment in the middle of the opening animation, when the scale must lie strictly between
    // the two bounds. The half second after it is enough to finish.
    rt.RunFor(0.1);
    float midScale = w->GetNode().Find("Content")->GetTransform().LocalScale().x;
    EXPECT_GT(midScale, 0.62f);
    EXPECT_LT(midScale, 1.2f);
    rt.RunFor(0.5);
    ASSERT_EQ(w->DisplayState(), DisplayState::Show);

    // Aims at the label because it covers the button, where a text that caught the touch would
    // swallow the tap.
    Vector2 retry = Center(*w->btnRetry->GetNode().Find("Label"));
    EXPECT_EQ(EventSystem::RaycastTop(retry), &w->btnRetry->GetNode())
        << "the label lets the tap through to its button";
    // Press and release get a frame each, so the event system sees them one after the other.
    rt.InjectPointerDown(retry);
    rt.RunFrames(1);
    rt.InjectPointerUp(retry);
    rt.RunFrames(1);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(w->DisplayState(), DisplayState::Hiding);
    auto* masks = UIMaskManager::Instance();
    EXPECT_TRUE(masks->touchMask->ActiveSelf()) << "touches are blocked while it animates out";
    // The same point no longer reaches the button, so a second tap during the closing animation
    // cannot count as another retry.
    EXPECT_NE(EventSystem::RaycastTop(retry), &w->btnRetry->GetNode());
    rt.RunFor(0.5);
    EXPECT_EQ(w->DisplayState(), DisplayState::Hide);
    EXPECT_FALSE(masks->touchMask->ActiveSelf());
}

TEST_F(GameSceneTest, TheNotchStepLowersTheLayers) {
    // A negative offset lowers the upper edge of the top layer by 60, and the notch strip becomes
    // exactly as high as the room this frees.
    ui->AdjustOffsetMax(-60);
    EXPECT_FLOAT_EQ(ui->uiTopTr->OffsetMax().y, -60);
    EXPECT_FLOAT_EQ(ui->uiNotchTr->Size().y, 60);
}
