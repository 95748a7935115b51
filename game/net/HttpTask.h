// One HTTP POST to the game server or the time service: named fields written as a compact JSON
// object (in the order they were added), enciphered by HttpUtils unless told not to, sent through
// the engine's web request from a routine on NetManager, and handed whole to one callback when the
// exchange is over, whatever its outcome. The callback decides success by StatusCode alone.
//
//   auto task = std::make_shared<HttpTask>(url, [](HttpTask& t) { if (t.StatusCode() == 200) ...; });
//   task->AddField("Ver", "1.0.0");
//   task->Send();
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class WebRequest;
class Routine;
} // namespace engine

class HttpTask : public std::enable_shared_from_this<HttpTask> {
public:
    using Callback = std::function<void(HttpTask&)>;

    // A dead or unreachable server reaches the failure path instead of holding the game forever.
    static constexpr float ConnectTimeoutSeconds = 10;
    static constexpr float TimeoutSeconds = 30;

    std::shared_ptr<engine::WebRequest> webRequest; // created when the task is sent
    std::string uri;
    nlohmann::ordered_json dic = nlohmann::ordered_json::object();
    Callback callback;
    bool encrypt = true;

    HttpTask(std::string uri, Callback callback, bool encrypt = true);
    ~HttpTask();

    // A text field (none writes null) or an integer field. A name added twice throws
    // std::invalid_argument.
    void AddField(const std::string& fieldName, std::optional<std::string> value);
    void AddField(const std::string& fieldName, const char* value);
    void AddField(const std::string& fieldName, int32_t value);
    void AddField(const std::string& fieldName, int64_t value);

    // Starts the exchange as a routine on NetManager and returns at once. The task must be owned
    // by a shared_ptr; it lives until its callback has run.
    void Send();

    // The response's HTTP status, or 0 when no response arrived.
    int64_t StatusCode() const;
    // The response body as text; reading it writes it to the debug log with every "Token" hidden.
    std::string DataAsText() const;

    // The body that Send puts on the wire: empty without fields, else the JSON text, enciphered
    // when `encrypt` is set.
    std::string BodyText() const;

    // `text` with the value of every "Token" member replaced by "(hidden)" (JSON or not).
    static std::string HideTokens(std::string_view text);

private:
    static engine::Routine SendRoutine(std::shared_ptr<HttpTask> task);
    void AddChecked(const std::string& fieldName, nlohmann::ordered_json value);
};
