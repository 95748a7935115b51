/*
 * Sends analytics events through the CrossAndroid bridge, all overloads ending in the one that
 * takes finished JSON text, and holds the attribution status that the bridge reports back.
 */
#include "game/platform/AnalysisController.h"

#include "game/foundation/Dbg.h"
#include "game/platform/CrossAndroid.h"

void AnalysisController::TraceEvent(const std::string& eventName, const std::string& jsonStr) {
    Dbg::LogFormat("eventName is: {0},jsonStr is: {1}", eventName, jsonStr);
    CrossPlatform::CrossAndroid::Instance()->LogEvent(eventName, jsonStr);
}

// Matches text literals exactly; they would otherwise convert equally well to std::string and to
// JSON, an ambiguous call. Null becomes empty text.
void AnalysisController::TraceEvent(const std::string& eventName, const char* jsonStr) {
    TraceEvent(eventName, std::string(jsonStr ? jsonStr : ""));
}

void AnalysisController::TraceEvent(const std::string& eventName, const nlohmann::ordered_json& values) {
    // Indent -1 keeps the text on one line; invalid UTF-8 is replaced instead of making dump
    // throw.
    TraceEvent(eventName, values.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void AnalysisController::OnAppsFlyerReturnStatus(int32_t userType) {
    UserType = userType;
    Received = true;
}

void AnalysisController::Reset() {
    Received = false;
    UserType = 1;
}
