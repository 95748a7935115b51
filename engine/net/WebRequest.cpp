/*
 * Runs HTTP(S) and file transfers on libcurl's multi interface without blocking the frame, unless
 * lockstep is on. `Send` configures an easy handle and hands the request to one process-wide
 * poller; a pump component hooked into the runtime's Events phase polls it every frame. Curl's
 * write callbacks fill the body and headers, then `Finish` turns curl's code and the HTTP status
 * into a result and runs the completion. The poller's lists hold a shared reference, so a request
 * lives until done even if its caller drops it. Nothing here locks: call it from the thread that
 * runs the frames.
 */
#include "engine/net/WebRequest.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace engine {

// The transfers of one runtime, driven by a hidden component so that they end with the runtime.
class WebRequestPump : public Component {
public:
    std::string TypeName() const override { return "WebRequestPump"; }
    void Awake() override;
    void OnDestroy() override;
    // Id of the frame hook; 0 means none was added, and `OnDestroy` then has nothing to remove.
    int hook = 0;
};

// Shared by every request and runtime in the process. A sent request sits in `active` once curl
// has its handle, or in `waiting` until a lockstep poll picks it up; leaving these lists drops the
// poller's reference to it.
struct WebRequestPoller {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest>> active; // kept alive until done
    // In lockstep: sent this frame, added to the transfers at the next frame's poll.
    std::vector<std::shared_ptr<WebRequest>> waiting;
    bool lockstep = false;
    Ref<WebRequestPump> pump;

    static WebRequestPoller& Get() {
        static WebRequestPoller p;
        return p;
    }
    ~WebRequestPoller() {
        if (multi)
            curl_multi_cleanup(multi);
    }
    // Created on first use, and again after `CloseIdleConnections` has set it to null.
    CURLM* Multi() {
        if (!multi) {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            multi = curl_multi_init();
        }
        return multi;
    }
    // Reuses the pump only if it belongs to the current runtime; a pump left from another one
    // would not be driven by this runtime's frames. With no current runtime no pump is made, so
    // nothing polls the request yet.
    void EnsurePump() {
        if (!Runtime::HasCurrent())
            return;
        if (WebRequestPump* p = pump.Get(); p && &p->GetNode().GetRuntime() == &Runtime::Current())
            return;
        Node* n = Node::Create("WebRequests");
        pump = n->AddComponent<WebRequestPump>();
    }
    void Poll() {
        if (lockstep) {
            RunWaiting();
            return;
        }
        if (!multi || active.empty())
            return;
        int running = 0;
        // Does whatever work is ready and returns at once, so a slow peer does not hold up the
        // frame.
        curl_multi_perform(multi, &running);
        int left = 0;
        // Results are copied out before any is handled: a curl message becomes invalid once its
        // handle is removed, and a completion may send or abort requests and so change `active`.
        std::vector<std::pair<CURL*, CURLcode>> done;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE)
                done.emplace_back(msg->easy_handle, msg->data.result);
        for (auto& [easy, code] : done) {
            // Looked up afresh for each result, since an earlier completion in this loop may have
            // aborted this request; it is then no longer listed and gets no second completion.
            auto it = std::find_if(active.begin(), active.end(), [e = easy](auto& r) { return r->easy_ == e; });
            if (it == active.end())
                continue;
            // Keeps the request alive through `Finish` after its entry in `active` is erased.
            std::shared_ptr<WebRequest> req = *it;
            active.erase(it);
            curl_multi_remove_handle(multi, easy);
            req->Finish(static_cast<int>(code), req->errorBuffer_);
        }
    }
    // Lockstep: the requests sent before this frame, each to its end before the next one starts;
    // those their completions send wait for the next frame.
    void RunWaiting() {
        // Swapping empties `waiting` first, so a completion that calls `Send` queues for the next
        // frame instead of growing the batch being walked.
        std::vector<std::shared_ptr<WebRequest>> batch;
        batch.swap(waiting);
        for (auto& req : batch) {
            if (req->IsDone())
                continue; // aborted while it waited
            active.push_back(req);
            curl_multi_add_handle(multi, req->easy_);
            // Blocks the frame until this request is done or has been taken out of `active`. That
            // fixes the order of completions: with A and B queued, A's completion has returned
            // before B starts.
            while (!req->IsDone() && std::find(active.begin(), active.end(), req) != active.end()) {
                int running = 0;
                curl_multi_perform(multi, &running);
                bool finished = false;
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                    if (msg->msg != CURLMSG_DONE || msg->easy_handle != req->easy_)
                        continue;
                    CURLcode code = msg->data.result;
                    std::erase(active, req);
                    curl_multi_remove_handle(multi, req->easy_);
                    req->Finish(static_cast<int>(code), req->errorBuffer_);
                    finished = true;
                    break;
                }
                // Sleeps until a socket has activity, at most 100 ms, instead of spinning on
                // `curl_multi_perform`.
                if (!finished && running > 0)
                    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
    }
    // Ends every request, started or queued, without running its completion; code waiting on one
    // sees it as done with result Aborted. The copied list keeps the requests alive while both
    // poller lists are emptied.
    void AbortAll(const char* why) {
        auto list = active;
        list.insert(list.end(), waiting.begin(), waiting.end());
        waiting.clear();
        active.clear();
        for (auto& r : list) {
            if (multi && r->easy_)
                curl_multi_remove_handle(multi, r->easy_);
            r->result_ = WebRequest::Result::Aborted;
            r->error_ = why;
        }
    }
};

