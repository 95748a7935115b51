// The settings window's further rows, pressed as a player presses them: each setting takes effect
// at once and is in the save when the game starts again (a real save file, closed and opened).
#include "tests/game/screens/ScreensFixture.h"

#include "game/board/ItemSymbol.h"
#include "game/foundation/SoundController.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerSettings.h"
#include "game/screens/ScreenKit.h"
#include "game/screens/SettingWindow.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Motion.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <set>
#include <unistd.h>

namespace {

using UIFrameWork::DisplayState;

// Each test starts with a freshly made save directory and the settings window fully shown. The
// same window and the same SoundController stay alive through Restart, so what a test reads
// afterwards shows that running objects pick up the reopened save.
class SettingWindowTest : public ScreensTest {
public:
    // The process id in the directory name keeps test programs that run side by side off each
    // other's save, and the removal clears what an aborted run with the same id left. The save
    // must be open before the first setting is written.
    void SetUp() override {
        ScreensTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) / ("settings_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::string error;
        ASSERT_TRUE(engine::PlayerPrefs::Open(dir, &error)) << error;
        PlayerData::IsGuidedRemind().SetValue(true);
        PlayerData::IsGuidedFreeze().SetValue(true);
        InstallHost();
        InstallStandIn("MainWindow");
        ui->ShowWindow(SettingWindow::Name);
        // ShowWindow can return while the window is still opening, so the test waits for Show,
        // with 3 as the limit, before it presses anything.
        ASSERT_TRUE(rt.RunUntil([&] { return Settings()->DisplayState() == DisplayState::Show; }, 3));
        rt.RunFrames(1);
    }
    // The save is closed before its directory is deleted. Text scale and reduced motion are static
    // engine state, not part of the fixture, so without the reset they would carry over into the
    // next test of this program.
    void TearDown() override {
        engine::PlayerPrefs::Close();
        std::filesystem::remove_all(dir);
        engine::Text::SetScale(1);
        engine::Motion::SetReduced(false);
        ScreensTest::TearDown();
    }
    SettingWindow* Settings() { return ui->GetWindow<SettingWindow>(SettingWindow::Name); }
    // A tap at `share` of the way along a slider's bar.
    void TapSlider(engine::Slider* slider, float share) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its own checks.
        ASSERT_NE(slider, nullptr);
        // The handle's parent is the area that the share is measured on.
        auto* area = dynamic_cast<engine::RectTransform*>(slider->handleRect->Parent());
        ASSERT_NE(area, nullptr);
        auto c = area->GetWorldCorners();
        // Corners 0 and 2 are opposite ones. With x from 100 to 300, a share of 0.25 gives 100 +
        // 0.25 * 200 = 150, at half the height of the bar.
        engine::Vector2 at{c[0].x + share * (c[2].x - c[0].x), (c[0].y + c[2].y) / 2};
        // Press and release get a frame each, so the slider sees the pointer go down before it
        // comes up.
        rt.InjectPointerDown(at);
        rt.RunFrames(1);
        rt.InjectPointerUp(at);
        rt.RunFrames(1);
    }
    // The game starts again on the same save: the engine's switches back at their defaults, the
    // save opened anew, the boot's apply.
    void Restart() {
        // The two switches go back to their defaults before Apply runs; otherwise a value still
        // set from before would pass for one read from the save.
        engine::PlayerPrefs::Close();
        engine::Text::SetScale(1);
        engine::Motion::SetReduced(false);
        std::string error;
        ASSERT_TRUE(engine::PlayerPrefs::Open(dir, &error)) << error;
        PlayerSettings::Apply();
    }
    std::string TitleText() {
        return Settings()->GetNode().Find("Content/Frame/Ribbon/Title")->GetComponent<engine::Text>()->text;
    }
    std::filesystem::path dir;
};

