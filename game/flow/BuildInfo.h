// The build record shipped as the "BuildInfo" resource.
#pragma once

#include <optional>
#include <string>

struct BuildInfo {
    std::string GameVersion;
    int InternalGameVersion = 0;
    std::string IOSAppUrl;
    std::string AndroidAppUrl;

    // Parses the JSON record (keys are the field names; absent keys keep their defaults). None,
    // with `error` set, when the text is not a JSON object or a field has the wrong kind or lies
    // outside its range (a version beyond 32 bits is refused, never cut).
    static std::optional<BuildInfo> FromJson(const std::string& text, std::string* error = nullptr);
};
