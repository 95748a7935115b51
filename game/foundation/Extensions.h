// Extensions: the game's small helpers, text and number formats on one side, scene-node helpers on
// the other; both live in namespace Extensions.
#pragma once

#include "game/foundation/ExtensionsScene.h"
#include "game/foundation/ExtensionsText.h"
