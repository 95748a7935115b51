// The rating popup, offered once per installation on level 8 once the bag has dropped.
#pragma once

#include "game/persistence/PrefsData.h"
#include "game/ui/UIBaseWindow.h"

class RateUsWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "RateUsWindow";
    // "IsRated": the window has been shown (set when it first starts).
    static BoolData IsRated;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
};
