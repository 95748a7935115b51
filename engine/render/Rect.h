// An axis-aligned rectangle: (x, y) is its minimum corner (bottom-left where y points up).
#pragma once

#include "engine/core/Math.h"

#include <algorithm>

namespace engine {

// Rectangle arithmetic on a minimum corner and a size, with MinMax converting from two corners for
// Intersect and other callers. Sizes are stored unchecked, so swapped corners give a negative
// width that contains no point.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static constexpr Rect MinMax(float x0, float y0, float x1, float y1) { return {x0, y0, x1 - x0, y1 - y0}; }
    constexpr float XMin() const { return x; }
    constexpr float YMin() const { return y; }
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr Vector2 Size() const { return {width, height}; }
    // Half-open: with x = 0 and width = 10, 0 is inside and 10 is not, so neighbours don't both
    // claim their shared edge.
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    constexpr bool Overlaps(const Rect& o) const {
        return o.x < x + width && o.x + o.width > x && o.y < y + height && o.y + o.height > y;
    }
    Rect Intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(XMax(), o.XMax()), y1 = std::min(YMax(), o.YMax());
        // The max keeps disjoint inputs from going negative: spans 0..2 and 5..6 give x0 = 5, x1 =
        // 2, hence width 0.
        return MinMax(x0, y0, std::max(x0, x1), std::max(y0, y1));
    }
    constexpr bool operator==(const Rect&) const = default;
};

} // namespace engine
