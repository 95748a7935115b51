#include "game/platform/NativeAdDisplayConfig.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

NativeAdDisplayConfig::NativeAdDisplayConfig(engine::Vector2 screenPosition, engine::Vector2 size, float pixelRate,
                                             engine::Vector2 designResolution) {
    // Half the screen in whole pixels: the pixel width of the design resolution, halved as an integer.
    int32_t halfWidth = static_cast<int32_t>(pixelRate * designResolution.x) / 2;
    int32_t halfHeight = static_cast<int32_t>(pixelRate * designResolution.y) / 2;
    x = static_cast<int32_t>(screenPosition.x) - halfWidth;
    y = static_cast<int32_t>(screenPosition.y) - halfHeight;
    width = static_cast<int32_t>(size.x * pixelRate);
    height = static_cast<int32_t>(size.y * pixelRate);
    adViewType = 1;
}

std::string NativeAdDisplayConfig::ToString() const {
    return fmt::format("x is: {0},y is: {1},width is: {2},height is: {3}", x, y, width, height);
}

std::string NativeAdDisplayConfig::ToJson() const {
    nlohmann::ordered_json j;
    j["x"] = x;
    j["y"] = y;
    j["width"] = width;
    j["height"] = height;
    j["adViewType"] = adViewType;
    return j.dump();
}
