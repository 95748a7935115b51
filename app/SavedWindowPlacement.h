// Where the game's window stood when it last closed, kept in the save: read before the window opens
// and written as it closes, so the next start finds it where the player left it.
#pragma once

#include "engine/platform/Window.h"

#include <optional>

// The kept placement; none when no window was ever kept in this save.
std::optional<engine::platform::WindowPlacement> SavedWindowPlacement();
void SaveWindowPlacement(const engine::platform::WindowPlacement& placement);