void WebRequestPump::Awake() {
    hook = GetNode().GetRuntime().AddHook(FrameHook::Events, [](float) { WebRequestPoller::Get().Poll(); });
}

// Unhooks before aborting, so no later frame of this runtime polls through this hook.
void WebRequestPump::OnDestroy() {
    if (hook)
        GetNode().GetRuntime().RemoveHook(hook);
    WebRequestPoller::Get().AbortAll("WebRequest: the runtime ended before the request was done");
}

// The transfer's write callbacks, friends of the request.
struct WebRequestWriter {
    // Curl calls this for each chunk received. A cap of 0 means no limit. With a cap of 1000 and
    // 900 bytes held, a chunk of 100 is kept, but one of 200 would make 1100 and ends the
    // transfer; `tooLarge_` tells `Finish` why.
    static size_t Body(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        size_t n = size * count;
        if (r->maxBodyBytes_ && r->body_.size() + n > r->maxBodyBytes_) {
            r->tooLarge_ = true;
            return 0; // the transfer stops with a write error
        }
        r->body_.append(data, n);
        return n;
    }
    // Called once per header line. Names are stored in lower case, so "Content-Type: text/html" is
    // kept as "content-type" with value "text/html"; a repeated name keeps the last value. Values
    // are cut to 1024 characters.
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.rfind("HTTP/", 0) == 0) {
            r->statusLine_ = std::string(line); // a new response (after a redirect): its own headers
            r->responseHeaders_.clear();
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            if (r->responseHeaders_.size() < 100) // a peer cannot grow the map without bound
                r->responseHeaders_[name] = std::string(value.substr(0, 1024));
        }
        // Ignored lines also report their full size, because curl treats a smaller count as a
        // failure.
        return size * count;
    }
};

// Lowercases the name to match how the headers were stored; an absent header gives an empty
// string.
std::string WebRequest::ResponseHeader(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    auto it = responseHeaders_.find(key);
    return it == responseHeaders_.end() ? std::string() : it->second;
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->url_ = std::move(url);
    return r;
}

// With an empty `contentType` no header is set here, and curl sends its own default for a POST,
// application/x-www-form-urlencoded.
std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->url_ = std::move(url);
    r->method_ = "POST";
    r->requestBody_ = std::move(body);
    if (!contentType.empty())
        r->headers_["Content-Type"] = contentType;
    return r;
}

