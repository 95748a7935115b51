// Analytics events (a name and a JSON text) and the install-attribution status that registration
// waits for.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class AnalysisController {
public:
    // The host's attribution status has arrived (once per run; stays true).
    static inline bool Received = false;
    static inline int32_t UserType = 1;

    static void TraceEvent(const std::string& eventName, const std::string& jsonStr);
    static void TraceEvent(const std::string& eventName, const char* jsonStr);
    // The values as a compact JSON object, members in their order: {"placement":"time_out"}.
    static void TraceEvent(const std::string& eventName, const nlohmann::ordered_json& values);

    static void OnAppsFlyerReturnStatus(int32_t userType);

    // Back to the start-up state (a new run).
    static void Reset();
};
