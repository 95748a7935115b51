#include "game/screens/RateUsWindow.h"

#include "engine/core/Prefab.h"

BoolData RateUsWindow::IsRated{"IsRated", false};

TRAYFALL_COMPONENT(RateUsWindow) {}
