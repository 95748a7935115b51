// Tips from a template like the scene's: a column that stacks them, a bubble that fits its text.
#include "game/ui/Tips.h"
#include "game/ui/UITipsManager.h"

#include "engine/io/PrefabAsset.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "tests/game/localization/LocalizationFixture.h"

#include <vector>

using namespace engine;

namespace {

// Builds a canvas with a column and, inside it, a hidden template tip, then hands the template to
// the UITipsManager singleton. Tests call Show on the manager and look at the tips that appear in
// the column next to the template.
class TipsTest : public LocalizationTest {
protected:
    TipsTest() {
        Screen::SetSize(540, 960);
        Node* canvas = Node::CreateWith<RectTransform>("UITips");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        column = Node::CreateWith<RectTransform>("Column", canvas);
        R(column).SetSizeDelta({900, 0});
        // With the pivot on the top edge, the column grows downwards as its fitter makes it
        // taller.
        R(column).SetPivot({0.5f, 1});
        column->AddComponent<VerticalLayoutGroup>()->spacing = 18;
        column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;

        Node* tip = Node::CreateWith<RectTransform>("Tip", column);
        tip->SetActive(false); // a template, as the scene places it
        R(tip).SetSizeDelta({860, 120});
        tip->AddComponent<CanvasGroup>();
        tip->AddComponent<Image>();
        auto* group = tip->AddComponent<VerticalLayoutGroup>();
        group->padding = {56, 56, 30, 34};
        // The group sets the label's height from its text, and the fitter below then makes the
        // bubble as tall as that text plus the padding of 30 and 34.
        group->childControlWidth = group->childControlHeight = group->childForceExpandWidth = true;
        tip->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        Node* label = Node::CreateWith<RectTransform>("Text", tip);
        R(label).SetSizeDelta({748, 56});
        text = label->AddComponent<Text>();
        text->fontSize = 44;
        auto* localized = label->AddComponent<LocalizationText>();
        tips = tip->AddComponent<Tips>();
        tips->destroyTime = 2;
        tips->text = text;
        tips->localizationText = localized;
        tips->rtfSizeFitter = &R(tip);
        UITipsManager::Instance()->tipTemplate = tips;
    }
    // The time scale is static, and a test that pauses the game would otherwise leave it at 0.
    ~TipsTest() override { Time::SetTimeScale(1); }
    static RectTransform& R(Node* n) { return static_cast<RectTransform&>(n->GetTransform()); }
    // Lists the live tips in child order, which is also the order of showing. The template shares
    // the column and is skipped, as are tips already marked for destruction.
    std::vector<Tips*> Shown() const {
        std::vector<Tips*> out;
        for (size_t i = 0; i < column->ChildCount(); ++i)
            if (auto* t = column->Child(i)->GetComponent<Tips>(); t && t != tips && !t->IsDestroying())
                out.push_back(t);
        return out;
    }
    static std::string Shows(Tips* t) { return t->text->text; }

