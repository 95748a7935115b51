// The settings popup of the main screen: the music, sound and vibration switches and a close
// button (closing it may show an interstitial), and the player's further settings, one row each:
// the music and sound volumes (0-100 %), the language (the device's or one of the six the texts are
// written in), the text size (100, 125 or 150 %), reduced motion and the colour aid. Every change
// is applied at once and persists in the save.
#pragma once

#include "game/screens/SwitchesWindow.h"

#include <functional>

namespace engine {
class Button;
class Slider;
class Text;
class Toggle;
} // namespace engine
class LocalizationText;

class SettingWindow : public SwitchesWindow {
public:
    static constexpr const char* Name = "SettingWindow";

    engine::Ref<engine::Button> btnClose;
    engine::Ref<engine::Slider> sliderMusicVolume, sliderSoundVolume; // 0..100, whole numbers
    engine::Ref<LocalizationText> txtMusicVolume, txtSoundVolume;   // "80 %"
    engine::Ref<engine::Button> btnLanguagePrev, btnLanguageNext;
    engine::Ref<engine::Text> txtLanguage; // the device's, or the chosen language by its own name
    engine::Ref<engine::Button> btnTextSizePrev, btnTextSizeNext;
    engine::Ref<LocalizationText> txtTextSize; // "125 %"
    engine::Ref<engine::Toggle> toggleReducedMotion, toggleColorAid;

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void RefreshDisplay() override;
    void OnClickClose();

    void OnMusicVolumeChanged(int percent);
    void OnSoundVolumeChanged(int percent);
    // One step through the device's language and the six (-1 back, +1 on, round the ends).
    void StepLanguage(int step);
    // One step through the text sizes, round the ends.
    void StepTextSize(int step);
    void OnToggleReducedMotion(bool isOn);
    void OnToggleColorAid(bool isOn);

private:
    void ListenSlider(engine::Slider* slider, void (SettingWindow::*handler)(int));
    void ListenToggle(engine::Toggle* toggle, void (SettingWindow::*handler)(bool));
    void RefreshValues();
};
