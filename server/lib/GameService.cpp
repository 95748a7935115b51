#include "server/lib/GameService.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"
#include "server/lib/Economy.h"
#include "server/lib/RateLimits.h"
#include "trayfall/LevelMinTimes.h"
#include "server/lib/RequestReader.h"
#include "server/lib/TimeZones.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace server {

using Json = nlohmann::ordered_json;

namespace {

using Draw = std::function<uint32_t()>;

// Joins four random bytes, the first as the highest. This is the source `RandomSource` hands out
// when the options pin none.
uint32_t SecureRandomU32() {
    engine::crypto::Bytes b = engine::crypto::RandomBytes(4);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// A fresh reward id: positive, 31 bits, unguessable, never the one it replaces.
int32_t NewRewardId(int32_t previous, const Draw& draw) {
    // The mask clears the sign bit, so a draw of 0x80000005 gives id 5. Zero and the previous id
    // are drawn again; a new id that equalled the old one would let a repeated claim pass. A
    // pinned source must therefore vary its values, or the loop does not end.
    for (;;) {
        auto id = static_cast<int32_t>(draw() & 0x7fffffffu);
        if (id != 0 && id != previous) return id;
    }
}

// Uniform in [0, bound) without modulo bias.
uint32_t UniformBelow(uint32_t bound, const Draw& draw) {
    // `limit` is a multiple of `bound`, so each remainder is equally likely below it. For a bound
    // of 100, UINT32_MAX % 100 is 95 and the limit is 4294967200: a draw of 4294967199 gives 99,
    // and 4294967250 is drawn again. `bound` must not be zero.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t r = draw();
        if (r < limit) return r % bound;
    }
}

std::string TokenDigest(std::string_view token) {
    return engine::crypto::HexEncode(engine::crypto::Sha256(token));
}

Answer JsonAnswer(const Json& body) { return {200, body.dump(), "application/json"}; }
Answer Refusal(int status, const std::string& reason) {
    Answer a{status, Json{{"Error", reason}}.dump(), "application/json"};
    a.error = reason;
    return a;
}

} // namespace

// One account row, as a request reads and writes it. Balances are not here: they are ledger sums.
struct GameService::Account {
    explicit Account(Draw random) : draw(std::move(random)) {}
    Draw draw; // the random source of reward ids and wheel sectors
    int64_t id = 0;
    std::string country; // its main zone gives the account's day and clock
    int32_t mode = 0, level = 1;
    int64_t createdMs = 0;
    std::string regAddress;
    int32_t tokenUsed = 1, banned = 0;
    int64_t regenFrom = 0;
    int64_t day = 0;
    int32_t videosUsed = 0, spinsUsed = 0, spinsClaimed = 0, gcount = 0;
    int64_t loginDay = 0;
    int32_t dayth = 0, days = 0;
    int32_t lvId = 0, lvThis = 0, lvType = 0, lvAmount = 0, lvMultiple = 1, lvNext = 0;
    int32_t spId = 0, spThis = 0, spType = 0, spAmount = 0, spMultiple = 1, spIndex = 0;
    // Ledger sums.
    int64_t usd = 0, coins = 0, strength = 0;
    // What this request booked, for the metrics once it has committed.
    std::vector<Booking> booked;

    static constexpr const char* Columns =
        "id, country, mode, level, regen_from_ms, day, videos_used, spins_used, spins_claimed, gcount,"
        " login_day, dayth, days, lv_id, lv_this, lv_type, lv_amount, lv_multiple, lv_next,"
        " sp_id, sp_this, sp_type, sp_amount, sp_multiple, sp_index, created_ms, reg_address, token_used, banned";

    void FromRow(const DbRow& r) {
        size_t i = 0;
        auto i32 = [&] { return static_cast<int32_t>(AsInt(r.at(i++))); };
        auto i64 = [&] { return AsInt(r.at(i++)); };
        id = i64();
        country = AsText(r.at(i++));
        mode = i32();
        level = i32();
        regenFrom = i64();
        day = i64();
        videosUsed = i32();
        spinsUsed = i32();
        spinsClaimed = i32();
        gcount = i32();
        loginDay = i64();
        dayth = i32();
        days = i32();
        lvId = i32(), lvThis = i32(), lvType = i32(), lvAmount = i32(), lvMultiple = i32(), lvNext = i32();
        spId = i32(), spThis = i32(), spType = i32(), spAmount = i32(), spMultiple = i32(), spIndex = i32();
        createdMs = i64();
        regAddress = AsText(r.at(i++));
        tokenUsed = i32();
        banned = i32();
    }

