/*
 * Spreads a window placement over five separate player settings and gathers it again, with a width
 * and height above zero as the mark that one was kept.
 */
#include "app/SavedWindowPlacement.h"

#include "game/persistence/PlayerSettings.h"

std::optional<engine::platform::WindowPlacement> SavedWindowPlacement() {
    int width = PlayerSettings::WindowWidth.Value(), height = PlayerSettings::WindowHeight.Value();
    // Size alone decides: 800x600 at x = -100 is returned, 0x600 is not.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return engine::platform::WindowPlacement{PlayerSettings::WindowX.Value(), PlayerSettings::WindowY.Value(), width,
                                             height, PlayerSettings::WindowFullScreen.Value()};
}

void SaveWindowPlacement(const engine::platform::WindowPlacement& placement) {
    PlayerSettings::WindowX.SetValue(placement.x);
    PlayerSettings::WindowY.SetValue(placement.y);
    PlayerSettings::WindowWidth.SetValue(placement.width);
    PlayerSettings::WindowHeight.SetValue(placement.height);
    PlayerSettings::WindowFullScreen.SetValue(placement.fullScreen);
}
