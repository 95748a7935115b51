// The operator console: a web page on a listener of its own (never the players'), served over
// HTTPS when a certificate is given and only on a loopback address otherwise. Operators sign in
// with a name and password (see Operators.h) and get a session cookie (HttpOnly, SameSite=Strict,
// Secure under TLS); every form carries the session's CSRF token; every action goes through
// Operations and so leaves its audit row.
#pragma once

#include "server/lib/Database.h"
#include "server/lib/Metrics.h"
#include "server/lib/ServerLog.h"
#include "server/lib/admin/Sessions.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace server::admin {

struct ConsoleOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::string certFile, keyFile;
    SessionRules rules;
    // Milliseconds since 1970; the system clock when empty.
    std::function<int64_t()> clock;
    // Receives a line for each refused sign-in or form and each failure; none: not logged.
    std::function<void(const std::string&)> errorLog;
    LogFormat logFormat = LogFormat::Json;
};

class AdminConsole {
public:
    // Binds the address; none, with `error`, when it cannot or when a plain-HTTP console would
    // listen beyond loopback. `metrics` (may be null) counts the money its actions book.
    static std::unique_ptr<AdminConsole> Create(Database& db, Metrics* metrics, const ConsoleOptions& options,
                                                std::string* error);
    ~AdminConsole();
    AdminConsole(const AdminConsole&) = delete;
    AdminConsole& operator=(const AdminConsole&) = delete;

    void Start();
    void Stop();
    int Port() const { return port_; }
    std::string Origin() const;

private:
    AdminConsole(Database& db, Metrics* metrics, ConsoleOptions options);
    void Route();
    int64_t Now() const;
    std::optional<Session> SessionOf(const httplib::Request& req);
    void SignIn(const httplib::Request& req, httplib::Response& res);
    void Act(const httplib::Request& req, httplib::Response& res, const Session& s);
    void Log(const char* level, const std::string& message);
    void Refuse(httplib::Response& res, int status, const std::string& why, const httplib::Request& req);

    Database& db_;
    Metrics* metrics_;
    ConsoleOptions options_;
    Sessions sessions_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
};

} // namespace server::admin
