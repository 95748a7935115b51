#include "server/lib/GameServer.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace server {
namespace {

// What the logs will say of the request this worker is answering.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local RequestRecord current;

// "3f9a1c-42": this process's random prefix and a count, so that lines of several servers behind
// one balancer do not share an id.
std::string NextRequestId() {
    static const std::string prefix = engine::crypto::HexEncode(engine::crypto::RandomBytes(3));
    static std::atomic<uint64_t> next{1};
    return prefix + "-" + std::to_string(next.fetch_add(1));
}

// The pool of workers: each connection is one task from accept to close, so the tasks running and
// waiting are the open connections.
class CountingPool final : public httplib::TaskQueue {
public:
    CountingPool(size_t workers, Metrics& metrics) : pool_(workers), metrics_(metrics) {}
    void enqueue(std::function<void()> fn) override {
        metrics_.ConnectionOpened();
        pool_.enqueue([this, fn = std::move(fn)] {
            fn();
            metrics_.ConnectionClosed();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    Metrics& metrics_;
};

// The HTTP library listens with a queue of 5 pending connections, too short for a burst of clients
// (the rest see their connection dropped). The listening socket on `port` gets the system's
// largest queue instead: listen() again only changes its length.
void LengthenAcceptQueue(int port) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* e = readdir(fds)) {
        int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(fds)) continue;
        int listening = 0;
        socklen_t len = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
        sockaddr_storage addr{};
        socklen_t alen = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
        int bound = addr.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                    : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port) : -1;
        if (bound == port) ::listen(fd, SOMAXCONN);
    }
    closedir(fds);
}

// The client's address: the peer's, unless the peer is a trusted proxy, whose X-Forwarded-For then
// names it (the last address in the header: the one that proxy added itself).
std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& trusted) {
    if (std::find(trusted.begin(), trusted.end(), req.remote_addr) == trusted.end()) return req.remote_addr;
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    size_t comma = forwarded.rfind(',');
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? req.remote_addr : last;
}

} // namespace

std::unique_ptr<GameServer> GameServer::Create(const ServerOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameServer> {
        if (error) *error = why;
        return nullptr;
    };
    std::optional<engine::crypto::Aes256Key> key = engine::crypto::Aes256Key::FromHex(options.payloadKeyHex);
    if (!key) return fail("GameServer::Create(): the payload key is not 64 hexadecimal digits");
    if (options.certFile.empty() != options.keyFile.empty())
        return fail("GameServer::Create(): HTTPS needs both a certificate and a key");

    std::unique_ptr<GameServer> s(new GameServer());
    s->options_ = options;
    std::string dbError;
    s->db_ = Database::Open(options.database, &dbError, options.workers + 2);
    if (!s->db_) return fail(dbError);
    s->service_ = std::make_unique<GameService>(*s->db_, *key, options.service);

    if (!options.certFile.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!tls->is_valid()) return fail("GameServer::Create(): the certificate or key could not be loaded");
        s->http_ = std::move(tls);
        s->tls_ = true;
    } else {
        s->http_ = std::make_unique<httplib::Server>();
    }
    s->Route();
    int workers = options.workers < 1 ? 1 : options.workers;
    Metrics* metrics = &s->metrics_;
    s->http_->new_task_queue = [workers, metrics] { return new CountingPool(static_cast<size_t>(workers), *metrics); };
    s->http_->set_tcp_nodelay(true);
    s->http_->set_payload_max_length(MaxBodyBytes);
    s->http_->set_keep_alive_max_count(100000);
    s->http_->set_keep_alive_timeout(options.keepAliveSeconds < 1 ? 1 : options.keepAliveSeconds);

    if (options.port == 0) {
        s->port_ = s->http_->bind_to_any_port(options.host);
        if (s->port_ <= 0) return fail("GameServer::Create(): cannot listen on " + options.host);
    } else {
        if (!s->http_->bind_to_port(options.host, options.port))
            return fail(fmt::format("GameServer::Create(): cannot listen on {}:{}", options.host, options.port));
        s->port_ = options.port;
    }
    LengthenAcceptQueue(s->port_);
    return s;
}

GameServer::~GameServer() { Stop(); }

void GameServer::Route() {
    httplib::Server& http = *http_;
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
        requestStart = std::chrono::steady_clock::now();
        current = RequestRecord{};
        current.requestId = NextRequestId();
        res.set_header("X-Request-Id", current.requestId);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto time = [this](const httplib::Request&, httplib::Response& res) {
        Answer a = service_->Time();
        res.set_content(a.body, a.contentType);
    };
    http.Post("/ctime", time);
    http.Get("/ctime", time);
    // Liveness: the process answers. Whether it can do its work is "/ready".
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::ordered_json{{"Status", "ok"}, {"Database", db_->Kind()}}.dump(), "application/json");
    });
    http.Get("/ready", [this](const httplib::Request&, httplib::Response& res) {
        std::string why;
        bool ready = db_->TakesWrite(&why);
        res.status = ready ? 200 : 503;
        if (!ready) current.error = "not ready: the database takes no write: " + why;
        res.set_content(nlohmann::ordered_json{{"Status", ready ? "ready" : "the database takes no write"},
                                               {"Database", db_->Kind()}}
                            .dump(),
                        "application/json");
    });
    http.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics_.Render(db_->Retries()), "text/plain; version=0.0.4; charset=utf-8");
    });
    http.Post(R"(/orb/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        current.client = ClientAddress(req, options_.trustedProxies);
        Answer a = service_->Handle(req.path, req.body, RequestInfo{current.client});
        current.accountId = a.accountId;
        current.error = a.error;
        if (a.databaseError) metrics_.DatabaseError();
        metrics_.Booked(a.booked);
        res.status = a.status;
        if (a.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(a.retryAfterSeconds));
        res.set_content(a.body, a.contentType);
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        current.error = "internal error";
        res.status = 500;
        res.set_content(R"({"Error":"internal error"})", "application/json");
    });
    // Written once the answer has gone out: the access line, the error line of a refusal, the counters.
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                            requestStart)
                          .count();
        // A request refused before routing (an oversized body) has no start of its own.
        if (requestStart.time_since_epoch().count() == 0) micros = 0;
        requestStart = {};
        RequestRecord r = std::move(current);
        current = {};
        if (r.client.empty()) r.client = ClientAddress(req, options_.trustedProxies);
        r.method = req.method;
        r.path = req.path;
        r.status = res.status;
        r.micros = micros;
        metrics_.Request(req.path, res.status, static_cast<double>(micros) / 1e6);
        if (options_.accessLog) options_.accessLog(AccessLine(r, options_.logFormat));
        if (res.status >= 400 && options_.errorLog) {
            // Refused by the HTTP layer itself (no such path, a body over the limit).
            if (r.error.empty()) r.error = res.status == 404 ? "no such path" : fmt::format("HTTP status {}", res.status);
            options_.errorLog(ErrorLine(r, options_.logFormat));
        }
    });
}

void GameServer::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

void GameServer::Run() { http_->listen_after_bind(); }

void GameServer::Stop() {
    if (!http_) return;
    if (thread_.joinable()) {
        // A stop that comes before the thread has started listening would be lost.
        for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        http_->stop();
        thread_.join();
    } else {
        http_->stop();
    }
}

std::string GameServer::Origin() const {
    std::string host = options_.host == "0.0.0.0" ? "127.0.0.1" : options_.host == "::" ? "::1" : options_.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return fmt::format("{}://{}:{}", tls_ ? "https" : "http", host, port_);
}

} // namespace server
