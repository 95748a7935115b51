/*
 * Registers the component type by name, with no fields to load.
 */
#include "game/board/CreateItems.h"

#include "engine/core/Prefab.h"

TRAYFALL_COMPONENT(CreateItems) {}
