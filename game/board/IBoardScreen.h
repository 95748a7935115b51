// What the board hands over to the in-game screen ("GameWindow") when a triple is removed: the
// star that flies from the tray to the star counter, and the win sequence after the last triple.
// The board finds the screen through the window manager by its name; the screen's window class
// implements this.
#pragma once

#include <functional>

class IBoardScreen {
public:
    virtual ~IBoardScreen() = default;
    // A star flies from tray slot `index` to the counter; `onPlayEnded` runs when it lands.
    virtual void PlayRemoveItemAnimation(int index, std::function<void()> onPlayEnded) = 0;
    // The last triple is gone: the time left becomes stars, then the level is passed.
    virtual void PlayGameSuccessAnimation() = 0;
};