    // The row's stored fields, in the order of the UPDATE below.
    std::vector<DbValue> Fields() const {
        return {int64_t{level}, regenFrom, day, int64_t{videosUsed}, int64_t{spinsUsed}, int64_t{spinsClaimed},
                int64_t{gcount}, loginDay, int64_t{dayth}, int64_t{days}, int64_t{lvId}, int64_t{lvThis},
                int64_t{lvType}, int64_t{lvAmount}, int64_t{lvMultiple}, int64_t{lvNext}, int64_t{spId},
                int64_t{spThis}, int64_t{spType}, int64_t{spAmount}, int64_t{spMultiple}, int64_t{spIndex},
                int64_t{tokenUsed}, id};
    }
    // Writes the row back when a field differs from `before` (a request that changed nothing, such as
    // a second login the same day at full energy, stays a read).
    void Save(DbConnection& c, const std::vector<DbValue>& before) const {
        std::vector<DbValue> now = Fields();
        if (now == before) return;
        c.Exec("UPDATE accounts SET level = ?, regen_from_ms = ?, day = ?, videos_used = ?, spins_used = ?,"
               " spins_claimed = ?, gcount = ?, login_day = ?, dayth = ?, days = ?,"
               " lv_id = ?, lv_this = ?, lv_type = ?, lv_amount = ?, lv_multiple = ?, lv_next = ?,"
               " sp_id = ?, sp_this = ?, sp_type = ?, sp_amount = ?, sp_multiple = ?, sp_index = ?, token_used = ?"
               " WHERE id = ?",
               now);
    }

    // Zeroing first matters: a kind without a row yields no result and must read as 0. `id` must
    // be set before this runs.
    void LoadBalances(DbConnection& c) {
        usd = coins = strength = 0;
        for (const DbRow& r :
             c.Query("SELECT kind, amount FROM balances WHERE account_id = ?", {id})) {
            std::string kind = AsText(r.at(0));
            int64_t sum = AsInt(r.at(1));
            if (kind == "usd") usd = sum;
            else if (kind == "coins") coins = sum;
            else if (kind == "strength") strength = sum;
        }
    }

