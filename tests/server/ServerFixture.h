// The real reference server on a loopback port for tests: a fresh database (a SQLite file in a
// temporary folder, or a fresh database of a throwaway PostgreSQL cluster that the fixture starts
// itself), a fresh payload key, a clock the test sets, and the access log captured line by line.
#pragma once

#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"
#include "server/lib/GameServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace servertest {

// A PostgreSQL cluster in a temporary folder, run by an unprivileged user (the cluster refuses to
// run as root), listening on a socket in that folder only. Started on first use, stopped at exit.
class PgCluster {
public:
    // The cluster, or none with the reason (no PostgreSQL installed, initdb failed). The tests'
    // cluster runs without fsync; `fsync` gives a second one that syncs as a real one does.
    static PgCluster* Get(std::string* error, bool fsync = false);
    // A fresh, empty database's address.
    std::string NewDatabase();
    // `address` (of NewDatabase) through a pgbouncer in transaction mode in front of the cluster,
    // started on first use, with two server connections, so that one client's transactions land on
    // different ones; "" with the reason when pgbouncer is not installed or does not start.
    std::string ThroughPooler(const std::string& address, std::string* error);
    ~PgCluster();

private:
    bool pooler_ = false;
    std::filesystem::path dir_;
    std::string bin_;
    std::string runAs_; // "" when not root
    int next_ = 0;
};

struct Reply {
    int status = 0;
    nlohmann::json body; // null when the body is not JSON
    std::string text;
};

// "sqlite", "postgresql", or "postgresql-fsync" (the cluster that syncs).
std::string NewDatabaseAddress(const std::string& backend, const std::filesystem::path& folder);

class TestServer {
public:
    // `tune` may change the server's options (the service's rules) before it starts.
    explicit TestServer(const std::string& backend = "sqlite", int workers = 16,
                        const std::function<void(server::ServerOptions&)>& tune = {});
    ~TestServer();

    server::GameServer& Server() { return *server_; }
    server::Database& Db() { return server_->Db(); }
    int Port() const { return server_->Port(); }
    std::string Origin() const { return server_->Origin(); }
    const std::string& KeyHex() const { return keyHex_; }
    const std::string& DatabaseAddress() const { return database_; }

    // Milliseconds since 1970 that the server reads as now.
    std::atomic<int64_t> now{1735689600000}; // 2025-01-01 00:00:00 UTC
    // The access-log lines so far; with `atLeast`, waits (up to 5 s) for that many: the server writes
    // a line after the answer has gone out.
    std::vector<std::string> AccessLog(size_t atLeast = 0);

    // The wire form of `fields` under this server's key.
    std::string Seal(const nlohmann::json& fields) const;
    // POSTs `body` as it stands / `fields` sealed, on a fresh connection.
    Reply PostRaw(const std::string& path, const std::string& body) const;
    Reply Post(const std::string& path, const nlohmann::json& fields) const;

    // Registers an account: its login token (after the full stop) and the answer.
    std::string Register(nlohmann::json* answer = nullptr, const std::string& country = "US") const;
    // Starts the account's level and passes it once the level's minimum time has gone by (the server
    // clock moves on that far); `pending` becomes the next reward. Waits for energy when it runs out.
    Reply PlayAndPass(const std::string& token, nlohmann::json& pending);
    nlohmann::json Common(const std::string& token) const;

    // Balances by the ledger's sums: usd, coins, strength.
    int64_t LedgerSum(int64_t accountId, const std::string& kind);

    std::filesystem::path folder;

private:
    std::string keyHex_;
    std::string database_;
    std::unique_ptr<server::GameServer> server_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// A program of this build ("trayfall-server", "trayfall", "trayfall-pack"), beside the running one.
std::filesystem::path BuildProgram(const std::string& name);

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};
// Runs `args` (the program first) to its end with `env` ("NAME=VALUE") added to this environment
// and `input` on its standard input.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      const std::string& input = {});

// The backends every rule is checked on.
inline std::vector<std::string> Backends() { return {"sqlite", "postgresql"}; }

} // namespace servertest
