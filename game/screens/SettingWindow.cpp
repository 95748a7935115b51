/*
 * Binds the settings widgets to the stored settings in both directions. Start attaches the
 * listeners, then hands over to SwitchesWindow::Start, whose closing RefreshDisplay call arrives
 * at the override here and fills the widgets. A change by the player goes from widget to handler
 * to the object that owns the setting; the volume, language and text size handlers then call
 * RefreshValues to show the result. A Syncing guard is held during that fill, so notifications it
 * causes are not taken for player input.
 */
#include "game/screens/SettingWindow.h"

#include "game/foundation/SoundController.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerSettings.h"
#include "game/platform/AdHelper.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// `index` moved by `step` within `count` entries, round the ends.
int Wrap(int index, int step, int count) {
    // In C++ the result of % takes the sign of the left operand, so a step back from 0 needs
    // `count` added: with 7 entries, -1 % 7 is -1, plus 7 is 6. A step on from 6 gives 7 % 7 = 0.
    // `count` must not be 0.
    return ((index + step) % count + count) % count;
}

} // namespace

void SettingWindow::Start() {
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    ListenSlider(sliderMusicVolume.Get(), &SettingWindow::OnMusicVolumeChanged);
    ListenSlider(sliderSoundVolume.Get(), &SettingWindow::OnSoundVolumeChanged);
    ButtonExtension::AddListener(btnLanguagePrev.Get(), [this] { StepLanguage(-1); });
    ButtonExtension::AddListener(btnLanguageNext.Get(), [this] { StepLanguage(1); });
    ButtonExtension::AddListener(btnTextSizePrev.Get(), [this] { StepTextSize(-1); });
    ButtonExtension::AddListener(btnTextSizeNext.Get(), [this] { StepTextSize(1); });
    ListenToggle(toggleReducedMotion.Get(), &SettingWindow::OnToggleReducedMotion);
    ListenToggle(toggleColorAid.Get(), &SettingWindow::OnToggleColorAid);
    // Has to come last: the base refreshes the widgets at its end, and by then the sliders need
    // their range, or a value could be clamped to the old one.
    SwitchesWindow::Start();
}

// The range is set before the listener is attached, so a notification raised by the range change
// does not reach the handler.
void SettingWindow::ListenSlider(engine::Slider* slider, void (SettingWindow::*handler)(int)) {
    if (!slider)
        return;
    slider->SetMinValue(0);
    slider->SetMaxValue(PlayerSettings::MaxVolume);
    slider->wholeNumbers = true;
    slider->onValueChanged.AddListener([this, handler](float value) {
        // The slider reports a float. Rounding turns 79.9999 into 80, where a plain cast would
        // give 79.
        if (!IsSyncing())
            (this->*handler)(static_cast<int>(std::lround(value)));
    });
}

void SettingWindow::ListenToggle(engine::Toggle* toggle, void (SettingWindow::*handler)(bool)) {
    if (toggle)
        toggle->onValueChanged.AddListener([this, handler](bool on) {
            // RefreshValues sets these toggles with notification; without this test a refresh
            // would write the settings back.
            if (!IsSyncing())
                (this->*handler)(on);
        });
}

void SettingWindow::RefreshDisplay() {
    SwitchesWindow::RefreshDisplay();
    RefreshValues();
}

// Reads from the owners of the settings, not from the widgets, so the row shows what was stored
// after a change. Widgets that are not set are skipped.
void SettingWindow::RefreshValues() {
    Syncing syncing(*this);
    SoundController* sound = SoundController::Instance();
    if (engine::Slider* s = sliderMusicVolume.Get())
        s->SetValueWithoutNotify(static_cast<float>(sound->MusicVolume()));
    if (engine::Slider* s = sliderSoundVolume.Get())
        s->SetValueWithoutNotify(static_cast<float>(sound->SoundVolume()));
    if (LocalizationText* t = txtMusicVolume.Get())
        t->SetInsertText(sound->MusicVolume());
    if (LocalizationText* t = txtSoundVolume.Get())
        t->SetInsertText(sound->SoundVolume());
    if (engine::Text* t = txtLanguage.Get()) {
        std::optional<Language> chosen = LanguageData::ChosenLanguage();
        const auto& table = LanguageData::LanguageInfoDic();
        auto row = table.find(TextKeys::LanguageOwnName);
        // The row of own names is read in the chosen language's column, which gives that
        // language's name for itself. Without a choice, or without the row, the device text is
        // shown; the end test keeps `row` from being dereferenced in that case.
        t->text = !chosen || row == table.end() ? LanguageData::GetLocalization(TextKeys::DeviceLanguage)
                                                : LanguageData::Column(row->second, *chosen);
    }
    if (LocalizationText* t = txtTextSize.Get())
        t->SetInsertText(PlayerSettings::TextScalePercent());
    // With notification, so that the switches' on and off looks follow.
    if (engine::Toggle* t = toggleReducedMotion.Get())
        t->SetIsOn(PlayerSettings::ReducedMotion.Value());
    if (engine::Toggle* t = toggleColorAid.Get())
        t->SetIsOn(PlayerSettings::ColorAid.Value());
}