// The handle must leave the multi handle before it is cleaned up, and the header list goes last
// because the handle refers to it without owning it.
WebRequest::~WebRequest() {
    if (easy_) {
        if (WebRequestPoller::Get().multi)
            curl_multi_remove_handle(WebRequestPoller::Get().multi, easy_);
        curl_easy_cleanup(easy_);
    }
    if (headerList_)
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

// Does nothing while a request is active or queued, as their handles depend on the multi handle.
void WebRequest::CloseIdleConnections() {
    WebRequestPoller& p = WebRequestPoller::Get();
    if (!p.multi || !p.active.empty() || !p.waiting.empty())
        return;
    curl_multi_cleanup(p.multi); // with it the connection cache; the next request opens a new one
    p.multi = nullptr;
}

// A request still queued for lockstep counts as in flight too.
int WebRequest::InFlight() {
    auto& poller = WebRequestPoller::Get();
    return static_cast<int>(poller.active.size() + poller.waiting.size());
}

void WebRequest::SetLockstep(bool on) {
    WebRequestPoller::Get().lockstep = on;
}
bool WebRequest::Lockstep() {
    return WebRequestPoller::Get().lockstep;
}

// The condition holds its own reference, so the request outlives the wait even if the caller lets
// go of it.
WaitAwaiter WebRequest::Wait() {
    std::shared_ptr<WebRequest> self = shared_from_this();
    return WaitUntil([self] { return self->IsDone(); });
}

// A request can be sent once; later calls are ignored, along with their completion. If setup
// fails, the completion runs before `Send` returns; otherwise it runs from a later poll or from
// `Abort`.
void WebRequest::Send(std::function<void(WebRequest&)> onComplete) {
    if (sent_)
        return;
    sent_ = true;
    onComplete_ = std::move(onComplete);
    auto& poller = WebRequestPoller::Get();
    CURL* easy = curl_easy_init();
    if (!poller.Multi() || !easy) {
        if (easy)
            curl_easy_cleanup(easy);
        result_ = Result::ConnectionError;
        error_ = "WebRequest::Send(): the transfer could not be set up";
        if (onComplete_)
            onComplete_(*this);
        return;
    }
    easy_ = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Only http and https answers are capped; local files may be any size. The curl option refuses
    // an answer whose announced length is too big, while `WebRequestWriter::Body` catches one that
    // announces none.
    if (url_.rfind("http", 0) == 0) {
        maxBodyBytes_ = MaxAnswerBytes;
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerBytes));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestWriter::Body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestWriter::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Keeps curl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server may redirect to http or https only, so it cannot steer a request to a local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Seconds become milliseconds: 2.5 gives 2500. At 0 or below the option is left at curl's
    // default.
    if (timeout_ > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ * 1000));
    if (connectTimeout_ > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_ * 1000));
    if (method_ == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Curl keeps this pointer and does not copy the data, so `requestBody_` must stay
        // unchanged until the transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody_.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    }
    curl_slist* list = nullptr;
    for (auto& [k, v] : headers_)
        list = curl_slist_append(list, (k + ": " + v).c_str());
    if (method_ == "POST")
        list = curl_slist_append(list, "Expect:"); // no 100-continue round trip
    // Curl does not copy the list either; the request keeps it until its destructor.
    headerList_ = list;
    if (list)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);

    poller.EnsurePump();
    if (poller.lockstep) {
        poller.waiting.push_back(shared_from_this());
        return;
    }
    poller.active.push_back(shared_from_this());
    curl_multi_add_handle(poller.multi, easy);
}

// Runs the completion before returning, with result Aborted. A request that is already done is
// left alone.
void WebRequest::Abort() {
    if (IsDone())
        return;
    auto& poller = WebRequestPoller::Get();
    auto it = std::find_if(poller.active.begin(), poller.active.end(), [this](auto& r) { return r.get() == this; });
    // The poller's entry may be the last reference; without this one, erasing it would destroy the
    // object while `Abort` still uses it.
    std::shared_ptr<WebRequest> keep;
    if (it != poller.active.end()) {
        keep = *it;
        poller.active.erase(it);
    }
    auto queued =
        std::find_if(poller.waiting.begin(), poller.waiting.end(), [this](auto& r) { return r.get() == this; });
    if (queued != poller.waiting.end()) {
        keep = *queued;
        poller.waiting.erase(queued);
    }
    if (easy_ && poller.multi)
        curl_multi_remove_handle(poller.multi, easy_);
    result_ = Result::Aborted;
    error_ = "WebRequest: aborted";
    if (onComplete_)
        onComplete_(*this);
}

// Expects the handle to be out of the multi handle and the request out of `active`. The result is
// set before the completion runs, so the completion sees the final state.
void WebRequest::Finish(int curlCode, const char* curlError) {
    auto code = static_cast<CURLcode>(curlCode);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    bool isHttp = url_.rfind("http", 0) == 0;
    responseCode_ = isHttp ? status : 0;
    // Tested first, because a body stopped by the size cap otherwise arrives as a plain write
    // error. The partial body is dropped and its memory released.
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        result_ = Result::ConnectionError;
        error_ = "WebRequest: the answer is larger than " + std::to_string(MaxAnswerBytes) + " bytes";
        body_.clear();
        body_.shrink_to_fit();
    } else if (code != CURLE_OK) {
        result_ = Result::ConnectionError;
        error_ = curlError && *curlError ? curlError : curl_easy_strerror(code);
    } else if (isHttp && status >= 400) {
        // Curl reports a 404 as a successful transfer, so the status is judged here. The body
        // stays readable; the error is the status line, such as "HTTP/1.1 404 Not Found", or "HTTP
        // 404" if none was received.
        result_ = Result::ProtocolError;
        error_ = statusLine_.empty() ? "HTTP " + std::to_string(status) : statusLine_;
    } else {
        result_ = Result::Success;
    }
    if (onComplete_) {
        // An exception is logged here so that one failing completion does not stop the poll loop
        // from finishing the other requests.
        try {
            onComplete_(*this);
        } catch (const std::exception& e) {
            Log::Error(std::string("WebRequest::Finish(): the completion of ") + url_ + " failed: " + e.what());
        }
    }
}

} // namespace engine
