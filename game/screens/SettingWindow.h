// The settings popup of the main screen: the music, sound and vibration switches and a close
// button (closing it may show an interstitial).
#pragma once

#include "game/screens/SwitchesWindow.h"

namespace engine {
class Button;
}

class SettingWindow : public SwitchesWindow {
public:
    static constexpr const char* Name = "SettingWindow";

    engine::Ref<engine::Button> btnClose;

    void Start() override;
    void OnClickClose();
};