    // Every change of a balance is a ledger row; the balance follows the row.
    void Book(DbConnection& c, const char* kind, int64_t amount, const char* reason, std::optional<int32_t> rewardId,
              int64_t now) {
        c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms) VALUES (?, ?, ?, ?, ?, ?)",
               {id, std::string(kind), amount, std::string(reason),
                rewardId ? DbValue(int64_t{*rewardId}) : DbValue(std::monostate{}), now});
        std::string k = kind;
        booked.push_back({k, reason, amount});
        bool wasFull = strength >= Economy::MaxStrength;
        (k == "usd" ? usd : k == "coins" ? coins : strength) += amount;
        // Regeneration counts from the moment energy drops below the ceiling.
        if (wasFull && strength < Economy::MaxStrength) regenFrom = now;
    }
    void BookReward(DbConnection& c, int32_t type, int32_t amount, const char* reason, int32_t rewardId, int64_t now) {
        const char* kind = type == RewardType::Cash ? "usd" : type == RewardType::Coins ? "coins"
                           : type == RewardType::Energy ? "strength" : nullptr;
        if (kind && amount != 0) Book(c, kind, amount, reason, rewardId, now);
    }

    // Regeneration up to the ceiling and the daily counters at the account's local midnight.
    void Settle(DbConnection& c, int64_t now) {
        // At the ceiling nothing is due; spending below it restarts the count (`Book`).
        if (strength < Economy::MaxStrength && now > regenFrom) {
            int64_t due = (now - regenFrom) / Economy::RecoverMs;
            int64_t add = std::min<int64_t>(due, Economy::MaxStrength - strength);
            if (add > 0) {
                Book(c, "strength", add, "regeneration", std::nullopt, now);
                regenFrom += add * Economy::RecoverMs;
                if (strength >= Economy::MaxStrength) regenFrom = now;
            }
        }
        int64_t today = LocalDay(now, country);
        if (today != day) {
            day = today;
            videosUsed = 0;
            spinsUsed = 0;
        }
    }

    // The wait until the next unit; at the ceiling it reports one full period. With a quarter of a
    // period elapsed it gives three quarters. The clamp keeps the result within one period even if
    // `regenFrom` lies ahead of `now`.
    int64_t MillisecondsLeft(int64_t now) const {
        if (strength >= Economy::MaxStrength) return Economy::RecoverMs;
        return std::clamp<int64_t>(regenFrom + Economy::RecoverMs - now, 0, Economy::RecoverMs);
    }

    // Builds the reward for the current `level`, so a claim must raise the level first. It
    // overwrites the pending reward, which must already be booked.
    void NewLevelReward() {
        Reward r = LevelReward(level);
        lvId = NewRewardId(lvId, draw);
        lvThis = level;
        lvType = r.type;
        lvAmount = r.amount;
        lvMultiple = 1;
        lvNext = NextCashLevel(level);
    }

    void NewWheelReward() {
        // The sector is drawn before the id. A replay with a pinned random source depends on this
        // order, so swapping the two draws would change its results.
        int sector = WheelSectorFor(UniformBelow(static_cast<uint32_t>(WheelTotalWeight()), draw));
        spId = NewRewardId(spId, draw);
        // Numbers the coming spin, so `spinsClaimed` must be raised before the call. A new account
        // has 0 and gets number 1.
        spThis = spinsClaimed + 1;
        spType = WheelSectors[static_cast<size_t>(sector)].type;
        spAmount = WheelSectors[static_cast<size_t>(sector)].amount;
        spMultiple = 1;
        spIndex = sector;
    }

    Json LevelRewardJson() const {
        // "Need" is true only for a cash reward.
        return Json{{"Id", lvId},         {"This", lvThis},
                    {"Type", lvType},     {"Amount", lvAmount},
                    {"Multiple", lvMultiple}, {"Need", lvType == RewardType::Cash},
                    {"Next", lvNext}};
    }
    Json WheelRewardJson() const {
        return Json{{"Id", spId},     {"This", spThis},         {"Amount", spAmount},
                    {"Type", spType}, {"Multiple", spMultiple}, {"Index", spIndex}};
    }

    // The login record (members in the order the client's record lists them).
    Json LoginJson(int64_t now) const {
        Json j;
        j["Level"] = level;
        j["Usd"] = usd;
        j["Strength"] = strength;
        j["Strength_"] = Economy::MaxStrength;
        j["Milliseconds"] = MillisecondsLeft(now);
        j["Milliseconds_"] = Economy::RecoverMs;
        j["DailyADStrength"] = Economy::DailyVideoStrength - videosUsed;
        j["AdvStrength"] = Economy::VideoStrength;
        j["DailyADSpin"] = Economy::DailySpins - spinsUsed;
        j["GCount"] = gcount;
        j["Dayth"] = dayth;
        j["Days"] = days;
        j["LvRwd"] = LevelRewardJson();
        j["SpinRwd"] = WheelRewardJson();
        j["N1"] = mode;
        j["NowTime"] = LocalDateTimeText(now, country);
        j["SId"] = spId;
        j["SThis"] = spThis;
        j["SAmount"] = spAmount;
        j["SType"] = spType;
        j["SMultiple"] = spMultiple;
        j["SIndex"] = spIndex;
        return j;
    }

    void CountLoginDay(int64_t now) {
        int64_t today = LocalDay(now, country);
        if (loginDay == today) return;
        dayth = loginDay == today - 1 ? dayth + 1 : 1;
        days += 1;
        loginDay = today;
    }
};

// One request of an account, as its handler sees it: the fields read and checked before the
// transaction, the account row and its connection inside it.
struct GameService::Call {
    Call(Account& account, DbConnection& connection, int64_t nowMs) : a(account), c(connection), now(nowMs) {}
    Account& a;
    DbConnection& c;
    int64_t now;
    std::string endpoint; // "/orb/goods" for every amount
    int32_t rewardId = 0, multiple = 0, avth = 0, gcount = 0, dollars = 0;
    std::string account, email, name;
    std::optional<std::string> company;
};