    Node* column = nullptr;
    Tips* tips = nullptr;
    Text* text = nullptr;
};

TEST_F(TipsTest, ATipShowsItsKeyInTheCurrentLanguage) {
    SetLocale("ja_JP");
    Tips* tip = UITipsManager::Instance()->Show("关卡");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(Shows(tip), "レベル");
    EXPECT_TRUE(tip->GetNode().ActiveSelf());
    EXPECT_EQ(tip->GetNode().Parent(), column) << "beside the template";
    EXPECT_FALSE(tips->GetNode().ActiveSelf()) << "the template stays hidden";
    // The template's own text is still empty, so Show wrote into a new tip and not into the
    // template.
    EXPECT_EQ(text->text, "");

    Tips* missing = UITipsManager::Instance()->Show("no such key");
    EXPECT_EQ(Shows(missing), "no such key") << "what a localized text shows for a missing key";
    EXPECT_EQ(Errors(), std::vector<std::string>{"LanguageInfoDic doesn't contains key:no such key"});

    // A template without a localized text shows the string itself.
    rt.DestroyImmediate(tips->localizationText.Get());
    EXPECT_EQ(Shows(UITipsManager::Instance()->Show("金钱不够的提示")), "金钱不够的提示");
}

TEST_F(TipsTest, TheBubbleFitsALongTextAtOnce) {
    Tips* tip = UITipsManager::Instance()->Show("a long line of text that needs to wrap onto more than one line here");
    float height = R(&tip->GetNode()).Size().y;
    float oneLine = tip->text->Style().fontSize;
    // At the template's font size of 44 the bound is 30 + 34 + 88 = 152, well above the height of
    // 120 that the template was given.
    EXPECT_GT(height, 30 + 34 + 2 * oneLine) << "rebuilt inside Show, before any frame";
}

TEST_F(TipsTest, TipsQueueAndFadeOnRealTimeWhileTheGameIsPaused) {
    Time::SetTimeScale(0);
    // 1/64 is exact in binary, so the times add up without rounding: 0.125 s is 8 frames and 0.375
    // s is 24.
    rt.SetManualDelta(1.0f / 64); // exact steps of real time
    Tips* first = UITipsManager::Instance()->Show("关卡");
    EXPECT_FLOAT_EQ(first->GetComponent<CanvasGroup>()->alpha, 0) << "it fades in";
    rt.RunFor(0.125);
    // The fade in takes 0.25 s, so half of it has passed. One frame changes alpha by 0.0625, and
    // the tolerance of 0.07 allows for one frame either way.
    EXPECT_NEAR(first->GetComponent<CanvasGroup>()->alpha, 0.5f, 0.07f);
    rt.RunFor(0.375);
    EXPECT_FLOAT_EQ(first->GetComponent<CanvasGroup>()->alpha, 1);
    Tips* second = UITipsManager::Instance()->Show("level");
    // The column places the second tip during this frame; the corner check below needs that
    // layout.
    rt.RunFrames(1);
    ASSERT_EQ(Shown(), (std::vector<Tips*>{first, second})) << "both on screen, in the order shown";
    EXPECT_LT(R(&second->GetNode()).GetWorldCorners()[1].y, R(&first->GetNode()).GetWorldCorners()[0].y)
        << "the newer one stacks below";

    rt.RunFor(1.4); // the first is about 1.9 s old: fading out
    ASSERT_GT(first->spendTime, 1.75f);
    // Alpha falls over the last 0.25 s of the two seconds, that is from 1.75 s on: at 1.9 s it
    // would be 0.4.
    EXPECT_NEAR(first->GetComponent<CanvasGroup>()->alpha, (2 - first->spendTime) / 0.25f, 1e-4f);
    EXPECT_LT(first->GetComponent<CanvasGroup>()->alpha, 1);
    EXPECT_FLOAT_EQ(second->GetComponent<CanvasGroup>()->alpha, 1);
    // A Ref turns false once its node is destroyed, whereas the raw pointer in first would dangle
    // after the next run.
    Ref<Node> firstNode(&first->GetNode());
    rt.RunFor(0.125);
    EXPECT_FALSE(firstNode) << "gone after its two seconds, though the game is paused";
    ASSERT_EQ(Shown(), std::vector<Tips*>{second});
    // The second tip was shown about 0.5 s after the first, so it needs this extra time to pass
    // its own two seconds.
    rt.RunFor(0.5);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0);
}

TEST_F(TipsTest, WithoutATemplateNothingIsShownAndTheLogSaysSo) {
    UITipsManager::Instance()->tipTemplate = nullptr;
    EXPECT_EQ(UITipsManager::Instance()->Show("关卡"), nullptr);
    EXPECT_TRUE(log.HasError("UITipsManager::Show(): the scene has no tip template; \"关卡\" is not shown"));
}

// Clears static state in the host transport, the platform controller and the language data. The
// scene test runs it before and after its work, so that neither an earlier test's language nor its
// own carries over.
void ResetPlatformAndTexts() {
    engine::host::HostTransport::Reset();
    PlatformController::Reset();
    LanguageData::Reset();
}

// The shipped scene's template, with the shipped text table.
TEST(SceneTipsTest, TheScenesTemplateShowsAKeyInTheDevicesLanguage) {
    Runtime rt;
    LogCapture log;
    ResetPlatformAndTexts();
    Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
    Screen::SetSize(540, 960);
    auto scene = Resources::Load<PrefabAsset>("Scenes/Game");
    ASSERT_TRUE(scene);
    scene->Instantiate();
    // The language is set before Show, which looks the key up in it.
    PlatformController::LanguageAndCountry = "ko_KR";
    Tips* tip = UITipsManager::Instance()->Show("金钱不够的提示");
    ASSERT_NE(tip, nullptr);
    rt.RunFrames(1);
    EXPECT_EQ(tip->text->text, "코인이 부족해요.");
    EXPECT_FLOAT_EQ(tip->destroyTime, 2.2f);
    EXPECT_FALSE(tip->GetComponent<CanvasGroup>()->blocksRaycasts) << "a tip never swallows a tap";
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    ResetPlatformAndTexts();
}

} // namespace