// The looping effect is started before any slider moves, because a change of volume has to reach a
// source that is already playing.
TEST_F(SettingWindowTest, VolumesFollowTheirSlidersAtOnceAndSurviveARestart) {
    SoundController* sound = SoundController::Instance();
    sound->PlayMusic();
    engine::AudioSource* effect = sound->PlaySound(SoundType::Freezen, true, 1);
    ASSERT_NE(effect, nullptr);
    SettingWindow* settings = Settings();
    EXPECT_EQ(settings->txtMusicVolume->text->text, "100%");

    TapSlider(settings->sliderMusicVolume.Get(), 0.25f);
    EXPECT_EQ(sound->MusicVolume(), 25);
    EXPECT_FLOAT_EQ(sound->musicAudioSource->Gain(), 0.25f) << "the music is quieter at once";
    EXPECT_EQ(settings->txtMusicVolume->text->text, "25%");
    TapSlider(settings->sliderSoundVolume.Get(), 0.6f);
    EXPECT_EQ(sound->SoundVolume(), 60);
    EXPECT_FLOAT_EQ(effect->Gain(), 0.6f) << "a looping effect follows";
    // A sound started after the change takes the new volume too.
    EXPECT_FLOAT_EQ(sound->PlaySound(SoundType::Click, false, 1)->Gain(), 0.6f);
    TapSlider(settings->sliderSoundVolume.Get(), 0.0f);
    EXPECT_EQ(sound->SoundVolume(), 0);
    EXPECT_TRUE(sound->IsSoundOn()) << "the volume is no switch";

    Restart();
    // The default of -1 lies outside the volume range, so a missing key can't be taken for a
    // stored value.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("MusicVolume", -1), 25);
    EXPECT_EQ(sound->MusicVolume(), 25);
    // A stored 0 has to come back as 0 and not be treated as unset.
    EXPECT_EQ(sound->SoundVolume(), 0);
}

// The choices form a ring: device language, English, Japanese and so on up to Russian, then the
// device again. The choice and the language in use are separate values: with no choice made, the
// language in use comes from the device.
TEST_F(SettingWindowTest, TheLanguageStepsThroughTheDevicesAndTheSixAndEveryTextFollows) {
    SettingWindow* settings = Settings();
    EXPECT_EQ(settings->txtLanguage->text, "Device language");
    EXPECT_EQ(TitleText(), "Settings");
    Click(settings->btnLanguageNext.Get());
    EXPECT_EQ(settings->txtLanguage->text, "English");
    Click(settings->btnLanguageNext.Get());
    EXPECT_EQ(LanguageData::CurLanguage(), Language::Japanese);
    EXPECT_EQ(settings->txtLanguage->text, "日本語") << "each language by its own name";
    EXPECT_EQ(TitleText(), "設定") << "the texts shown change at once";
    EXPECT_EQ(engine::PlayerPrefs::GetString("GameLanguage"), "Japanese");

    Restart();
    EXPECT_EQ(LanguageData::CurLanguage(), Language::Japanese) << "the choice outlives the device's locale";
    // Two steps back from Japanese pass English and reach the device's entry, where ChosenLanguage
    // is empty.
    Click(settings->btnLanguagePrev.Get());
    Click(settings->btnLanguagePrev.Get());
    EXPECT_EQ(settings->txtLanguage->text, "Device language");
    EXPECT_EQ(LanguageData::ChosenLanguage(), std::nullopt);
    Click(settings->btnLanguagePrev.Get());
    EXPECT_EQ(settings->txtLanguage->text, "Русский") << "round the ends";
    EXPECT_EQ(TitleText(), "Настройки");
    // A stored name the game does not offer is the device's language.
    engine::PlayerPrefs::SetString("GameLanguage", "French");
    // No Apply is needed here: the stored name is looked at when the language is asked for. The
    // device's language in this test is English.
    EXPECT_EQ(LanguageData::CurLanguage(), Language::English);
}

