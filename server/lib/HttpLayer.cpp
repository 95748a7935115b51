/*
 * Serves HTTP/1.1, plain or over TLS, and passes each well-formed request to the handler given at
 * creation. Create() binds the port, Start() runs the network loop on its threads, and Stop() ends
 * both the loop and the worker pool. An accepted socket is counted against the connection caps,
 * then owned by a session that lives as long as one of its pending operations refers to it.
 * Network steps run on the session's strand, while the handler and the answered callback run on
 * the pool, so slow work there does not hold up the loop. The counts, the session list and the
 * life-cycle flags are shared between threads under one mutex.
 */
#include "server/lib/HttpLayer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The header is believed only when the peer itself is a listed proxy, since a direct client can
// write what it likes there. The last entry counts, being the one the nearest proxy appended.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) return peer;
    // With "a, b" the comma is at 1, so the rest is " b" and trims to "b". An entry of spaces only
    // finds no other character: the first erase empties it, the second has nothing to do, and the
    // peer is returned.
    size_t comma = forwardedFor.rfind(',');
    std::string last = comma == std::string::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? peer : last;
}

namespace {

// The reason goes out to the client as the JSON "Error" and is kept in `error` for the answered
// callback too, so it must hold nothing the client may not read.
HttpAnswer Refusal(int status, const std::string& reason) {
    HttpAnswer a{status, nlohmann::json{{"Error", reason}}.dump(), "application/json"};
    a.error = reason;
    return a;
}

// The layer's own refusal of a request that did not arrive whole and well-formed; none when the
// client simply went away (nothing to answer).
std::optional<HttpAnswer> RefusalOfReadError(const beast::error_code& ec, const HttpOptions& o) {
    if (ec == beast::error::timeout) return Refusal(408, "the request did not arrive in time");
    // The limits and the bad length belong to the same error category as the general test below,
    // so they must be tested first or they would all turn into 400.
    if (ec == http::error::body_limit)
        return Refusal(413, fmt::format("the body is larger than {} KiB", o.maxBodyBytes / 1024));
    if (ec == http::error::header_limit)
        return Refusal(431, fmt::format("the header is larger than {} KiB", o.maxHeaderBytes / 1024));
    if (ec == http::error::bad_content_length) return Refusal(400, "the Content-Length is not valid");
    // bad_target serves only to name the category of HTTP parse errors. The two codes left out
    // mean that the stream ended, between messages or inside one; they and plain socket errors
    // give no answer.
    if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
        return Refusal(400, "the request is not well-formed HTTP/1.1");
    return std::nullopt;
}

// A server that holds thousands of connections needs as many file descriptors as the system lets
// the process have.
void RaiseDescriptorLimit() {
    // Lifts the soft limit to the hard one, which needs no privilege. A failure is ignored and the
    // process goes on with the limit it has.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The part of a session that does not depend on its stream type, so that plain and TLS sessions
// fit in one list and Stop() can close either.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Closes the connection at its next idle moment (at once when idle now).
    virtual void Close() = 0;
};

} // namespace

// The state behind HttpLayer. Members are destroyed in reverse order of declaration, so what a
// dying session still uses in Release() (the options, the mutex, the list and the counts) has to
// stay above the loop.
class HttpLayer::Impl {
public:
    // `options` is declared first and so is already filled when the pool size is read from it; `o`
    // has been moved from by then. A worker count of zero or less becomes one.
    Impl(HttpOptions o, Handler h)
        : options(std::move(o)), handler(std::move(h)), workers(static_cast<size_t>(std::max(1, options.workers))),
          acceptor(loop) {}

    HttpOptions options;
    Handler handler;
    // The open connections, by peer address, under `mutex`. Declared before the loop: a session
    // that the loop's destruction ends leaves this list.
    mutable std::mutex mutex;
    // Signalled when a connection is released and when the stop is complete; Stop() and Wait()
    // sleep on it with `mutex`.
    std::condition_variable changed;
    std::list<std::weak_ptr<SessionBase>> sessions;
    std::unordered_map<std::string, int> perPeer;
    // Admitted connections only. A refused one is never counted, so its session must not call
    // Release().
    int open = 0;
    // Each flag goes from false to true once and never back, so a stopped layer cannot be started
    // again.
    bool started = false, stopping = false, stopped = false;
    // Outlives the loop: the sessions' TLS streams refer to it.
    std::optional<asio::ssl::context> tls;
    asio::io_context loop;
    asio::thread_pool workers;
    tcp::acceptor acceptor;
    // Keeps the loop's run() from returning while there is nothing to do; Stop() drops it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::vector<std::thread> loopThreads;
    int port = 0;

