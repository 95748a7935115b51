#include "server/lib/GameService.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"
#include "server/lib/Economy.h"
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

uint32_t SecureRandomU32() {
    engine::crypto::Bytes b = engine::crypto::RandomBytes(4);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// A fresh reward id: positive, 31 bits, unguessable, never the one it replaces.
int32_t NewRewardId(int32_t previous, const Draw& draw) {
    for (;;) {
        auto id = static_cast<int32_t>(draw() & 0x7fffffffu);
        if (id != 0 && id != previous) return id;
    }
}

// Uniform in [0, bound) without modulo bias.
uint32_t UniformBelow(uint32_t bound, const Draw& draw) {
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
    return {status, Json{{"Error", reason}}.dump(), "application/json"};
}

} // namespace

// One account row, as a request reads and writes it. Balances are not here: they are ledger sums.
struct GameService::Account {
    explicit Account(Draw random) : draw(std::move(random)) {}
    Draw draw; // the random source of reward ids and wheel sectors
    int64_t id = 0;
    std::string country; // its main zone gives the account's day and clock
    int32_t mode = 0, level = 1;
    int64_t regenFrom = 0;
    int64_t day = 0;
    int32_t videosUsed = 0, spinsUsed = 0, spinsClaimed = 0, gcount = 0;
    int64_t loginDay = 0;
    int32_t dayth = 0, days = 0;
    int32_t lvId = 0, lvThis = 0, lvType = 0, lvAmount = 0, lvMultiple = 1, lvNext = 0;
    int32_t spId = 0, spThis = 0, spType = 0, spAmount = 0, spMultiple = 1, spIndex = 0;
    // Ledger sums.
    int64_t usd = 0, coins = 0, strength = 0;

