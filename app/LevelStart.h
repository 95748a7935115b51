// trayfall --level N: once the boot has run, level N starts at once (the loading screen gives way
// to it as it would to the main screen), so the level can be played in the window or, headless,
// its drop watched to the end.
#pragma once

#include <iosfwd>
#include <string>

// Whether the tables hold `level`; otherwise `error` says which levels exist.
bool LevelExists(int level, std::string& error);

// Puts the starter into the current runtime's scene: after the boot it saves `level` as the level to
// play, hides the loading screen, opens the asset bundles and starts the level through the game
// controller. It reports on `out` when the level starts and when the bag has dropped everything.
void StartLevelAfterBoot(int level, std::ostream& out);
