/*
 * Turns JSON text into a BuildInfo, reporting failure through the return value and the optional
 * error string instead of an exception.
 */
#include "game/flow/BuildInfo.h"

#include "game/tables/JsonField.h"

#include <nlohmann/json.hpp>

std::optional<BuildInfo> BuildInfo::FromJson(const std::string& text, std::string* error) {
    // The false argument makes the parser return a discarded value on bad syntax rather than
    // throw.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "BuildInfo::FromJson(): the build record is not a JSON object";
        return std::nullopt;
    }
    BuildInfo info;
    auto read = [&](const char* name, auto& field) {
        auto it = j.find(name);
        // A null value is treated like an absent key, so the field keeps its default.
        if (it != j.end() && !it->is_null()) JsonField::Read(name, *it, field);
    };
    try {
        read("GameVersion", info.GameVersion);
        read("InternalGameVersion", info.InternalGameVersion);
        read("IOSAppUrl", info.IOSAppUrl);
        read("AndroidAppUrl", info.AndroidAppUrl);
    } catch (const JsonFieldError& e) {
        if (error) *error = std::string("BuildInfo::FromJson(): ") + e.what();
        return std::nullopt;
    }
    return info;
}
