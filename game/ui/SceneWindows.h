// The three windows that live in the game's scene rather than in the window bundle: the loading
// screen opens the bundles, and the network windows serve the sign-in that runs meanwhile.
#pragma once

#include "game/screens/LoadingWindow.h"
#include "game/screens/NetErrorWindow.h"
#include "game/screens/NetLoadingWindow.h"