namespace {

// How long a repeated level start with the same reward id counts as a retry of the first (answered
// again, nothing spent) rather than a new start after a loss. A player cannot lose a level and start
// it again this fast; a retry after a lost answer comes well within it.
constexpr int64_t StartRetryWindowMs = 60 * 1000;

// A withdrawal flag: a level pass within this share of the level's minimum time counts as fast, and
// the account is flagged when at least half of its passes (and at least three) were fast.
constexpr int64_t FastPassPercent = 150;
// An account younger than this is flagged when it asks for a withdrawal.
constexpr int64_t YoungAccountMs = 24 * 3600 * 1000;
// More accounts than this registered from one address on one day flag each of them.
constexpr int64_t AccountsPerAddressDay = 5;

int64_t MinLevelMs(int32_t level) { return ContentTables::LevelMinMsOf(level); }

// The last answered request of an account at one endpoint: its key (the reward id, video count or
// withdrawal it carried out) and the answer given.
struct Reply {
    int64_t key = 0;
    std::string body;
    int64_t atMs = 0;
};

std::optional<Reply> LastReply(DbConnection& c, int64_t accountId, const std::string& endpoint) {
    std::vector<DbRow> rows = c.Query("SELECT request_key, body, at_ms FROM replies WHERE account_id = ? AND endpoint = ?",
                                      {accountId, endpoint});
    if (rows.empty()) return std::nullopt;
    return Reply{AsInt(rows[0].at(0)), AsText(rows[0].at(1)), AsInt(rows[0].at(2))};
}

// Kept in the transaction of the booking it answers, so the two land or vanish together.
void Remember(DbConnection& c, int64_t accountId, const std::string& endpoint, int64_t key, const std::string& body,
              int64_t now) {
    c.Exec("INSERT INTO replies (account_id, endpoint, request_key, body, at_ms) VALUES (?, ?, ?, ?, ?)"
           " ON CONFLICT (account_id, endpoint) DO UPDATE SET request_key = excluded.request_key,"
           " body = excluded.body, at_ms = excluded.at_ms",
           {accountId, endpoint, key, body, now});
}

Answer Stored(const Reply& r) { return {200, r.body, "application/json"}; }

// The level session an account has open: started by a level start, ended by the pass it pays or
// by the next start.
struct LevelSession {
    int64_t id = 0;
    int32_t level = 0, rewardId = 0;
    int64_t startedMs = 0, minMs = 0;
};

std::optional<LevelSession> OpenSession(DbConnection& c, int64_t accountId) {
    std::vector<DbRow> rows = c.Query("SELECT id, level, reward_id, started_ms, min_ms FROM level_sessions"
                                      " WHERE account_id = ? AND state = 'open' ORDER BY id DESC",
                                      {accountId});
    if (rows.empty()) return std::nullopt;
    const DbRow& r = rows.front();
    return LevelSession{AsInt(r.at(0)), static_cast<int32_t>(AsInt(r.at(1))), static_cast<int32_t>(AsInt(r.at(2))),
                        AsInt(r.at(3)), AsInt(r.at(4))};
}

// The automatic flags of a withdrawal, comma-separated; empty when none applies.
std::string WithdrawalFlags(DbConnection& c, int64_t accountId, int64_t createdMs, const std::string& regAddress,
                            int64_t now) {
    std::vector<std::string> flags;
    if (now - createdMs < YoungAccountMs) flags.push_back("young_account");
    DbRow passes = c.Query("SELECT COUNT(*), COALESCE(SUM(CASE WHEN (ended_ms - started_ms) * 100 < min_ms * ?"
                           " THEN 1 ELSE 0 END), 0) FROM level_sessions WHERE account_id = ? AND state = 'paid'",
                           {FastPassPercent, accountId})
                        .at(0);
    int64_t total = AsInt(passes.at(0)), fast = AsInt(passes.at(1));
    if (fast >= 3 && fast * 2 >= total) flags.push_back("fast_play");
    if (!regAddress.empty()) {
        constexpr int64_t day = 86400000;
        int64_t from = createdMs - createdMs % day;
        int64_t siblings = AsInt(c.Query("SELECT COUNT(*) FROM accounts WHERE reg_address = ? AND created_ms >= ?"
                                         " AND created_ms < ?",
                                         {regAddress, from, from + day})
                                     .at(0)
                                     .at(0));
        if (siblings > AccountsPerAddressDay) flags.push_back("shared_address");
    }
    std::string out;
    for (const std::string& f : flags) out += (out.empty() ? "" : ",") + f;
    return out;
}

// An install id as the client makes it: 1 to 64 letters, digits, '-' or '_'.
bool IsWellFormedInstallId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' ||
               ch == '_';
    });
}

Answer TooMany(const std::string& reason, int64_t waitMs) {
    int seconds = static_cast<int>(std::max<int64_t>(1, (waitMs + 999) / 1000));
    Answer a{429, Json{{"Error", reason}, {"RetryAfter", seconds}}.dump(), "application/json"};
    a.retryAfterSeconds = seconds;
    return a;
}

} // namespace

GameService::GameService(Database& db, const engine::crypto::Aes256Key& payloadKey, ServiceOptions options)
    : db_(db), cipher_(payloadKey), options_(std::move(options)) {
    if (options_.accountRate > 0 && options_.accountBurst > 0)
        buckets_ = std::make_unique<TokenBuckets>(options_.accountRate, options_.accountBurst);
}

GameService::~GameService() = default;

int64_t GameService::NowMs() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::function<uint32_t()> GameService::RandomSource() const {
    return options_.random ? options_.random : Draw(&SecureRandomU32);
}

// Division drops the milliseconds: 1714568645999 gives "1714568645".
Answer GameService::Time() const {
    return {200, std::to_string(NowMs() / 1000), "text/plain"};
}

