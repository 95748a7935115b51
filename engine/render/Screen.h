// The size of the screen the game is drawn on, in pixels. The window sets it every frame from its
// drawable size; headless runs keep the size they were given (540 x 960 unless changed), so game
// code that lays itself out for the screen behaves the same with and without a window.
#pragma once

namespace engine {

namespace Screen {
int Width();
int Height();
// Physical pixels per window point (2 on a high-density display, 1 otherwise).
float PixelScale();
void SetSize(int width, int height);
void SetPixelScale(float scale);
} // namespace Screen

} // namespace engine
