/*
 * Holds the drawing size and pixel scale as plain globals; setters ignore zero or negative values,
 * checking width and height each by itself.
 */
#include "engine/render/Screen.h"

namespace engine::Screen {
namespace {
int width = 540;
int height = 960;
float pixelScale = 1.0f;
} // namespace

int Width() {
    return width;
}
int Height() {
    return height;
}
float PixelScale() {
    return pixelScale;
}

void SetSize(int w, int h) {
    if (w > 0)
        width = w;
    if (h > 0)
        height = h;
}

void SetPixelScale(float scale) {
    if (scale > 0)
        pixelScale = scale;
}

} // namespace engine::Screen
