#include "game/flow/BuildInfo.h"

#include <nlohmann/json.hpp>

std::optional<BuildInfo> BuildInfo::FromJson(const std::string& text, std::string* error) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "BuildInfo::FromJson(): the build record is not a JSON object";
        return std::nullopt;
    }
    BuildInfo info;
    try {
        info.GameVersion = j.value("GameVersion", info.GameVersion);
        info.InternalGameVersion = j.value("InternalGameVersion", info.InternalGameVersion);
        info.IOSAppUrl = j.value("IOSAppUrl", info.IOSAppUrl);
        info.AndroidAppUrl = j.value("AndroidAppUrl", info.AndroidAppUrl);
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = std::string("BuildInfo::FromJson(): ") + e.what();
        return std::nullopt;
    }
    return info;
}