namespace {
// Matched whole, with no prefixes. A path added here also needs a branch in `WithAccount`, whose
// last `else` would otherwise answer it with an empty object.
constexpr std::string_view Endpoints[] = {"/orb/register",     "/orb/login",  "/orb/gonext", "/orb/spin",
                                          "/orb/strength",     "/orb/strength/adv", "/orb/reward", "/orb/adi"};

// The dollars of "/orb/goods/N" (1 to 100000), or none.
std::optional<int32_t> GoodsDollars(std::string_view path) {
    constexpr std::string_view prefix = "/orb/goods/";
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = path.substr(prefix.size());
    // At most six digits keep the sum below far from overflow. Refusing a leading zero rules out 0
    // and gives each amount one spelling, so "020" is not taken for 20.
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return std::nullopt;
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Six digits can still exceed the limit: 100001 is parsed and then refused here.
    return n <= 100000 ? std::optional<int32_t>(n) : std::nullopt;
}
} // namespace

bool GameService::IsEndpoint(std::string_view path) {
    return std::find(std::begin(Endpoints), std::end(Endpoints), path) != std::end(Endpoints) ||
           GoodsDollars(path).has_value();
}

GameService::Handler GameService::HandlerOf(std::string_view endpoint) {
    static constexpr std::pair<std::string_view, Handler> handlers[] = {
        {"/orb/login", &GameService::Login},           {"/orb/gonext", &GameService::StartLevel},
        {"/orb/reward", &GameService::PassLevel},      {"/orb/spin", &GameService::Spin},
        {"/orb/strength/adv", &GameService::EnergyVideo}, {"/orb/goods", &GameService::Withdraw},
        {"/orb/strength", &GameService::QueryStrength}, {"/orb/adi", &GameService::Interstitial},
    };
    for (const auto& h : handlers)
        if (h.first == endpoint) return h.second;
    return nullptr;
}

Answer GameService::Handle(std::string_view path, std::string_view body, const RequestInfo& info) {
    if (!IsEndpoint(path)) return Refusal(404, "no such endpoint");
    try {
        nlohmann::json fields = ReadRequest(body, cipher_);
        std::string version = RequireText(fields, "Ver");
        RequireInt64(fields, "Ts");
        if (!IsAcceptedVersion(version, options_.minVersion)) return Refusal(426, "this app version is not accepted");
        if (path == "/orb/register") return Register(fields, info);
        return WithAccount(path, fields);
    } catch (const RequestError& e) {
        return Refusal(e.status, e.what());
    } catch (const DbError& e) {
        // A failure at COMMIT may have landed: the client must not take it for "nothing happened",
        // and its retry is safe because every paying request is answered again, not booked again.
        Answer a = Refusal(503, e.commitUnknown ? "the database did not confirm the change; asking again is safe"
                                                : "the database is not available");
        a.error = std::string("database: ") + e.what();
        a.databaseError = true;
        return a;
    }
}

