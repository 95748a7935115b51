// The rules of the server API, apart from HTTP: each endpoint takes the request body as it came
// and gives the status and the plain JSON answer. Every request is one database transaction;
// balances (cash, coins, energy) are the sums of an append-only ledger. The rules are written out
// in docs/server.md.
#pragma once

#include "engine/crypto/Aes.h"
#include "server/lib/Database.h"
#include "server/lib/Metrics.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace server {

class TokenBuckets;

struct ServiceOptions {
    // The lowest app version accepted ("Ver"); older or malformed versions get 426.
    std::string minVersion = "0";
    // Milliseconds since 1970; the system clock when empty (tests set their own).
    std::function<int64_t()> clock;
    // 32 random bits for reward ids and wheel sectors (called from any worker); the secure random
    // source when empty. A recorded run pins it so that its replay draws the same.
    // Login tokens always come from the secure source.
    std::function<uint32_t()> random;
    // Registrations accepted from one client address in any minute; 0: no limit.
    int registerPerMinute = 30;
    // Requests of one account: a bucket of `accountBurst` requests refilled at `accountRate` a second
    // of the service clock; 0: no limit. Kept in this process's memory.
    double accountRate = 20;
    int accountBurst = 40;
    // A level pass needs no minimum time since its start. For test rigs whose automatic players pass
    // levels in frame time, never for a server that players reach.
    bool allowFastPlay = false;
};

// What the HTTP layer knows of a request beyond its path and body.
struct RequestInfo {
    // The client's address: the peer, or the address a trusted proxy put in X-Forwarded-For.
    std::string clientAddress;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Seconds the client should wait before it asks again (a "Retry-After" header); 0: none.
    int retryAfterSeconds = 0;
    // For the logs and metrics, never sent: the account the request acted for (0: none), why it was
    // refused or failed, whether that was the database, and the money its transaction booked.
    int64_t accountId = 0;
    std::string error = {};
    bool databaseError = false;
    std::vector<Booking> booked = {};
};

class GameService {
public:
    GameService(Database& db, const engine::crypto::Aes256Key& payloadKey, ServiceOptions options = {});
    ~GameService();

    // True for the paths of the server API ("/orb/login", "/orb/goods/20", ...).
    static bool IsEndpoint(std::string_view path);
    // One request to an endpoint of the server API.
    Answer Handle(std::string_view path, std::string_view body, const RequestInfo& info = {});
    // The time service: the server clock in whole seconds, as a decimal number.
    Answer Time() const;

    int64_t NowMs() const;

    struct Account;
    struct Call;

private:
    std::function<uint32_t()> RandomSource() const;
    Answer Register(const nlohmann::json& fields, const RequestInfo& info);
    Answer WithAccount(std::string_view path, const nlohmann::json& fields);

    // One handler per endpoint of an account, run inside the request's transaction.
    Answer Login(Call& call);
    Answer StartLevel(Call& call);
    Answer PassLevel(Call& call);
    Answer Spin(Call& call);
    Answer EnergyVideo(Call& call);
    Answer Withdraw(Call& call);
    Answer QueryStrength(Call& call);
    Answer Interstitial(Call& call);
    using Handler = Answer (GameService::*)(Call&);
    static Handler HandlerOf(std::string_view endpoint);

    Database& db_;
    engine::crypto::AesGcm cipher_;
    ServiceOptions options_;
    std::unique_ptr<TokenBuckets> buckets_;
};

} // namespace server
