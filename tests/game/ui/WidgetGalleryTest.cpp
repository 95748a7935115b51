// The gallery as `trayfall --gallery` shows it: the shipped scene, bundles and texts, headless.
#include "game/ui/WidgetGallery.h"

#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/SoundController.h"
#include "game/localization/LanguageData.h"
#include "game/platform/PlatformController.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"
#include "tests/game/platform/PlatformFixture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class WidgetGalleryTest : public ::testing::Test {
protected:
    // Order matters here: leftovers of other tests are cleared first, the scene is built next, and
    // the scripted host and progress hook must be in place before the first call to Instance
    // starts the gallery. A failed ASSERT skips the test body, so tests may use window without a
    // null check.
    void SetUp() override {
        ResetPlatformState();
        LanguageData::Reset();
        PlayerPrefs::UseInMemory();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        Screen::SetSize(540, 960);
        auto scene = Resources::Load<PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        // The device language the gallery will ask for; "ja_JP" is what leads to "texts in ja" in
        // the progress list and to the Japanese sample labels.
        host->SetResult("getLanguageAndCountry", std::string("ja_JP"));
        WidgetGallery::onProgress = [this](const std::string& what) { progress.push_back(what); };
        WidgetGallery::Instance();
        // Opening takes several frames, so the runtime is stepped until the gallery reports itself
        // open, for at most 5 seconds.
        ASSERT_TRUE(rt.RunUntil([] { return WidgetGallery::Instance()->Opened(); }, 5));
        window = UIFrameWork::UIManager::Instance()->GetWindow<WidgetGalleryWindow>("WidgetGalleryWindow");
        ASSERT_NE(window, nullptr);
        rt.RunFrames(1);
    }
    // The hooks are static and outlive the fixture. onProgress captures this, so it must be
    // cleared before the object goes away.
    void TearDown() override {
        WidgetGallery::onProgress = nullptr;
        ButtonExtension::onClickSoundAction = nullptr;
        ButtonExtension::onClickVibratorAction = nullptr;
        ResetPlatformState();
        LanguageData::Reset();
    }
    Node* Find(const std::string& path) const { return window->GetNode().Find(path); }
    // The path starts below the window's node and must lead to a node that carries a Text, since
    // both results are dereferenced directly.
    std::string TextAt(const std::string& path) const { return Find(path)->GetComponent<Text>()->text; }

    Runtime rt;
    LogCapture log;
    std::shared_ptr<engine::host::ScriptedHost> host;
    std::vector<std::string> progress;
    WidgetGalleryWindow* window = nullptr;
};

TEST_F(WidgetGalleryTest, OpensFromTheWindowBundleWithEveryLanguageAndTheDevicesOwnOnItsButtons) {
    // Compares the whole list, so a missing, extra or reordered step fails too.
    EXPECT_EQ(progress, (std::vector<std::string>{"texts in ja; buttons click with sound and vibration", "bundles open",
                                                  "gallery shown"}));
    // These samples each keep their own language although the device is set to Japanese.
    EXPECT_EQ(TextAt("Content/Languages/English/Reward"), "Rewards received!");
    EXPECT_EQ(TextAt("Content/Languages/Korean/Level"), "레벨 12");
    EXPECT_EQ(TextAt("Content/Languages/Russian/Play/Label"), "Играть");
    EXPECT_EQ(TextAt("Content/Buttons/BtnPlay/Label"), "プレイ") << "the samples follow the device";
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(WidgetGalleryTest, ShowsTheWidgetsInTheirStates) {
    EXPECT_FLOAT_EQ(Find("Content/Buttons/BtnPressed")->GetTransform().LocalScale().x, 0.9f);
    EXPECT_FLOAT_EQ(Find("Content/Buttons/BtnClaim")->GetTransform().LocalScale().x, 1.1f);
    EXPECT_FALSE(Find("Content/Buttons/BtnDisabled")->GetComponent<Button>()->IsInteractable());
    // A switch shows its state in two places: the On or Off child of its track, and the slash over
    // its icon, which appears only when off. Music starts on and sound starts off.
    EXPECT_TRUE(Find("Content/Switches/SwitchMusic/Switch/On")->ActiveSelf());
    EXPECT_FALSE(Find("Content/Switches/SwitchMusic/Icon/Slash")->ActiveSelf());
    EXPECT_TRUE(Find("Content/Switches/SwitchSound/Switch/Off")->ActiveSelf());
    EXPECT_TRUE(Find("Content/Switches/SwitchSound/Icon/Slash")->ActiveSelf());
    // Has to be checked before the clock is moved on below, as typing ends with time.
    EXPECT_TRUE(window->typewriter->isTyping);
    EXPECT_GT(static_cast<RectTransform&>(Find("Content/Counters/PropFreeze/Badge")->GetTransform()).Size().x, 48)
        << "the badge grew around 99+";

    rt.RunFor(1.5);
    // The property is looked up by this exact string, so its spelling must match the material's.
    EXPECT_FLOAT_EQ(window->guideMask->MaskMaterial()->GetFloat("_Silder"), 48) << "the guide has closed on its target";
    Node* column = UITipsManager::Instance()->tipTemplate->GetNode().Parent();
    EXPECT_EQ(column->ChildCount(), 2u) << "the template and the tip on its way";
}

TEST_F(WidgetGalleryTest, ASwitchTappedOffHidesItsTrackAndShowsTheSlash) {
    auto* toggle = Find("Content/Switches/SwitchMusic/Switch")->GetComponent<Toggle>();
    // Sets the value on the toggle directly, without pointer input, so this covers what follows a
    // change of value.
    toggle->SetIsOn(false);
    EXPECT_TRUE(Find("Content/Switches/SwitchMusic/Switch/Off")->ActiveSelf());
    EXPECT_FALSE(Find("Content/Switches/SwitchMusic/Switch/On")->ActiveSelf());
    EXPECT_TRUE(Find("Content/Switches/SwitchMusic/Icon/Slash")->ActiveSelf());
}

TEST_F(WidgetGalleryTest, ATappedSampleClicksWithItsHooksAndAnswersWithATip) {
    Node* column = UITipsManager::Instance()->tipTemplate->GetNode().Parent();
    // Tips may already be in the column from the opening, and the template is itself a child, so
    // the test compares against a count taken now: 2 before would mean 3 after.
    size_t before = column->ChildCount();
    // Forgets the calls made while opening, so the single vibration counted below belongs to this
    // tap.
    host->ClearCalls();
    auto corners = static_cast<RectTransform&>(Find("Content/Buttons/BtnPlay")->GetTransform()).GetWorldCorners();
    // Corners 0 and 2 lie diagonally opposite, so their average is the middle: x of 100 and 300
    // gives 200. The result is used as a screen position without conversion.
    Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    rt.InjectPointerDown(centre);
    // A frame runs between press and release so that each is handled in a frame of its own.
    rt.RunFrames(1);
    rt.InjectPointerUp(centre);
    rt.RunFrames(1);
    EXPECT_EQ(column->ChildCount(), before + 1);
    EXPECT_EQ(host->CallsTo("startVibrator"), 1);
    EXPECT_NE(SoundController::Instance()->GetSound(SoundType::Click), nullptr);
}

} // namespace
