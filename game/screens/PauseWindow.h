// The pause popup, opened by the in-game pause button after it has stopped the level (time scale
// 0, state Pausing): the music, sound and vibration switches, continue and home.
#pragma once

#include "game/screens/SwitchesWindow.h"

namespace engine {
class Button;
}

class PauseWindow : public SwitchesWindow {
public:
    static constexpr const char* Name = "PauseWindow";

    engine::Ref<engine::Button> btnContinue, btnHome;

    void Start() override;
    engine::Button* BackButton() const override { return btnContinue.Get(); }
    void OnClickContinue();
    void Continue();
    void OnClickHome();
};
