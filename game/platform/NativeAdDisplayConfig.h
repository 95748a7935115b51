// Where a native ad is drawn: a rectangle in screen pixels, measured from the screen centre.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <string>

namespace engine {
class RectTransform;
}

class NativeAdDisplayConfig {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t adViewType = 1;

    NativeAdDisplayConfig() = default;
    // Over a UI rectangle, with the window manager's design resolution and pixel rates: the
    // rectangle's position in screen pixels measured from the screen centre, its size in pixels.
    // On this engine's canvases (overlay and camera alike) a UI node's world point already is its
    // screen point, so the UI camera changes nothing.
    explicit NativeAdDisplayConfig(const engine::RectTransform& rect);
    // A UI rectangle at `screenPosition` (screen pixels, from the bottom-left corner) of `size`
    // (design units), on a screen of `pixelRate` pixels per design unit (each axis its own) and
    // `designResolution` design units.
    NativeAdDisplayConfig(engine::Vector2 screenPosition, engine::Vector2 size, engine::Vector2 pixelRate,
                          engine::Vector2 designResolution);

    // "x is: {0},y is: {1},width is: {2},height is: {3}"
    std::string ToString() const;
    // {"x":..,"y":..,"width":..,"height":..,"adViewType":..} in that order, compact.
    std::string ToJson() const;
};