// The size steps through 1, 1.25 and 1.5 and then returns to 1. The colour aid is switched on here
// and stays on through the restart, since the level further down depends on it.
TEST_F(SettingWindowTest, TextSizeMotionAndTheColourAidTakeEffectAndSurviveARestart) {
    SettingWindow* settings = Settings();
    engine::Text* title = Settings()->GetNode().Find("Content/Frame/Ribbon/Title")->GetComponent<engine::Text>();
    Click(settings->btnTextSizeNext.Get());
    EXPECT_FLOAT_EQ(engine::Text::Scale(), 1.25f);
    EXPECT_EQ(settings->txtTextSize->text->text, "125%");
    Click(settings->btnTextSizeNext.Get());
    // The factor is applied when the style is read, and the maxSize field keeps its own value: a
    // maxSize of 40 gives 60 at 1.5, while minSize is passed on unscaled.
    EXPECT_FLOAT_EQ(title->Style().maxSize, title->maxSize * 1.5f) << "every text reads the one factor";
    EXPECT_FLOAT_EQ(title->Style().minSize, title->minSize) << "a text that must shrink to fit still can";

    Click(settings->toggleReducedMotion.Get());
    EXPECT_TRUE(engine::Motion::Reduced());
    engine::Node* counter = engine::Node::Create("Counter");
    ScreenKit::Punch(counter->GetTransform());
    rt.RunFor(0.05);
    EXPECT_EQ(counter->GetTransform().LocalScale(), engine::Vector3::One()) << "no punch";
    engine::Node* star = engine::Node::Create("Star");
    engine::Vector3 to{3, 0, 0};
    ScreenKit::FlyAlongCurve(star->GetTransform(), {1, 1, 0}, to, 0.4f);
    // A full flight takes 0.4 s and a halved one 0.2 s. At 0.25 s only the halved one has arrived,
    // with 0.05 s to spare for frame steps.
    rt.RunFor(0.25);
    EXPECT_LT((star->GetTransform().Position() - to).Magnitude(), 0.05f) << "a 0.4 s flight has landed in half";
    Click(settings->toggleColorAid.Get());
    EXPECT_TRUE(PlayerSettings::ColorAid.Value());

    Restart();
    EXPECT_FLOAT_EQ(engine::Text::Scale(), 1.5f);
    EXPECT_TRUE(engine::Motion::Reduced());
    Click(settings->btnTextSizeNext.Get());
    EXPECT_FLOAT_EQ(engine::Text::Scale(), 1.0f) << "round the ends";

    // The colour aid: every item of a level carries its kind's symbol, one symbol a kind.
    settings->OnClickClose();
    StartLevel(60);
    // Two maps are needed to prove one symbol a kind in both directions. If kinds 5 and 8 both
    // carried symbol 2, symbolsOfKind would still hold one symbol for each, but kindsOfSymbol
    // would hold {5, 8} under 2.
    std::map<int, std::set<int>> symbolsOfKind;
    std::map<int, std::set<int>> kindsOfSymbol;
    for (Item* item : board->items) {
        ItemSymbol* symbol = nullptr;
        for (size_t i = 0; i < item->GetNode().ChildCount() && !symbol; ++i)
            symbol = item->GetNode().Child(i)->GetComponent<ItemSymbol>();
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->Renderer()->Enabled());
        symbolsOfKind[item->Id()].insert(symbol->Symbol());
        kindsOfSymbol[symbol->Symbol()].insert(item->Id());
    }
    // With a single kind on the board the checks below could not show that symbols differ.
    EXPECT_GE(symbolsOfKind.size(), 2u);
    for (auto& [kind, symbols] : symbolsOfKind)
        EXPECT_EQ(symbols.size(), 1u) << "kind " << kind;
    for (auto& [symbol, kinds] : kindsOfSymbol)
        EXPECT_EQ(kinds.size(), 1u) << "symbol " << symbol;
    // The setting is changed while the level runs, and one frame must be enough for the items to
    // follow. An item passes whether its symbol is hidden or gone.
    PlayerSettings::ColorAid.SetValue(false);
    rt.RunFrames(1);
    for (Item* item : board->items) {
        for (size_t i = 0; i < item->GetNode().ChildCount(); ++i) {
            if (auto* symbol = item->GetNode().Child(i)->GetComponent<ItemSymbol>()) {
                EXPECT_FALSE(symbol->Renderer()->Enabled());
            }
        }
    }
}

} // namespace