    // Used to exempt trusted proxies from the cap per address, since one proxy carries the
    // connections of many clients.
    bool Trusted(const std::string& peer) const {
        const auto& t = options.trustedProxies;
        return std::find(t.begin(), t.end(), peer) != t.end();
    }

    // Counts a new connection from `peer`: "" when admitted, else why not.
    std::string Admit(const std::string& peer) {
        // The tests and the counting share one lock, so two connections arriving together cannot
        // both take the last place.
        std::lock_guard lock(mutex);
        if (stopping) return "the server is stopping";
        if (open >= options.maxConnections) return "too many connections";
        if (!Trusted(peer) && perPeer[peer] >= options.maxConnectionsPerClient)
            return "too many connections from this address";
        ++open;
        ++perPeer[peer];
        // Called with `mutex` held, here and in Release(): the callback must not call back into
        // functions that take it, such as OpenConnections().
        if (options.connection) options.connection(true);
        return {};
    }
    // The list holds weak pointers and so keeps no session alive. The returned iterator stays
    // valid while other sessions come and go, which lets Release() erase its entry directly.
    std::list<std::weak_ptr<SessionBase>>::iterator Register(std::weak_ptr<SessionBase> s) {
        std::lock_guard lock(mutex);
        return sessions.insert(sessions.end(), std::move(s));
    }
    void Release(const std::string& peer, std::list<std::weak_ptr<SessionBase>>::iterator at) {
        std::lock_guard lock(mutex);
        sessions.erase(at);
        --open;
        // Dropping the entry at zero keeps the map from growing with every address that once
        // connected.
        if (--perPeer[peer] == 0) perPeer.erase(peer);
        if (options.connection) options.connection(false);
        changed.notify_all();
    }

    // Reports a finished exchange from the pool, so reports may run at the same time as each other
    // and as handlers.
    void Answered(HttpRequest request, HttpAnswer answer, int64_t micros) {
        if (!options.answered) return;
        asio::post(workers, [this, request = std::move(request), answer = std::move(answer), micros] {
            options.answered(request, answer, micros);
        });
    }

    void Accept();
    void Serve(tcp::socket socket);
};

namespace {

// One connection: wait idle for a request, read its header and then its body under their
// deadlines, hand it to a worker, write the answer, and go back to waiting. `Stream` is the plain
// TCP stream or TLS over it.
template <class Stream> class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(HttpLayer::Impl& layer, Stream stream, std::string peer)
        : layer_(layer), stream_(std::move(stream)), peer_(std::move(peer)), deadline_(stream_.get_executor()) {}
    // The last reference goes when no operation is pending any more, so every way a connection can
    // end gives its place back here. A refused session never registered and returns nothing.
    ~Session() override {
        if (registered_) layer_.Release(peer_, at_);
    }

    // `refusal`: the connection is one too many; it is answered that, then closed.
    void Start(std::string refusal) {
        if (refusal.empty()) {
            registered_ = true;
            at_ = layer_.Register(this->weak_from_this());
        }
        refusal_ = std::move(refusal);
        // The TLS handshake has to finish within the header's time; past it the stream closes
        // itself and the session ends without an answer.
        Tcp().expires_after(std::chrono::seconds(layer_.options.headerSeconds));
        if constexpr (IsTls) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) self->Begin();
            });
        } else {
            Begin();
        }
    }

    void Close() override {
        // Posted to the session's own executor because Stop() calls from another thread, while the
        // flags belong to the strand. When busy, only `closing_` is set: the answer under way is
        // still written, and Answer() or WaitForRequest() then closes.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->closing_ = true;
            if (self->idle_) self->Tcp().close();
        });
    }

