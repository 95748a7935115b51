/*
 * Registers the window as a component; it has no fields to bind.
 */
#include "game/screens/NetLoadingWindow.h"

#include "engine/core/Prefab.h"

TRAYFALL_COMPONENT(NetLoadingWindow) {}
