// trayfall --press WINDOW/PATH: presses buttons (and flips switches) of the running game as a player's taps would, one
// after the other, each once its window is fully shown and at least a second after the one before;
// for pictures and smoke runs of screens further in than the first (the video shop opened from the
// main screen's energy button, for instance).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Puts the presser into the current runtime's scene. Each entry is a window name and the path of a
// button or switch under that window ("MainWindow/Content/TopBar/CounterEnergy/BtnAddStrength"); it reports
// each press, or why an entry cannot be pressed, on `out`.
void PressAfterShown(std::vector<std::string> presses, std::ostream& out);
