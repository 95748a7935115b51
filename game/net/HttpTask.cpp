/*
 * Builds a request body from named fields, posts it from a coroutine and gives the finished
 * exchange to a callback. The callback receives the same task and reads the status and text from
 * it. Fields must be added before Send, because the body is built once, when the routine starts.
 */
#include "game/net/HttpTask.h"

#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"

#include <regex>
#include <stdexcept>

HttpTask::HttpTask(std::string uri, Callback callback, bool encrypt)
    : uri(std::move(uri)), callback(std::move(callback)), encrypt(encrypt) {}

HttpTask::~HttpTask() = default;

void HttpTask::AddChecked(const std::string& fieldName, nlohmann::ordered_json value) {
    if (dic.contains(fieldName))
        throw std::invalid_argument("HttpTask::AddField(): the field \"" + fieldName + "\" is already set");
    dic[fieldName] = std::move(value);
}

void HttpTask::AddField(const std::string& fieldName, std::optional<std::string> value) {
    AddChecked(fieldName, value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
}
void HttpTask::AddField(const std::string& fieldName, const char* value) {
    // A null pointer has to become "no value" here, since building a std::string from it is
    // undefined; it is then written as a JSON null.
    AddField(fieldName, value ? std::optional<std::string>(value) : std::nullopt);
}
void HttpTask::AddField(const std::string& fieldName, int32_t value) { AddChecked(fieldName, value); }
void HttpTask::AddField(const std::string& fieldName, int64_t value) { AddChecked(fieldName, value); }

std::string HttpTask::BodyText() const {
    if (dic.empty()) return {};
    // Compact, members in insertion order; texts are UTF-8 (invalid bytes replaced, never thrown).
    std::string json = dic.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return encrypt ? HttpUtils::Encrypt(json) : json;
}

void HttpTask::Send() {
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the task.
    NetManager::Instance()->StartRoutine(SendRoutine(shared_from_this()));
}

// The pointer is taken by value so that the coroutine frame holds its own copy across the wait; a
// reference could dangle once the caller lets go.
engine::Routine HttpTask::SendRoutine(std::shared_ptr<HttpTask> task) {
    std::string body = task->BodyText();
    task->webRequest = engine::WebRequest::Post(task->uri, body, body.empty() ? "" : "text/plain");
    task->webRequest->SetConnectTimeout(ConnectTimeoutSeconds);
    task->webRequest->SetTimeout(TimeoutSeconds);
    task->webRequest->Send();
    co_await task->webRequest->Wait();
    if (task->callback) task->callback(*task);
}

int64_t HttpTask::StatusCode() const {
    return webRequest ? webRequest->ResponseCode() : 0;
}

std::string HttpTask::DataAsText() const {
    std::string text = webRequest ? webRequest->Text() : std::string();
    Dbg::Log(HideTokens(text));
    return text;
}

namespace {
void HideIn(nlohmann::ordered_json& node) {
    if (node.is_object()) {
        for (auto& [name, value] : node.items()) {
            // The value is replaced whole, even if it is an object or an array, and is not
            // searched further.
            if (name == "Token") value = "(hidden)";
            else HideIn(value);
        }
    } else if (node.is_array()) {
        for (auto& value : node) HideIn(value);
    }
}
} // namespace

std::string HttpTask::HideTokens(std::string_view text) {
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    // Valid JSON is written out again compactly, so the spacing may differ from the text received.
    if (!parsed.is_discarded()) {
        HideIn(parsed);
        return parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // Not JSON (a cut answer, an error page): hide whatever follows a "Token" member name.
    static const std::regex member(R"re(("Token"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]*))re");
    // The first group keeps the name and the colon. The value may be a string cut off before its
    // closing quote, so "Token":"ab becomes "Token":"(hidden)".
    return std::regex_replace(std::string(text), member, "$1\"(hidden)\"");
}
