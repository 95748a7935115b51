#include "game/net/HttpTask.h"

#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"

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
    // An exchange cut short (a time-out mid-body, an answer over the size cap) may have seen a 200
    // status line: without the whole answer there is no response.
    if (!webRequest || (webRequest->GetResult() != engine::WebRequest::Result::Success &&
                        webRequest->GetResult() != engine::WebRequest::Result::ProtocolError))
        return 0;
    return webRequest->ResponseCode();
}

std::string HttpTask::DataAsText() const {
    std::string text = webRequest ? webRequest->Text() : std::string();
    if (Dbg::DebugLevel() <= Dbg::DEBUGLEVEL::DEBUG) // the hiding costs a pass over the text: only when logged
        Dbg::Log(HideTokens(text));
    return text;
}

namespace {
constexpr std::string_view TokenName = "\"Token\"";
constexpr std::string_view Hidden = "\"(hidden)\"";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the value that starts at `at`: a JSON string (escapes skipped, to the end of the text
// when it is cut) or anything up to the next separator.
size_t ValueEnd(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '"') {
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\') ++i;
            else if (text[i] == '"') return i + 1;
        }
        return text.size();
    }
    size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !IsBlank(text[i])) ++i;
    return i;
}
} // namespace

std::string HttpTask::HideTokens(std::string_view text) {
    // One pass, whatever the text (JSON, a cut answer, an error page): every "Token" member name
    // followed by a colon has its value replaced.
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find(TokenName); at != std::string_view::npos; at = text.find(TokenName, at)) {
        size_t i = at + TokenName.size();
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') {
            at = i;
            continue;
        }
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        size_t end = ValueEnd(text, i);
        out.append(text.substr(copied, i - copied));
        out.append(Hidden);
        copied = at = end;
    }
    out.append(text.substr(copied));
    return out;
}
