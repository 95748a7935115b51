// The reference game server over HTTP(S): the event-driven layer of HttpLayer.h in front of the
// service, the endpoints of the server API under "/orb", the time service "/ctime", liveness
// "/health", readiness "/ready" (the database takes a write), the counters "/metrics", request
// bodies up to 64 KiB, one access-log line per request and an error-log line per refusal (see
// ServerLog.h).
//
// The game embeds it on a loopback port; trayfall-server runs it alone.
#pragma once

#include "server/lib/GameService.h"
#include "server/lib/HttpLayer.h"
#include "server/lib/Metrics.h"
#include "server/lib/ServerLog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    // A SQLite file (or "sqlite:FILE") or a "postgresql://" address.
    std::string database;
    // Both set: HTTPS with this certificate chain and private key (PEM files).
    std::string certFile, keyFile;
    // Threads that decipher requests and run their transactions; the network loop never waits
    // for them.
    int workers = 16;
    // PostgreSQL connections this process keeps (0: one per worker and two more).
    int dbPool = 0;
    // The PostgreSQL address is a pooler in transaction mode (pgbouncer): statements go unnamed.
    bool dbPooler = false;
    // Seconds a request's header, then its body, may take to arrive, and an idle keep-alive
    // connection is kept.
    int headerSeconds = 10, bodySeconds = 10, keepAliveSeconds = 5;
    // Open connections in all and from one client address (a trusted proxy counts in all only).
    int maxConnections = 20000;
    int maxConnectionsPerClient = 256;
    // The shared payload key, 64 hexadecimal digits.
    std::string payloadKeyHex;
    ServiceOptions service;
    // Peers whose X-Forwarded-For names the client (a load balancer in front); anyone else's header
    // is ignored and the peer address is the client's.
    std::vector<std::string> trustedProxies;
    // Receive each access-log line and each error-log line (without a line end); none: no such log.
    std::function<void(const std::string&)> accessLog;
    std::function<void(const std::string&)> errorLog;
    LogFormat logFormat = LogFormat::Text;
};

class GameServer {
public:
    static constexpr size_t MaxBodyBytes = 64 * 1024;

    // Opens the database and binds the address; none, with `error`, when either fails.
    static std::unique_ptr<GameServer> Create(const ServerOptions& options, std::string* error);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Serves on threads of its own until Stop.
    void Start();
    // Serves until Stop (from another thread or a signal handler's thread).
    void Run();
    void Stop();

    int Port() const { return http_->Port(); }
    // "http://127.0.0.1:PORT" (https with a certificate).
    std::string Origin() const;
    Database& Db() { return *db_; }
    GameService& Service() { return *service_; }
    HttpLayer& Http() { return *http_; }
    Metrics& Counters() { return metrics_; }

private:
    GameServer() = default;
    HttpAnswer Route(const HttpRequest& request);
    // The logs and counters of an answer that has gone out.
    void Answered(const HttpRequest& request, const HttpAnswer& answer, int64_t micros);

    ServerOptions options_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<GameService> service_;
    Metrics metrics_;
    std::unique_ptr<HttpLayer> http_;
};

} // namespace server