void SettingWindow::OnClickClose() {
    AdHelper::OnCloseSettingWindow();
    Hide();
}

void SettingWindow::OnMusicVolumeChanged(int percent) {
    SoundController::Instance()->SetMusicVolume(percent);
    RefreshValues();
}

void SettingWindow::OnSoundVolumeChanged(int percent) {
    SoundController::Instance()->SetSoundVolume(percent);
    RefreshValues();
}

void SettingWindow::StepLanguage(int step) {
    // Entry 0 is the device's language, then the six in their order.
    const auto& offered = LanguageData::OfferedLanguages;
    std::optional<Language> chosen = LanguageData::ChosenLanguage();
    // A language at offset 2 becomes entry 3, as entry 0 is taken. With six offered, one that is
    // not in the list gives 7, and Wrap brings it back into range: a step on lands on 1, a step
    // back on 6.
    int index = chosen ? static_cast<int>(std::find(offered.begin(), offered.end(), *chosen) - offered.begin()) + 1 : 0;
    index = Wrap(index, step, static_cast<int>(offered.size()) + 1);
    // Entry 0 clears the choice; the others shift back by one into `offered`.
    LanguageData::SetChosenLanguage(index == 0 ? std::nullopt : std::optional<Language>(offered[index - 1]));
    RefreshValues();
}

void SettingWindow::StepTextSize(int step) {
    const auto& scales = PlayerSettings::TextScales;
    // With three scales, index 2 and step 1 give 3 % 3 = 0, the first. A percent outside the list
    // gives index 3, so a step on lands on entry 1 and a step back on entry 2.
    int index = static_cast<int>(std::find(scales.begin(), scales.end(), PlayerSettings::TextScalePercent()) -
                                 scales.begin());
    PlayerSettings::SetTextScale(scales[Wrap(index, step, static_cast<int>(scales.size()))]);
    RefreshValues();
}

// No refresh follows: the toggle already shows its new state, and no text in RefreshValues depends
// on it.
void SettingWindow::OnToggleReducedMotion(bool isOn) {
    PlayerSettings::SetReducedMotion(isOn);
}

void SettingWindow::OnToggleColorAid(bool isOn) {
    PlayerSettings::ColorAid.SetValue(isOn);
}

// The three switches are registered by SwitchesWindow, named here as the base, so they are not
// listed again.
TRAYFALL_COMPONENT(SettingWindow) {
    type.Base<SwitchesWindow>()
        .Field("btnClose", &SettingWindow::btnClose)
        .Field("sliderMusicVolume", &SettingWindow::sliderMusicVolume)
        .Field("sliderSoundVolume", &SettingWindow::sliderSoundVolume)
        .Field("txtMusicVolume", &SettingWindow::txtMusicVolume)
        .Field("txtSoundVolume", &SettingWindow::txtSoundVolume)
        .Field("btnLanguagePrev", &SettingWindow::btnLanguagePrev)
        .Field("btnLanguageNext", &SettingWindow::btnLanguageNext)
        .Field("txtLanguage", &SettingWindow::txtLanguage)
        .Field("btnTextSizePrev", &SettingWindow::btnTextSizePrev)
        .Field("btnTextSizeNext", &SettingWindow::btnTextSizeNext)
        .Field("txtTextSize", &SettingWindow::txtTextSize)
        .Field("toggleReducedMotion", &SettingWindow::toggleReducedMotion)
        .Field("toggleColorAid", &SettingWindow::toggleColorAid);
}
