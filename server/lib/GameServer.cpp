/*
 * Assembles the server and turns each HTTP request into an answer, a log line and counter updates.
 * Create builds the parts in dependency order: key, database, service, then the HTTP layer, which
 * calls back into this object. Route picks the answer, and Answered later records it. The two are
 * linked by the answer itself: its request id header, account id and error text are what the logs
 * show.
 */
#include "server/lib/GameServer.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>

namespace server {
namespace {

constexpr const char* RequestIdHeader = "X-Request-Id";

// "3f9a1c-42": this process's random prefix and a count, so that lines of several servers behind
// one balancer do not share an id.
std::string NextRequestId() {
    static const std::string prefix = engine::crypto::HexEncode(engine::crypto::RandomBytes(3));
    // Atomic, so concurrent requests cannot draw the same number. The count restarts at 1 with
    // each process, and the three random bytes tell the runs apart.
    static std::atomic<uint64_t> next{1};
    return prefix + "-" + std::to_string(next.fetch_add(1));
}

HttpAnswer Refusal(int status, const std::string& reason) {
    return {status, nlohmann::json{{"Error", reason}}.dump(), "application/json"};
}

HttpAnswer FromService(Answer a) {
    HttpAnswer h{a.status, std::move(a.body), a.contentType};
    if (a.retryAfterSeconds > 0) h.headers.emplace_back("Retry-After", std::to_string(a.retryAfterSeconds));
    h.accountId = a.accountId;
    h.error = a.error;
    return h;
}

} // namespace

std::unique_ptr<GameServer> GameServer::Create(const ServerOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameServer> {
        if (error) *error = why;
        return nullptr;
    };
    // Parsed before the database is opened, so a malformed key fails without touching storage.
    std::optional<engine::crypto::Aes256Key> key = engine::crypto::Aes256Key::FromHex(options.payloadKeyHex);
    if (!key) return fail("GameServer::Create(): the payload key is not 64 hexadecimal digits");
    if (options.certFile.empty() != options.keyFile.empty())
        return fail("GameServer::Create(): HTTPS needs both a certificate and a key");

    // The constructor is private, which rules out make_unique. On a later failure the half-built
    // object is destroyed here, which works because Stop() checks for a missing HTTP layer.
    std::unique_ptr<GameServer> s(new GameServer());
    s->options_ = options;
    int workers = options.workers < 1 ? 1 : options.workers;
    std::string dbError;
    // With the default 16 workers and dbPool 0 this asks for 18 connections.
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
    // Zero or negative limits are raised to 1 here and below.
    http.headerSeconds = std::max(1, options.headerSeconds);
    http.bodySeconds = std::max(1, options.bodySeconds);
    http.keepAliveSeconds = std::max(1, options.keepAliveSeconds);
    http.maxBodyBytes = MaxBodyBytes;
    http.maxConnections = std::max(1, options.maxConnections);
    http.maxConnectionsPerClient = std::max(1, options.maxConnectionsPerClient);
    http.trustedProxies = options.trustedProxies;
    // The callbacks keep this raw pointer. It stays valid when the unique_ptr is handed to the
    // caller, since the object itself does not move.
    GameServer* self = s.get();
    http.answered = [self](const HttpRequest& r, const HttpAnswer& a, int64_t micros) { self->Answered(r, a, micros); };
    http.connection = [self](bool open) {
        if (open) self->metrics_.ConnectionOpened();
        else self->metrics_.ConnectionClosed();
    };
    std::string httpError;
    s->http_ = HttpLayer::Create(http, [self](const HttpRequest& r) { return self->Route(r); }, &httpError);
    if (!s->http_) return fail(httpError);
    return s;
}

// Stops serving before the members that the callbacks use are destroyed.
GameServer::~GameServer() { Stop(); }

HttpAnswer GameServer::Route(const HttpRequest& r) {
    bool post = r.method == "POST", get = r.method == "GET";
    HttpAnswer out;
    if (r.path == "/ctime" && (post || get)) {
        Answer a = service_->Time();
        out = {a.status, a.body, a.contentType};
    } else if (r.path == "/health" && get) {
        // Liveness: the process answers. Whether it can do its work is "/ready".
        out = {200, nlohmann::ordered_json{{"Status", "ok"}, {"Database", db_->Kind()}}.dump(), "application/json"};
    } else if (r.path == "/ready" && get) {
        std::string why;
        bool ready = db_->TakesWrite(&why);
        out = {ready ? 200 : 503,
               nlohmann::ordered_json{{"Status", ready ? "ready" : "the database takes no write"}, {"Database", db_->Kind()}}
                   .dump(),
               "application/json"};
        // The database's reason goes to the logged error only; the client sees just the general
        // status.
        if (!ready) out.error = "not ready: the database takes no write: " + why;
    } else if (r.path == "/metrics" && get) {
        out = {200, metrics_.Render(db_->Retries()), "text/plain; version=0.0.4; charset=utf-8"};
    } else if (r.path.rfind("/orb/", 0) == 0 && post) {
        // A login or an energy query writes only on a new day, at the token's first use, or when
        // energy has regenerated.
        std::optional<Database::ReadMostly> reads;
        // The marker is thread-local and must outlive the Handle call below, hence an optional
        // declared outside this condition.
        if (r.path == "/orb/login" || r.path == "/orb/strength") reads.emplace();
        Answer a = service_->Handle(r.path, r.body, RequestInfo{r.clientAddress});
        if (a.databaseError) metrics_.DatabaseError();
        // Read before `a` is moved from on the next line.
        metrics_.Booked(a.booked);
        out = FromService(std::move(a));
    } else if (r.path == "/ctime" || r.path == "/health" || r.path == "/ready" || r.path == "/metrics" ||
               r.path.rfind("/orb/", 0) == 0) {
        // GET "/orb/login" ends here with 405, while POST to an unknown "/orb/" path goes to the
        // service, which answers 404.
        out = Refusal(405, "not a method of this endpoint");
    } else {
        out = Refusal(404, "no such endpoint");
    }
    // Added after all branches, so refusals carry an id too, and Answered finds it here for the
    // logs.
    out.headers.emplace_back(RequestIdHeader, NextRequestId());
    return out;
}

void GameServer::Answered(const HttpRequest& req, const HttpAnswer& a, int64_t micros) {
    RequestRecord r;
    for (const auto& h : a.headers)
        if (h.first == RequestIdHeader) r.requestId = h.second;
    // A request the HTTP layer refused itself never reached the routes.
    if (r.requestId.empty()) r.requestId = NextRequestId();
    r.client = req.clientAddress;
    r.method = req.method;
    r.path = req.path;
    r.status = a.status;
    r.accountId = a.accountId;
    r.micros = micros;
    r.error = a.error;
    // Microseconds become seconds: 2500 is passed as 0.0025.
    metrics_.Request(req.path, a.status, static_cast<double>(micros) / 1e6);
    if (options_.accessLog) options_.accessLog(AccessLine(r, options_.logFormat));
    if (a.status >= 400 && options_.errorLog) {
        // Filled in only after the access line was formatted, so the generic reason appears in the
        // error log alone.
        if (r.error.empty()) r.error = a.status == 404 ? "no such path" : fmt::format("HTTP status {}", a.status);
        options_.errorLog(ErrorLine(r, options_.logFormat));
    }
}

void GameServer::Start() {
    if (http_) http_->Start();
}

void GameServer::Run() {
    // Unlike Start, this needs the HTTP layer to exist, as it does in an object returned by
    // Create.
    http_->Start();
    http_->Wait();
}

void GameServer::Stop() {
    if (http_) http_->Stop();
}

std::string GameServer::Origin() const {
    // A wildcard bind address is no destination for a client, so the loopback address of the same
    // family replaces it.
    std::string host = options_.host == "0.0.0.0" ? "127.0.0.1" : options_.host == "::" ? "::1" : options_.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    // The port comes from the HTTP layer because the configured one may be 0, meaning any free
    // port.
    return fmt::format("{}://{}:{}", http_->Tls() ? "https" : "http", host, http_->Port());
}

} // namespace server
