// The revive screen of a level whose clock ran out: a revive restarts the clock at 60 seconds.
#pragma once

#include "game/screens/ReviveWindow.h"

class TimeOutWindow : public ReviveWindow {
public:
    static constexpr const char* Name = "TimeOutWindow";

protected:
    const char* AdReason() const override;
    void Revive() override;
};
