// What the pause and the settings windows share: the music, sound and vibration switches. Each
// shows its setting whenever the window opens (the other window may have changed it meanwhile);
// a change by the player is traced and applied at once, and persists through its owner.
#pragma once

#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"

namespace engine {
class Toggle;
}

class SwitchesWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Toggle> toggleMusic, toggleSound, toggleVibration;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    void RefreshDisplay() override;

    void OnToggleMusic(bool isOn);
    void OnToggleSounc(bool isOn);
    void OnToggleVibration(bool isOn);

protected:
    // While the widgets are being set from the settings: that is no change by the player.
    bool IsSyncing() const { return syncing_ > 0; }
    struct Syncing {
        explicit Syncing(SwitchesWindow& w) : window(w) { ++window.syncing_; }
        ~Syncing() { --window.syncing_; }
        Syncing(const Syncing&) = delete;
        Syncing& operator=(const Syncing&) = delete;
        SwitchesWindow& window;
    };

private:
    int syncing_ = 0;
};