Answer GameService::Register(const nlohmann::json& fields, const RequestInfo& info) {
    int32_t installType = RequireInt32(fields, "N1");
    std::string country = RequireText(fields, "Cc");
    if (country.size() > 8) throw RequestError(400, "\"Cc\" is not a country code");
    std::string version = RequireText(fields, "Ver");
    std::optional<std::string> installId = OptionalText(fields, "InstallId");
    if (installId && !IsWellFormedInstallId(*installId))
        throw RequestError(400, "\"InstallId\" is not 1 to 64 letters, digits, '-' or '_'");
    int64_t now = NowMs();

    // 128 random bits; only their digest is stored.
    std::string token = engine::crypto::HexEncode(engine::crypto::RandomBytes(16));
    Answer out;
    db_.Transaction([&](DbConnection& c) {
        Account a(RandomSource());
        if (installId) {
            std::vector<DbRow> rows = c.Query(std::string("SELECT ") + Account::Columns +
                                                  " FROM accounts WHERE install_id = ?" + c.ForUpdate(),
                                              {*installId});
            if (!rows.empty()) {
                // The same install asking again: its first answer was lost on the way. While the
                // token it carried has never been used, the account is handed over again under a fresh
                // token (the old one was never seen); once used, it belongs to whoever holds it.
                a.FromRow(rows.front());
                if (a.tokenUsed) {
                    out = Refusal(409, "this install has an account already; sign in with its token");
                    return;
                }
                if (a.banned) {
                    out = Refusal(403, "this account is closed");
                    return;
                }
                c.Exec("UPDATE accounts SET token_hash = ? WHERE id = ?", {TokenDigest(token), a.id});
                const std::vector<DbValue> stored = a.Fields();
                a.LoadBalances(c);
                a.Settle(c, now);
                a.Save(c, stored);
                Json answer = a.LoginJson(now);
                answer["Token"] = std::to_string(a.id) + "." + token;
                out = JsonAnswer(answer);
                out.accountId = a.id;
                out.booked = std::move(a.booked);
                return;
            }
        }
        if (options_.registerPerMinute > 0 && !info.clientAddress.empty()) {
            // Counted in the database, so every server process behind a balancer keeps one budget; on
            // PostgreSQL a lock per address keeps two registrations from counting at once.
            if (c.IsPostgres()) c.Exec("SELECT pg_advisory_xact_lock(hashtext(?))", {info.clientAddress});
            DbRow recent = c.Query("SELECT COUNT(*), COALESCE(MIN(created_ms), 0) FROM accounts"
                                   " WHERE reg_address = ? AND created_ms > ?",
                                   {info.clientAddress, now - 60000})
                               .at(0);
            if (AsInt(recent.at(0)) >= options_.registerPerMinute) {
                out = TooMany("too many registrations from this address", AsInt(recent.at(1)) + 60000 - now);
                return;
            }
        }
        a.country = country;
        int32_t offset = UtcOffsetMinutes(country, now); // the offset at sign-up, for people reading the table
        a.level = 1;
        a.regenFrom = now;
        a.day = LocalDay(now, a.country);
        a.CountLoginDay(now);
        a.NewLevelReward();
        a.NewWheelReward();
        a.id = AsInt(c.Query("INSERT INTO accounts (token_hash, country, utc_offset_min, install_type, mode, version,"
                             " created_ms, level, regen_from_ms, day, videos_used, spins_used, spins_claimed, gcount,"
                             " login_day, dayth, days, lv_id, lv_this, lv_type, lv_amount, lv_multiple, lv_next,"
                             " sp_id, sp_this, sp_type, sp_amount, sp_multiple, sp_index, install_id, reg_address,"
                             " token_used)"
                             " VALUES (?, ?, ?, ?, 0, ?, ?, 1, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                             " ?, ?, ?, ?, ?, 0) RETURNING id",
                             {TokenDigest(token), country, int64_t{offset}, int64_t{installType}, version, now,
                              a.regenFrom, a.day, a.loginDay, int64_t{a.dayth}, int64_t{a.days}, int64_t{a.lvId},
                              int64_t{a.lvThis}, int64_t{a.lvType}, int64_t{a.lvAmount}, int64_t{a.lvMultiple},
                              int64_t{a.lvNext}, int64_t{a.spId}, int64_t{a.spThis}, int64_t{a.spType},
                              int64_t{a.spAmount}, int64_t{a.spMultiple}, int64_t{a.spIndex},
                              installId ? DbValue(*installId) : DbValue(std::monostate{}), info.clientAddress})
                         .at(0)
                         .at(0));
        a.usd = a.coins = a.strength = 0;
        a.Book(c, "strength", Economy::StartStrength, "register", std::nullopt, now);
        Json answer = a.LoginJson(now);
        answer["Token"] = std::to_string(a.id) + "." + token;
        out = JsonAnswer(answer);
        out.accountId = a.id;
        out.booked = std::move(a.booked);
    });
    return out;
}

Answer GameService::WithAccount(std::string_view path, const nlohmann::json& fields) {
    std::string token = RequireText(fields, "Token");
    if (!IsWellFormedToken(token)) return Refusal(401, "the token is missing or malformed");
    std::string digest = TokenDigest(token);
    if (buckets_) {
        if (int64_t wait = buckets_->Take(digest, NowMs())) return TooMany("too many requests for this account", wait);
    }

    // Read and check every field before the transaction starts.
    std::optional<int32_t> goods = GoodsDollars(path);
    std::string endpoint = goods ? "/orb/goods" : std::string(path);
    Handler handler = HandlerOf(endpoint);
    int32_t rewardId = 0, multiple = 0, avth = 0, gcount = 0;
    std::string account, email, name;
    std::optional<std::string> company;
    if (path == "/orb/gonext" || path == "/orb/spin") rewardId = RequireInt32(fields, "RewardId");
    if (path == "/orb/reward") {
        rewardId = RequireInt32(fields, "RewardId");
        multiple = RequireInt32(fields, "Mutiple");
    }
    if (path == "/orb/strength/adv") avth = RequireInt32(fields, "Avth");
    if (goods) {
        gcount = RequireInt32(fields, "GCount");
        account = RequireText(fields, "Account");
        name = RequireText(fields, "AccountName");
        email = RequireText(fields, "Email");
        company = OptionalText(fields, "AccountCom");
        auto tooLong = [](const std::string& s) { return s.size() > Economy::MaxFieldLength; };
        if (account.empty() || tooLong(account)) throw RequestError(400, "\"Account\" is empty or too long");
        if (email.find('@') == std::string::npos || tooLong(email))
            throw RequestError(400, "\"Email\" is not an e-mail address");
        if (tooLong(name) || (company && tooLong(*company))) throw RequestError(400, "a payout text is too long");
    }

    Answer out;
    db_.Transaction([&](DbConnection& c) {
        std::vector<DbRow> rows = c.Query(
            std::string("SELECT ") + Account::Columns + " FROM accounts WHERE token_hash = ?" + c.ForUpdate(), {digest});
        if (rows.empty()) {
            out = Refusal(401, "the token is not known");
            return;
        }
        int64_t now = NowMs();
        Account a(RandomSource());
        a.FromRow(rows.front());
        if (a.banned) {
            out = Refusal(403, "this account is closed");
            out.accountId = a.id;
            return;
        }
        const std::vector<DbValue> stored = a.Fields();
        a.tokenUsed = 1;
        a.LoadBalances(c);
        a.Settle(c, now);

        Call call(a, c, now);
        call.endpoint = endpoint;
        call.rewardId = rewardId;
        call.multiple = multiple;
        call.avth = avth;
        call.gcount = gcount;
        call.dollars = goods.value_or(0);
        call.account = account;
        call.email = email;
        call.name = name;
        call.company = company;
        // Refusals still keep what settling did (regeneration booked, a new day's counters).
        out = (this->*handler)(call);
        a.Save(c, stored);
        out.accountId = a.id;
        out.booked = std::move(a.booked);
    });
    return out;
}

