#include "server/lib/GameServer.h"

#include "engine/crypto/Key.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace server {
namespace {

HttpAnswer Refusal(int status, const std::string& reason) {
    return {status, nlohmann::json{{"Error", reason}}.dump(), "application/json"};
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
    int workers = options.workers < 1 ? 1 : options.workers;
    std::string dbError;
    s->db_ = Database::Open(options.database, &dbError, options.dbPool > 0 ? options.dbPool : workers + 2,
                           options.dbPooler);
    if (!s->db_) return fail(dbError);
    s->service_ = std::make_unique<GameService>(*s->db_, *key, options.service);

    HttpOptions http;
    http.host = options.host;
    http.port = options.port;
    http.certFile = options.certFile;
    http.keyFile = options.keyFile;
    http.workers = workers;
    http.headerSeconds = std::max(1, options.headerSeconds);
    http.bodySeconds = std::max(1, options.bodySeconds);
    http.keepAliveSeconds = std::max(1, options.keepAliveSeconds);
    http.maxBodyBytes = MaxBodyBytes;
    http.maxConnections = std::max(1, options.maxConnections);
    http.maxConnectionsPerClient = std::max(1, options.maxConnectionsPerClient);
    http.trustedProxies = options.trustedProxies;
    http.accessLog = options.accessLog;
    GameServer* self = s.get();
    std::string httpError;
    s->http_ = HttpLayer::Create(http, [self](const HttpRequest& r) { return self->Route(r); }, &httpError);
    if (!s->http_) return fail(httpError);
    return s;
}

GameServer::~GameServer() { Stop(); }

HttpAnswer GameServer::Route(const HttpRequest& r) {
    bool post = r.method == "POST", get = r.method == "GET";
    if (r.path == "/ctime" && (post || get)) {
        Answer a = service_->Time();
        return {a.status, a.body, a.contentType};
    }
    if (r.path == "/health" && get) {
        Database::ReadMostly reads;
        bool up = db_->Ping();
        return {up ? 200 : 503,
                nlohmann::ordered_json{{"Status", up ? "ok" : "database unavailable"}, {"Database", db_->Kind()}}.dump(),
                "application/json"};
    }
    if (r.path.rfind("/orb/", 0) == 0 && post) {
        // A login or an energy query writes only on a new day or when energy has regenerated.
        std::optional<Database::ReadMostly> reads;
        if (r.path == "/orb/login" || r.path == "/orb/strength") reads.emplace();
        Answer a = service_->Handle(r.path, r.body, RequestInfo{r.clientAddress});
        return {a.status, std::move(a.body), a.contentType, a.retryAfterSeconds};
    }
    if (r.path == "/ctime" || r.path == "/health" || r.path.rfind("/orb/", 0) == 0)
        return Refusal(405, "not a method of this endpoint");
    return Refusal(404, "no such endpoint");
}

void GameServer::Start() {
    if (http_) http_->Start();
}

void GameServer::Run() {
    http_->Start();
    http_->Wait();
}

void GameServer::Stop() {
    if (http_) http_->Stop();
}

std::string GameServer::Origin() const {
    std::string host = options_.host == "0.0.0.0" ? "127.0.0.1" : options_.host;
    return fmt::format("{}://{}:{}", http_->Tls() ? "https" : "http", host, http_->Port());
}

} // namespace server