private:
    static constexpr bool IsTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

    void Begin() {
        if (!refusal_.empty()) {
            // No request has been read yet, so the log gets "-" for method and path and the bare
            // peer as the client.
            HttpRequest r;
            r.method = r.path = "-";
            r.peer = r.clientAddress = peer_;
            Answer(Refusal(503, refusal_), std::move(r), false);
        } else {
            WaitForRequest();
        }
    }

    // Idle until the next request's first bytes (a pipelined request may already be buffered).
    void WaitForRequest() {
        // Catches a Close() that came while the session was busy, for example during the TLS
        // handshake.
        if (closing_) return Tcp().close();
        if (buffer_.size() > 0) return ReadHeader();
        idle_ = true;
        // Here the stream's own time-out, which closes the connection, is what is wanted: no
        // request has begun, so there is nobody to tell.
        Tcp().expires_after(std::chrono::seconds(layer_.options.keepAliveSeconds));
        stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
            self->idle_ = false;
            if (ec) return; // idle too long, or the client closed: nothing to answer
            self->buffer_.commit(n);
            self->ReadHeader();
        });
    }

    // The header's and the body's deadlines cancel the read without closing the connection (as
    // the stream's own time-out would), so that the client is told why.
    void Arm(int seconds) {
        Tcp().expires_never();
        deadline_.expires_after(std::chrono::seconds(seconds));
        // A wait that had already expired when it was replaced still arrives without an error. Its
        // number gives it away: if it was armed as 3 and Disarm() or a new Arm() has made the
        // count 4, it does nothing, and so cannot cancel a later read.
        deadline_.async_wait([self = this->shared_from_this(), armed = ++armed_](beast::error_code ec) {
            if (ec || armed != self->armed_) return;
            self->timedOut_ = true;
            beast::error_code ignored;
            self->Tcp().socket().cancel(ignored);
        });
    }
    void Disarm() {
        ++armed_;
        deadline_.cancel();
    }

    void ReadHeader() {
        // A parser reads one message only, so each request gets a new one. Bytes read beyond the
        // message stay in `buffer_` for the next.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(layer_.options.maxHeaderBytes));
        parser_->body_limit(layer_.options.maxBodyBytes);
        Arm(layer_.options.headerSeconds);
        http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->RefuseRead(ec);
            // The body gets a full deadline of its own; arming again replaces the header's.
            self->Arm(self->layer_.options.bodySeconds);
            http::async_read(self->stream_, self->buffer_, *self->parser_, [self](beast::error_code ec2, size_t) {
                if (ec2) return self->RefuseRead(ec2);
                self->Disarm();
                self->Dispatch();
            });
        });
    }

    void RefuseRead(beast::error_code ec) {
        Disarm();
        // A read cancelled by the deadline reports only that it was aborted; the flag turns that
        // into the time-out, which is answered with 408.
        if (timedOut_) ec = beast::error::timeout;
        std::optional<HttpAnswer> refusal = RefusalOfReadError(ec, layer_.options);
        // Returning without starting another operation lets go of the session, and its destructor
        // closes the socket.
        if (!refusal) return;
        // As much of the request line as was read (the log shows "-" for none).
        HttpRequest r;
        r.method = std::string(parser_->get().method_string());
        r.path = std::string(parser_->get().target());
        if (r.method.empty()) r.method = "-";
        if (r.path.empty()) r.path = "-";
        r.peer = r.clientAddress = peer_;
        Answer(std::move(*refusal), std::move(r), false);
    }

    void Dispatch() {
        http::request<http::string_body> req = parser_->release();
        parser_.reset();
        // The clock starts once the request is whole, so the reported time covers the wait for a
        // worker and the handler, but not a slow upload.
        auto started = std::chrono::steady_clock::now();
        HttpRequest r;
        r.method = std::string(req.method_string());
        r.path = std::string(req.target());
        r.body = std::move(req.body());
        r.peer = peer_;
        auto forwarded = req.find("X-Forwarded-For");
        r.clientAddress = ClientAddress(peer_, forwarded == req.end() ? std::string() : std::string(forwarded->value()),
                                        layer_.options.trustedProxies);
        bool keepAlive = req.keep_alive();
        Tcp().expires_never();
        // The session starts no read until the answer is written, so pipelined requests are
        // handled one at a time and answered in order.
        asio::post(layer_.workers, [self = this->shared_from_this(), r = std::move(r), keepAlive, started]() mutable {
            HttpAnswer a;
            try {
                a = self->layer_.handler(r);
            } catch (...) {
                // An exception must not leave the worker thread. The client gets a fixed text, and
                // the connection may still be kept open.
                a = Refusal(500, "internal error");
            }
            // The request travels on to the answered callback, but its body does not: the memory
            // is freed before the write, and the callback sees an empty body.
            r.body.clear();
            r.body.shrink_to_fit();
            // Back to the strand, since Answer() touches the stream and the session's flags.
            asio::post(self->stream_.get_executor(),
                       [self, a = std::move(a), r = std::move(r), keepAlive, started]() mutable {
                           self->started_ = started;
                           self->Answer(std::move(a), std::move(r), keepAlive);
                       });
        });
    }

    // Writes `a`; then waits for the next request, or closes (a refusal, Connection: close).
    void Answer(HttpAnswer a, HttpRequest r, bool keepAlive) {
        // A closing layer overrides the client's wish, and the client learns of it from the
        // Connection header.
        keepAlive = keepAlive && !closing_;
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status), 11);
        res->set(http::field::content_type, a.contentType);
        for (const auto& h : a.headers) res->set(h.first, h.second);
        res->keep_alive(keepAlive);
        res->body() = std::move(a.body);
        // Sets the Content-Length from the body, so it has to come after the body is in place.
        res->prepare_payload();
        // Taken before the write, so a slow client does not lengthen it. Refusals made by the
        // layer have no start time and report 0.
        long long micros = started_ ? std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - *started_)
                                          .count()
                                    : 0;
        started_.reset();
        Tcp().expires_after(std::chrono::seconds(layer_.options.bodySeconds));
        // The write refers to `*res` until it completes, so the handler holds the shared pointer.
        // The exchange is reported even when the write fails.
        http::async_write(stream_, *res, [self = this->shared_from_this(), res, a = std::move(a), r = std::move(r),
                                          keepAlive, micros](beast::error_code ec, size_t) mutable {
            self->layer_.Answered(std::move(r), std::move(a), micros);
            if (ec) return;
            if (keepAlive) return self->WaitForRequest();
            self->LingerAndClose();
        });
    }

    // Ends the sending side and reads (and drops) what the client still sends for a moment, so
    // that the answer is not lost to a reset of a connection with unread data (an oversized body).
    void LingerAndClose() {
        beast::error_code ignored;
        if constexpr (IsTls) {
            Tcp().expires_after(std::chrono::seconds(1));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Tcp().close(); });
        } else {
            Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
            // Set once for the whole drain, not for each read, so a client that keeps sending is
            // cut off after two seconds in all.
            Tcp().expires_after(std::chrono::seconds(2));
            Drain();
        }
    }
    void Drain() {
        // The bytes read are never committed, so the buffer stays empty however much arrives.
        buffer_.consume(buffer_.size());
        stream_.async_read_some(buffer_.prepare(16384), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Tcp().close();
            self->Drain();
        });
    }

    HttpLayer::Impl& layer_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string refusal_;
    std::list<std::weak_ptr<SessionBase>>::iterator at_;
    asio::steady_timer deadline_;
    unsigned armed_ = 0;
    bool registered_ = false, idle_ = false, closing_ = false, timedOut_ = false;
    // When the request being answered had arrived whole.
    std::optional<std::chrono::steady_clock::time_point> started_;
};

} // namespace