Answer GameService::Login(Call& call) {
    call.a.CountLoginDay(call.now);
    return JsonAnswer(call.a.LoginJson(call.now));
}

// A level start spends energy and opens the level's session, which the pass is paid against. The
// same start asked again soon (its answer was lost) is answered again and spends nothing.
Answer GameService::StartLevel(Call& call) {
    Account& a = call.a;
    std::optional<LevelSession> open = OpenSession(call.c, a.id);
    if (open && open->rewardId == call.rewardId && open->level == a.level &&
        call.now - open->startedMs < StartRetryWindowMs) {
        std::optional<Reply> last = LastReply(call.c, a.id, call.endpoint);
        if (last && last->key == call.rewardId && last->atMs == open->startedMs) return Stored(*last);
    }
    if (a.strength < Economy::LevelCost) return Refusal(409, "no energy left");
    a.Book(call.c, "strength", -Economy::LevelCost, "level_start", std::nullopt, call.now);
    call.c.Exec("UPDATE level_sessions SET state = 'abandoned', ended_ms = ? WHERE account_id = ? AND state = 'open'",
                {call.now, a.id});
    call.c.Exec("INSERT INTO level_sessions (account_id, level, reward_id, started_ms, min_ms, state)"
                " VALUES (?, ?, ?, ?, ?, 'open')",
                {a.id, int64_t{a.level}, int64_t{call.rewardId}, call.now, int64_t{MinLevelMs(a.level)}});
    std::string body = Json{{"Strength", a.strength}, {"Milliseconds", a.MillisecondsLeft(call.now)}}.dump();
    Remember(call.c, a.id, call.endpoint, call.rewardId, body, call.now);
    return {200, body, "application/json"};
}

// A pass pays the pending level reward once, only against the open session of the account's level
// and only when the level has been open at least as long as a person needs to play it.
Answer GameService::PassLevel(Call& call) {
    Account& a = call.a;
    auto answer = [&] {
        return JsonAnswer(Json{{"Rwd", a.LevelRewardJson()},
                               {"Level", a.level},
                               {"Usd", a.usd},
                               {"Strength", a.strength},
                               {"Milliseconds", a.MillisecondsLeft(call.now)}});
    };
    if (call.rewardId != a.lvId) {
        // The reward just paid, asked again because its answer was lost: the state as it stands now.
        std::optional<Reply> last = LastReply(call.c, a.id, call.endpoint);
        if (last && last->key == call.rewardId) return answer();
        return Refusal(409, "not the pending level reward");
    }
    if (call.multiple != a.lvMultiple) return Refusal(409, "not the pending level reward");
    std::optional<LevelSession> session = OpenSession(call.c, a.id);
    if (!session) return Refusal(409, "no level was started");
    if (session->level != a.level) return Refusal(409, "the started level is not the account's level");
    if (!options_.allowFastPlay && call.now - session->startedMs < session->minMs)
        return Refusal(409, "the level was passed faster than it can be played");
    a.BookReward(call.c, a.lvType, a.lvAmount * a.lvMultiple, "level_reward", a.lvId, call.now);
    call.c.Exec("UPDATE level_sessions SET state = 'paid', ended_ms = ? WHERE id = ?", {call.now, session->id});
    Remember(call.c, a.id, call.endpoint, a.lvId, "{}", call.now);
    a.level += 1;
    a.NewLevelReward();
    return answer();
}