    static constexpr const char* Columns =
        "id, country, mode, level, regen_from_ms, day, videos_used, spins_used, spins_claimed, gcount,"
        " login_day, dayth, days, lv_id, lv_this, lv_type, lv_amount, lv_multiple, lv_next,"
        " sp_id, sp_this, sp_type, sp_amount, sp_multiple, sp_index";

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
    }

    // The row's stored fields, in the order of the UPDATE below.
    std::vector<DbValue> Fields() const {
        return {int64_t{level}, regenFrom, day, int64_t{videosUsed}, int64_t{spinsUsed}, int64_t{spinsClaimed},
                int64_t{gcount}, loginDay, int64_t{dayth}, int64_t{days}, int64_t{lvId}, int64_t{lvThis},
                int64_t{lvType}, int64_t{lvAmount}, int64_t{lvMultiple}, int64_t{lvNext}, int64_t{spId},
                int64_t{spThis}, int64_t{spType}, int64_t{spAmount}, int64_t{spMultiple}, int64_t{spIndex}, id};
    }
    // Writes the row back when a field differs from `before` (a request that changed nothing, such as
    // a second login the same day at full energy, stays a read).
    void Save(DbConnection& c, const std::vector<DbValue>& before) const {
        std::vector<DbValue> now = Fields();
        if (now == before) return;
        c.Exec("UPDATE accounts SET level = ?, regen_from_ms = ?, day = ?, videos_used = ?, spins_used = ?,"
               " spins_claimed = ?, gcount = ?, login_day = ?, dayth = ?, days = ?,"
               " lv_id = ?, lv_this = ?, lv_type = ?, lv_amount = ?, lv_multiple = ?, lv_next = ?,"
               " sp_id = ?, sp_this = ?, sp_type = ?, sp_amount = ?, sp_multiple = ?, sp_index = ? WHERE id = ?",
               now);
    }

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

    int64_t MillisecondsLeft(int64_t now) const {
        if (strength >= Economy::MaxStrength) return Economy::RecoverMs;
        return std::clamp<int64_t>(regenFrom + Economy::RecoverMs - now, 0, Economy::RecoverMs);
    }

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
        int sector = WheelSectorFor(UniformBelow(static_cast<uint32_t>(WheelTotalWeight()), draw));
        spId = NewRewardId(spId, draw);
        spThis = spinsClaimed + 1;
        spType = WheelSectors[static_cast<size_t>(sector)].type;
        spAmount = WheelSectors[static_cast<size_t>(sector)].amount;
        spMultiple = 1;
        spIndex = sector;
    }

    Json LevelRewardJson() const {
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

GameService::GameService(Database& db, const engine::crypto::Aes256Key& payloadKey, ServiceOptions options)
    : db_(db), cipher_(payloadKey), options_(std::move(options)) {}

int64_t GameService::NowMs() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::function<uint32_t()> GameService::RandomSource() const {
    return options_.random ? options_.random : Draw(&SecureRandomU32);
}

Answer GameService::Time() const {
    return {200, std::to_string(NowMs() / 1000), "text/plain"};
}

namespace {
constexpr std::string_view Endpoints[] = {"/orb/register",     "/orb/login",  "/orb/gonext", "/orb/spin",
                                          "/orb/strength",     "/orb/strength/adv", "/orb/reward", "/orb/adi"};

// The dollars of "/orb/goods/N" (1 to 100000), or none.
std::optional<int32_t> GoodsDollars(std::string_view path) {
    constexpr std::string_view prefix = "/orb/goods/";
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return std::nullopt;
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n <= 100000 ? std::optional<int32_t>(n) : std::nullopt;
}
} // namespace

bool GameService::IsEndpoint(std::string_view path) {
    return std::find(std::begin(Endpoints), std::end(Endpoints), path) != std::end(Endpoints) ||
           GoodsDollars(path).has_value();
}

Answer GameService::Handle(std::string_view path, std::string_view body, const RequestInfo& info) {
    (void)info;
    if (!IsEndpoint(path)) return Refusal(404, "no such endpoint");
    try {
        nlohmann::json fields = ReadRequest(body, cipher_);
        std::string version = RequireText(fields, "Ver");
        RequireInt64(fields, "Ts");
        if (!IsAcceptedVersion(version, options_.minVersion)) return Refusal(426, "this app version is not accepted");
        if (path == "/orb/register") return Register(fields);
        return WithAccount(path, fields);
    } catch (const RequestError& e) {
        return Refusal(e.status, e.what());
    } catch (const DbError&) {
        // The database is away or refused: nothing was changed, the client may try again.
        return Refusal(503, "the database is not available");
    }
}

Answer GameService::Register(const nlohmann::json& fields) {
    int32_t installType = RequireInt32(fields, "N1");
    std::string country = RequireText(fields, "Cc");
    if (country.size() > 8) throw RequestError(400, "\"Cc\" is not a country code");
    std::string version = RequireText(fields, "Ver");
    int64_t now = NowMs();

    // 128 random bits; only their digest is stored.
    std::string token = engine::crypto::HexEncode(engine::crypto::RandomBytes(16));
    Account a(RandomSource());
    a.country = country;
    int32_t offset = UtcOffsetMinutes(country, now); // the offset at sign-up, for people reading the table
    a.level = 1;
    a.regenFrom = now;
    a.day = LocalDay(now, a.country);
    a.CountLoginDay(now);
    a.NewLevelReward();
    a.NewWheelReward();
    Json answer;
    db_.Transaction([&](DbConnection& c) {
        a.id = AsInt(c.Query("INSERT INTO accounts (token_hash, country, utc_offset_min, install_type, mode, version,"
                             " created_ms, level, regen_from_ms, day, videos_used, spins_used, spins_claimed, gcount,"
                             " login_day, dayth, days, lv_id, lv_this, lv_type, lv_amount, lv_multiple, lv_next,"
                             " sp_id, sp_this, sp_type, sp_amount, sp_multiple, sp_index)"
                             " VALUES (?, ?, ?, ?, 0, ?, ?, 1, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                             " ?, ?, ?) RETURNING id",
                             {TokenDigest(token), country, int64_t{offset}, int64_t{installType}, version, now,
                              a.regenFrom, a.day, a.loginDay, int64_t{a.dayth}, int64_t{a.days}, int64_t{a.lvId},
                              int64_t{a.lvThis}, int64_t{a.lvType}, int64_t{a.lvAmount}, int64_t{a.lvMultiple},
                              int64_t{a.lvNext}, int64_t{a.spId}, int64_t{a.spThis}, int64_t{a.spType},
                              int64_t{a.spAmount}, int64_t{a.spMultiple}, int64_t{a.spIndex}})
                         .at(0)
                         .at(0));
        a.usd = a.coins = a.strength = 0;
        a.Book(c, "strength", Economy::StartStrength, "register", std::nullopt, now);
        answer = a.LoginJson(now);
        answer["Token"] = std::to_string(a.id) + "." + token;
    });
    return JsonAnswer(answer);
}