void HttpLayer::Impl::Accept() {
    // Each socket gets a strand of its own, so one session's completions never overlap although
    // several threads run the loop. A closed acceptor ends the chain of accepts.
    acceptor.async_accept(asio::make_strand(loop), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors: wait a moment instead of spinning on the error.
            auto timer = std::make_shared<asio::steady_timer>(loop, std::chrono::milliseconds(50));
            // The handler holds the timer; without that reference it would be destroyed on return
            // and the wait cancelled at once.
            timer->async_wait([this, timer](beast::error_code) { Accept(); });
            return;
        }
        Serve(std::move(socket));
        Accept();
    });
}

void HttpLayer::Impl::Serve(tcp::socket socket) {
    beast::error_code ec;
    tcp::endpoint remote = socket.remote_endpoint(ec);
    // The client has already gone. This comes before Admit(), so there is no count to undo.
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);
    // An IPv4 client on an IPv6 socket shows up as a mapped address. Turning it back into plain
    // IPv4 text makes it match the trusted proxies and the per-address counts.
    std::string peer = remote.address().is_v6() && remote.address().to_v6().is_v4_mapped()
                           ? asio::ip::make_address_v4(asio::ip::v4_mapped, remote.address().to_v6()).to_string()
                           : remote.address().to_string();
    std::string refusal = Admit(peer);
    {
        // Past the cap in all nothing more is spent on the connection.
        std::lock_guard lock(mutex);
        // The socket closes unanswered on return. A client over its own cap, with room left in
        // all, goes on to a session that answers 503.
        if (!refusal.empty() && (stopping || open >= options.maxConnections)) return;
    }
    if (tls) {
        auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), peer);
        s->Start(std::move(refusal));
    } else {
        auto s = std::make_shared<Session<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)), peer);
        s->Start(std::move(refusal));
    }
}

