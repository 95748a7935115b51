// Contrast as the web's accessibility rules define it: the relative luminance of an sRGB pixel and
// the ratio of two luminances (1:1 to 21:1), for tests that judge drawn text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace contrast {

inline double Luminance(const uint8_t* rgb) {
    auto lin = [](uint8_t v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb[0]) + 0.7152 * lin(rgb[1]) + 0.0722 * lin(rgb[2]);
}

inline double Ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace contrast