Answer GameService::WithAccount(std::string_view path, const nlohmann::json& fields) {
    std::string token = RequireText(fields, "Token");
    if (!IsWellFormedToken(token)) return Refusal(401, "the token is missing or malformed");
    std::string digest = TokenDigest(token);

    // Read and check every field before the transaction starts.
    std::optional<int32_t> goods = GoodsDollars(path);
    int32_t rewardId = 0, multiple = 0, gcount = 0;
    std::string account, email, name;
    std::optional<std::string> company;
    if (path == "/orb/gonext" || path == "/orb/spin") rewardId = RequireInt32(fields, "RewardId");
    if (path == "/orb/reward") {
        rewardId = RequireInt32(fields, "RewardId");
        multiple = RequireInt32(fields, "Mutiple");
    }
    if (path == "/orb/strength/adv") RequireInt32(fields, "Avth");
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
        const std::vector<DbValue> stored = a.Fields();
        a.LoadBalances(c);
        a.Settle(c, now);

        // Refusals still keep what settling did (regeneration booked, a new day's counters).
        Answer result = [&]() -> Answer {
            Json answer;
            if (path == "/orb/login") {
                a.CountLoginDay(now);
                answer = a.LoginJson(now);
            } else if (path == "/orb/gonext") {
                if (a.strength < Economy::LevelCost) {
                    return Refusal(409, "no energy left");
                }
                a.Book(c, "strength", -Economy::LevelCost, "level_start", std::nullopt, now);
                answer = Json{{"Strength", a.strength}, {"Milliseconds", a.MillisecondsLeft(now)}};
            } else if (path == "/orb/strength/adv") {
                if (a.videosUsed >= Economy::DailyVideoStrength) {
                    return Refusal(409, "no energy videos left today");
                }
                a.Book(c, "strength", Economy::VideoStrength, "energy_video", std::nullopt, now);
                a.videosUsed += 1;
                answer = Json{{"Strength", a.strength},
                              {"Milliseconds", a.MillisecondsLeft(now)},
                              {"DailyADStrength", Economy::DailyVideoStrength - a.videosUsed}};
            } else if (path == "/orb/reward") {
                if (rewardId != a.lvId || multiple != a.lvMultiple) {
                    return Refusal(409, "not the pending level reward");
                }
                a.BookReward(c, a.lvType, a.lvAmount * a.lvMultiple, "level_reward", a.lvId, now);
                a.level += 1;
                a.NewLevelReward();
                answer = Json{{"Rwd", a.LevelRewardJson()},
                              {"Level", a.level},
                              {"Usd", a.usd},
                              {"Strength", a.strength},
                              {"Milliseconds", a.MillisecondsLeft(now)}};
            } else if (path == "/orb/spin") {
                if (a.spinsUsed >= Economy::DailySpins) {
                    return Refusal(409, "no wheel spins left today");
                }
                if (rewardId != a.spId) {
                    return Refusal(409, "not the pending wheel reward");
                }
                a.BookReward(c, a.spType, a.spAmount * a.spMultiple, "wheel", a.spId, now);
                a.spinsUsed += 1;
                a.spinsClaimed += 1;
                a.NewWheelReward();
                answer = Json{{"Rwd", a.WheelRewardJson()},
                              {"Milliseconds", a.MillisecondsLeft(now)},
                              {"Strength", a.strength},
                              {"Usd", a.usd},
                              {"DailyADSpin", Economy::DailySpins - a.spinsUsed}};
            } else if (goods) {
                int64_t cents = int64_t{*goods} * 100;
                if (gcount != a.gcount) {
                    return Refusal(409, "not the pending withdrawal");
                }
                if (cents < Economy::WithdrawThreshold) {
                    return Refusal(409, "below the withdrawal threshold");
                }
                if (cents > a.usd) {
                    return Refusal(409, "more than the balance");
                }
                a.Book(c, "usd", -cents, "withdrawal", std::nullopt, now);
                c.Exec("INSERT INTO withdrawals (account_id, amount, gcount, payout_account, payout_name, email, company,"
                       " at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {a.id, cents, int64_t{a.gcount}, account, name, email,
                        company ? DbValue(*company) : DbValue(std::monostate{}), now});
                a.gcount += 1;
                answer = Json{{"Usd", a.usd}, {"GCount", a.gcount}};
            } else if (path == "/orb/strength") {
                answer = Json{{"Strength", a.strength},
                              {"Strength_", Economy::MaxStrength},
                              {"Milliseconds", a.MillisecondsLeft(now)},
                              {"DailyADStrength", Economy::DailyVideoStrength - a.videosUsed}};
            } else { // "/orb/adi": nothing to change
                answer = Json::object();
            }
            return JsonAnswer(answer);
        }();
        a.Save(c, stored);
        out = result;
    });
    return out;
}

} // namespace server
