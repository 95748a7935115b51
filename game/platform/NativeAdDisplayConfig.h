// Where a native ad is drawn: a rectangle in screen pixels, measured from the screen centre.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <string>

class NativeAdDisplayConfig {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t adViewType = 1;

    NativeAdDisplayConfig() = default;
    // A UI rectangle at `screenPosition` (screen pixels, from the bottom-left corner) of `size`
    // (design units), on a screen of `pixelRate` pixels per design unit and `designResolution`.
    NativeAdDisplayConfig(engine::Vector2 screenPosition, engine::Vector2 size, float pixelRate,
                          engine::Vector2 designResolution);

    // "x is: {0},y is: {1},width is: {2},height is: {3}"
    std::string ToString() const;
    // {"x":..,"y":..,"width":..,"height":..,"adViewType":..} in that order, compact.
    std::string ToJson() const;
};
