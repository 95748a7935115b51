// The engine's web request: one HTTP(S) exchange (GET, or POST with a raw body) or one local file
// read through a file:// address, carried by libcurl and polled once per frame on the main thread
// (frame step 1). Completion, with the status code, the body's bytes and the error text, is
// delivered on the main thread; a routine can wait for it with `co_await request->Wait()`.
// TLS peers and host names are verified. A web answer (http, https) is held in memory only up to
// MaxAnswerBytes: a larger one fails the exchange rather than the game's memory.
//
//   auto req = engine::WebRequest::Post(url, body, "application/json");
//   req->Send([](engine::WebRequest& r) { if (r.GetResult() == engine::WebRequest::Result::Success) ...; });
#pragma once

#include "engine/core/Routine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, Aborted };

    // The largest web answer body taken (file reads are not capped: bundles are larger).
    static constexpr size_t MaxAnswerBytes = size_t(1) << 20;

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                            std::string contentType = "application/json");

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& Url() const { return url_; }
    const std::string& Method() const { return method_; }
    void SetRequestHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
    // Seconds before the exchange gives up (0: no limit).
    void SetTimeout(float seconds) { timeout_ = seconds; }
    // Seconds the connection (TCP and TLS handshake) may take before the exchange gives up (0: the
    // transport's own default).
    void SetConnectTimeout(float seconds) { connectTimeout_ = seconds; }

    // Starts the exchange; `onComplete` runs on the main thread when it is over (success or not).
    // A request is sent once; a second Send is ignored.
    void Send(std::function<void(WebRequest&)> onComplete = {});
    void Abort();

    bool IsDone() const { return result_ != Result::InProgress; }
    Result GetResult() const { return result_; }
    // The HTTP status (0 for file reads and when no response arrived).
    long ResponseCode() const { return responseCode_; }
    const std::string& Bytes() const { return body_; }
    const std::string& Text() const { return body_; }
    // A header of the final response by name, any case ("" when it did not come).
    std::string ResponseHeader(const std::string& name) const;
    // Why the exchange failed ("" on success); a protocol error reads "HTTP/1.1 404 Not Found".
    const std::string& Error() const { return error_; }

    // Resumes a routine when the request is done.
    WaitAwaiter Wait();

    // Requests in flight in this process.
    static int InFlight();
    // Closes the connections kept open for reuse, when no request is in flight: a server whose
    // shutdown waits for its idle keep-alive connections (the game's own, at exit) then stops at once.
    static void CloseIdleConnections();

    // Lockstep (off by default): every request sent during a frame is carried out at the next
    // frame's event step, one after another in the order sent, and that step waits for them. The
    // game then sees each answer at a frame fixed by its own course, not by the network's pace, and
    // a server sees the requests in the order they were made: a recorded run and its replay
    // exchange the same requests and answers at the same frames. The step waits as long as a
    // request takes: one without a timeout whose peer never answers holds the frame.
    static void SetLockstep(bool on);
    static bool Lockstep();

private:
    friend struct WebRequestPoller;
    friend struct WebRequestWriter;
    WebRequest() = default;
    void Finish(int curlCode, const char* curlError);

    std::string url_;
    std::string method_ = "GET";
    std::string requestBody_;
    std::map<std::string, std::string> headers_;
    float timeout_ = 0;
    float connectTimeout_ = 0;
    std::function<void(WebRequest&)> onComplete_;
    bool sent_ = false;
    Result result_ = Result::InProgress;
    long responseCode_ = 0;
    std::string body_;
    std::string error_;
    std::string statusLine_;
    std::map<std::string, std::string> responseHeaders_; // names in lower case
    size_t maxBodyBytes_ = 0;                            // 0: no cap
    bool tooLarge_ = false;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    char errorBuffer_[256] = {};
};

} // namespace engine
