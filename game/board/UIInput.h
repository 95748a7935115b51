// Switches the UI's input events on or off: no button works while the bag drops its items or the
// energy icon flies.
#pragma once

#include "game/ui/UIManager.h"

#include "engine/ui/EventSystem.h"

namespace Board {
inline void SetUIInput(bool enabled) {
    if (engine::EventSystem* events = UIFrameWork::UIManager::Instance()->EventSystem())
        events->SetEnabled(enabled);
}
} // namespace Board