HttpLayer::HttpLayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<HttpLayer> HttpLayer::Create(const HttpOptions& options, Handler handler, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<HttpLayer> {
        if (error) *error = "HttpLayer::Create(): " + why;
        return nullptr;
    };
    RaiseDescriptorLimit();
    auto impl = std::make_unique<Impl>(options, std::move(handler));
    // An empty certificate path means plain HTTP. With TLS, the options below leave version 1.2
    // and newer.
    if (!options.certFile.empty()) {
        try {
            impl->tls.emplace(asio::ssl::context::tls_server);
            impl->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                   asio::ssl::context::no_tlsv1_1);
            impl->tls->use_certificate_chain_file(options.certFile);
            impl->tls->use_private_key_file(options.keyFile, asio::ssl::context::pem);
        } catch (const std::exception&) {
            return fail("the certificate or key could not be loaded");
        }
    }
    beast::error_code ec;
    // Takes a literal address only; a host name is refused, not looked up.
    asio::ip::address address = asio::ip::make_address(options.host, ec);
    if (ec) return fail("cannot listen on " + options.host + ": not an address");
    tcp::endpoint at(address, static_cast<unsigned short>(options.port));
    impl->acceptor.open(at.protocol(), ec);
    // Each step runs only if the one before succeeded, so `ec` still holds the first failure when
    // it is reported.
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(at, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(fmt::format("cannot listen on {}:{}: {}", options.host, options.port, ec.message()));
    // With port 0 the system picks a free one, so the number is read back from the socket. Clients
    // can already connect now, but wait in the queue until Start().
    impl->port = impl->acceptor.local_endpoint().port();
    return std::unique_ptr<HttpLayer>(new HttpLayer(std::move(impl)));
}

HttpLayer::~HttpLayer() { Stop(); }

void HttpLayer::Start() {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        // A second call, or one after Stop(), does nothing.
        if (d.started || d.stopping) return;
        d.started = true;
    }
    d.keepRunning.emplace(d.loop.get_executor());
    asio::post(d.loop, [&d] { d.Accept(); });
    for (int i = 0; i < std::max(1, d.options.loopThreads); ++i) d.loopThreads.emplace_back([&d] { d.loop.run(); });
}

void HttpLayer::Wait() {
    std::unique_lock lock(impl_->mutex);
    // Returns at once if the layer was never started; otherwise it blocks until Stop() has
    // finished.
    impl_->changed.wait(lock, [&] { return impl_->stopped || !impl_->started; });
}

// Joins the loop threads and the pool, so it must not be called from a handler or a callback
// running on them. A second call returns at once.
void HttpLayer::Stop() {
    Impl& d = *impl_;
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(d.mutex);
        if (d.stopping) return;
        d.stopping = true;
        for (auto& w : d.sessions)
            if (auto s = w.lock()) open.push_back(std::move(s));
    }
    // The acceptor is used by the loop, so it is closed there too; that aborts the pending accept.
    asio::post(d.loop, [&d] {
        beast::error_code ignored;
        d.acceptor.close(ignored);
    });
    for (auto& s : open) s->Close();
    // These references must go before the wait, or the sessions could not end and the count would
    // not reach zero. It must also happen outside the lock: dropping the last one runs Release(),
    // which takes the mutex.
    open.clear();
    {
        // The requests under way are answered; a client that holds its connection past that loses it.
        std::unique_lock lock(d.mutex);
        d.changed.wait_for(lock, std::chrono::seconds(5), [&] { return d.open == 0; });
    }
    d.keepRunning.reset();
    d.loop.stop();
    for (auto& t : d.loopThreads) t.join();
    d.loopThreads.clear();
    // Waits for handlers still running. What they post to the stopped loop is not run, only
    // destroyed together with the loop.
    d.workers.join();
    std::lock_guard lock(d.mutex);
    d.stopped = true;
    d.changed.notify_all();
}

// The port and the TLS context are set in Create() and not changed afterwards, so they are read
// without the lock.
int HttpLayer::Port() const { return impl_->port; }
bool HttpLayer::Tls() const { return impl_->tls.has_value(); }
int HttpLayer::OpenConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

} // namespace server
