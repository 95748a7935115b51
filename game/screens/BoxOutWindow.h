// The revive screen of a full tray: a revive throws the tray's items back onto the board and the
// clock goes on from where it stopped.
#pragma once

#include "game/screens/ReviveWindow.h"

class BoxOutWindow : public ReviveWindow {
public:
    static constexpr const char* Name = "BoxOutWindow";

protected:
    const char* AdReason() const override;
    void Revive() override;
};
