/*
 * Converts a UI rectangle into whole-pixel numbers measured from the screen centre and writes them
 * as the JSON that AdController::ShowNativeAd hands to the host.
 */
#include "game/platform/NativeAdDisplayConfig.h"

#include "engine/ui/RectTransform.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

// Takes scale and design resolution from the UIManager singleton, which must exist by now, and
// leaves the arithmetic to the other constructor.
NativeAdDisplayConfig::NativeAdDisplayConfig(const engine::RectTransform& rect) {
    const UIFrameWork::UIManager& ui = *UIFrameWork::UIManager::Instance();
    engine::Vector3 position = rect.Position();
    *this = NativeAdDisplayConfig({position.x, position.y}, rect.Size(), ui.PixelRate,
                                  {static_cast<float>(ui.Resolution.x), static_cast<float>(ui.Resolution.y)});
}

NativeAdDisplayConfig::NativeAdDisplayConfig(engine::Vector2 screenPosition, engine::Vector2 size,
                                             engine::Vector2 pixelRate, engine::Vector2 designResolution) {
    // Half the screen in whole pixels: the pixel size of the design resolution, halved as an integer.
    int32_t halfWidth = static_cast<int32_t>(pixelRate.x * designResolution.x) / 2;
    // With a rate of 2 and a design height of 960 this is 1920 / 2 = 960.
    int32_t halfHeight = static_cast<int32_t>(pixelRate.y * designResolution.y) / 2;
    x = static_cast<int32_t>(screenPosition.x) - halfWidth;
    // Screen y 1200 then gives 240; a point below 960 gives a negative value. Casts drop the
    // fraction.
    y = static_cast<int32_t>(screenPosition.y) - halfHeight;
    // Size is still in design units, so it is scaled, unlike the position: 300 at rate 2 gives
    // 600.
    width = static_cast<int32_t>(size.x * pixelRate.x);
    height = static_cast<int32_t>(size.y * pixelRate.y);
    adViewType = 1;
}

std::string NativeAdDisplayConfig::ToString() const {
    return fmt::format("x is: {0},y is: {1},width is: {2},height is: {3}", x, y, width, height);
}

std::string NativeAdDisplayConfig::ToJson() const {
    // The ordered type keeps members in the order they are added here.
    nlohmann::ordered_json j;
    j["x"] = x;
    j["y"] = y;
    j["width"] = width;
    j["height"] = height;
    j["adViewType"] = adViewType;
    return j.dump();
}