Answer GameService::Spin(Call& call) {
    Account& a = call.a;
    auto answer = [&] {
        return JsonAnswer(Json{{"Rwd", a.WheelRewardJson()},
                               {"Milliseconds", a.MillisecondsLeft(call.now)},
                               {"Strength", a.strength},
                               {"Usd", a.usd},
                               {"DailyADSpin", Economy::DailySpins - a.spinsUsed}});
    };
    if (call.rewardId != a.spId) {
        std::optional<Reply> last = LastReply(call.c, a.id, call.endpoint);
        if (last && last->key == call.rewardId) return answer();
    }
    if (a.spinsUsed >= Economy::DailySpins) return Refusal(409, "no wheel spins left today");
    if (call.rewardId != a.spId) return Refusal(409, "not the pending wheel reward");
    a.BookReward(call.c, a.spType, a.spAmount * a.spMultiple, "wheel", a.spId, call.now);
    Remember(call.c, a.id, call.endpoint, a.spId, "{}", call.now);
    a.spinsUsed += 1;
    a.spinsClaimed += 1;
    a.NewWheelReward();
    return answer();
}

// "Avth" is the count of energy videos left today as the client last heard it. A request that
// carries the count of the last booked video and finds the count it left unchanged, the same day, is
// that video asked again (its answer was lost): answered, not booked. Any other request is a video
// of its own, within the day's allowance — a client that missed the turn of the day still sends
// yesterday's count, and its video counts.
Answer GameService::EnergyVideo(Call& call) {
    Account& a = call.a;
    int32_t left = Economy::DailyVideoStrength - a.videosUsed;
    std::optional<Reply> last = LastReply(call.c, a.id, call.endpoint);
    if (last && last->key == int64_t{call.avth} * 100 + left &&
        LocalDay(last->atMs, a.country) == LocalDay(call.now, a.country))
        return Stored(*last);
    if (a.videosUsed >= Economy::DailyVideoStrength) return Refusal(409, "no energy videos left today");
    a.Book(call.c, "strength", Economy::VideoStrength, "energy_video", std::nullopt, call.now);
    a.videosUsed += 1;
    left -= 1;
    std::string body = Json{{"Strength", a.strength},
                            {"Milliseconds", a.MillisecondsLeft(call.now)},
                            {"DailyADStrength", left}}
                           .dump();
    Remember(call.c, a.id, call.endpoint, int64_t{call.avth} * 100 + left, body, call.now);
    return {200, body, "application/json"};
}

// A withdrawal holds the amount at once (the balance drops) and waits, pending, for an operator to pay
// or refuse it; "GCount" numbers it, so the same withdrawal asked again is answered, not held twice.
Answer GameService::Withdraw(Call& call) {
    Account& a = call.a;
    int64_t cents = int64_t{call.dollars} * 100;
    int64_t key = int64_t{call.gcount} * 1000000 + call.dollars;
    if (call.gcount != a.gcount) {
        std::optional<Reply> last = LastReply(call.c, a.id, call.endpoint);
        if (last && last->key == key && call.gcount + 1 == a.gcount) return Stored(*last);
        return Refusal(409, "not the pending withdrawal");
    }
    if (cents < Economy::WithdrawThreshold) return Refusal(409, "below the withdrawal threshold");
    if (cents > a.usd) return Refusal(409, "more than the balance");
    a.Book(call.c, "usd", -cents, "withdrawal_hold", std::nullopt, call.now);
    call.c.Exec("INSERT INTO withdrawals (account_id, amount, gcount, payout_account, payout_name, email, company,"
                " at_ms, status, flags) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?)",
                {a.id, cents, int64_t{a.gcount}, call.account, call.name, call.email,
                 call.company ? DbValue(*call.company) : DbValue(std::monostate{}), call.now,
                 WithdrawalFlags(call.c, a.id, a.createdMs, a.regAddress, call.now)});
    a.gcount += 1;
    std::string body = Json{{"Usd", a.usd}, {"GCount", a.gcount}}.dump();
    Remember(call.c, a.id, call.endpoint, key, body, call.now);
    return {200, body, "application/json"};
}

Answer GameService::QueryStrength(Call& call) {
    const Account& a = call.a;
    return JsonAnswer(Json{{"Strength", a.strength},
                           {"Strength_", Economy::MaxStrength},
                           {"Milliseconds", a.MillisecondsLeft(call.now)},
                           {"DailyADStrength", Economy::DailyVideoStrength - a.videosUsed}});
}

// Nothing to change: the client reports a finished interstitial.
Answer GameService::Interstitial(Call&) { return JsonAnswer(Json::object()); }

} // namespace server
