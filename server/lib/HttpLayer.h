// The server's HTTP/1.1 layer: an event loop (Asio and Beast) that holds every connection without
// a thread of its own, and a pool of workers that runs the handler (deciphering, the database), so
// a slow client or a slow database never holds the loop. Each connection gets a deadline for its
// request header, one for its body and one for waiting idle between keep-alive requests; the layer
// caps connections in all and per client address. What the layer refuses itself (a malformed
// request, a body over the limit, a header or body that does not arrive in time, one connection
// too many) is answered {"Error": "..."} like the service's refusals.
//
// After each answer has gone out, the layer tells its owner (off the loop, on a worker) what was
// asked and answered and how long it took, for its logs and counters; the layer writes no log of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct HttpRequest {
    std::string method, path, body;
    // The peer's address, and the client's: the peer's, unless the peer is a trusted proxy whose
    // X-Forwarded-For then names the client.
    std::string peer, clientAddress;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // More header fields ("Retry-After", "X-Request-Id").
    std::vector<std::pair<std::string, std::string>> headers;
    // Never sent, for the owner's logs: the account concerned (0: none) and why it was refused.
    int64_t accountId = 0;
    std::string error;

    HttpAnswer() = default;
    HttpAnswer(int status, std::string body, std::string contentType = "application/json")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}
};

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    // Both set: TLS with this certificate chain and private key (PEM files).
    std::string certFile, keyFile;
    // Threads that run the handler; the loop never waits for them.
    int workers = 16;
    // Threads of the event loop (reading, writing, TLS records).
    int loopThreads = 2;
    // Seconds from a request's first byte to the end of its header, from there to the end of its
    // body, and of idle waiting for the next request on a kept-alive connection.
    int headerSeconds = 10, bodySeconds = 10, keepAliveSeconds = 5;
    size_t maxHeaderBytes = 8 * 1024;
    size_t maxBodyBytes = 64 * 1024;
    // Open connections in all, and from one peer address (trusted proxies count only in all).
    int maxConnections = 20000;
    int maxConnectionsPerClient = 256;
    std::vector<std::string> trustedProxies;
    // Called on a worker once an answer has gone out (the request's body already dropped), with
    // the microseconds from the end of the request to the answer ready; for the layer's own
    // refusals too (then `error` says why).
    std::function<void(const HttpRequest&, const HttpAnswer&, int64_t micros)> answered;
    // Called as a connection is admitted (true) and as it ends (false).
    std::function<void(bool open)> connection;
};

class HttpLayer {
public:
    // Runs on a worker; an exception it throws is answered 500 {"Error":"internal error"}.
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    // Binds the address (and loads the certificate); none, with `error`, when that fails.
    static std::unique_ptr<HttpLayer> Create(const HttpOptions& options, Handler handler, std::string* error);
    ~HttpLayer();
    HttpLayer(const HttpLayer&) = delete;
    HttpLayer& operator=(const HttpLayer&) = delete;

    // Starts the loop and the workers; returns at once.
    void Start();
    // Blocks until Stop has finished (Stop comes from another thread).
    void Wait();
    // Stops accepting, closes idle connections, lets the requests under way be answered (up to
    // a few seconds), then ends the threads. Safe to call twice and from any thread but the loop's.
    void Stop();

    int Port() const;
    bool Tls() const;
    // Connections open now (for tests and the health of the layer).
    int OpenConnections() const;

    class Impl;

private:
    explicit HttpLayer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The client's address for `peer` with the header `forwardedFor`: the last address of the header
// (the one the proxy added itself) when `peer` is trusted, else the peer.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

} // namespace server
