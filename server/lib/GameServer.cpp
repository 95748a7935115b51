#include "server/lib/GameServer.h"

#include "engine/crypto/Key.h"

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace server {
namespace {

thread_local std::chrono::steady_clock::time_point requestStart;

std::string UtcNowText() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

// Keeps the access log to printable characters so a crafted path cannot forge lines.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 200)) out += (c < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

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
    s->http_->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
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
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto time = [this](const httplib::Request&, httplib::Response& res) {
        Answer a = service_->Time();
        res.set_content(a.body, a.contentType);
    };
    http.Post("/ctime", time);
    http.Get("/ctime", time);
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        bool up = db_->Ping();
        res.status = up ? 200 : 503;
        res.set_content(nlohmann::ordered_json{{"Status", up ? "ok" : "database unavailable"}, {"Database", db_->Kind()}}
                            .dump(),
                        "application/json");
    });
    http.Post(R"(/orb/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Answer a = service_->Handle(req.path, req.body, RequestInfo{ClientAddress(req, options_.trustedProxies)});
        res.status = a.status;
        if (a.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(a.retryAfterSeconds));
        res.set_content(a.body, a.contentType);
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(R"({"Error":"internal error"})", "application/json");
    });
    if (options_.accessLog) {
        auto sink = options_.accessLog;
        http.set_logger([sink](const httplib::Request& req, const httplib::Response& res) {
            auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                requestStart)
                              .count();
            // A request refused before routing (an oversized body) has no start of its own.
            if (requestStart.time_since_epoch().count() == 0) micros = 0;
            requestStart = {};
            sink(fmt::format("{} {} {} {} {} in={} out={} {}us", UtcNowText(), Printable(req.remote_addr),
                             Printable(req.method), Printable(req.path), res.status, req.body.size(), res.body.size(),
                             micros));
        });
    }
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
    std::string host = options_.host == "0.0.0.0" ? "127.0.0.1" : options_.host;
    return fmt::format("{}://{}:{}", tls_ ? "https" : "http", host, port_);
}

} // namespace server
