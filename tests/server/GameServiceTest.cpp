// Every endpoint of the server API against the real server on a loopback port, on SQLite and on a
// throwaway PostgreSQL cluster.
#include "tests/server/ServerFixture.h"

#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"
#include "server/lib/Economy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

class GameServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { s = std::make_unique<TestServer>(GetParam()); }
    std::unique_ptr<TestServer> s;

    int64_t AccountId(const json& registerAnswer) {
        std::string t = registerAnswer["Token"];
        return std::stoll(t.substr(0, t.find('.')));
    }
    json With(const std::string& token, json extra) {
        json j = s->Common(token);
        for (auto& [k, v] : extra.items()) j[k] = v;
        return j;
    }
    // Passes the account's pending level reward once; the answer.
    Reply Pass(const std::string& token, json& pending) {
        Reply r = s->Post("/orb/reward", With(token, {{"RewardId", pending["Id"]}, {"Mutiple", pending["Multiple"]}}));
        if (r.status == 200) pending = r.body["Rwd"];
        return r;
    }
};

std::string ParamName(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

} // namespace

TEST_P(GameServiceTest, RegisterIssuesARandomTokenKeptOnlyAsItsDigest) {
    json a, b;
    std::string token = s->Register(&a);
    s->Register(&b);
    std::string joined = a["Token"];
    ASSERT_NE(joined.find('.'), std::string::npos);
    EXPECT_EQ(token.size(), 32u) << "128 bits as hexadecimal";
    EXPECT_NE(a["Token"], b["Token"]);
    for (const char* member : {"Level", "Usd", "Strength", "Strength_", "Milliseconds", "Milliseconds_",
                               "DailyADStrength", "AdvStrength", "DailyADSpin", "GCount", "Dayth", "Days", "LvRwd",
                               "SpinRwd", "N1", "NowTime"})
        EXPECT_TRUE(a.contains(member)) << member;
    EXPECT_EQ(a["Level"], 1);
    EXPECT_EQ(a["Strength"], server::Economy::StartStrength);
    EXPECT_EQ(a["LvRwd"]["This"], 1);

    std::vector<std::string> stored;
    s->Db().Transaction([&](server::DbConnection& c) {
        for (auto& row : c.Query("SELECT token_hash FROM accounts")) stored.push_back(server::AsText(row.at(0)));
    });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(std::count(stored.begin(), stored.end(),
                         engine::crypto::HexEncode(engine::crypto::Sha256(token))), 1);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), token), 0);
}

TEST_P(GameServiceTest, LoginGivesTheSameAccountAndCountsLoginDays) {
    json reg;
    std::string token = s->Register(&reg, "JP");
    Reply same = s->Post("/orb/login", s->Common(token));
    ASSERT_EQ(same.status, 200) << same.text;
    EXPECT_EQ(same.body["LvRwd"], reg["LvRwd"]);
    EXPECT_EQ(same.body["Dayth"], 1);
    EXPECT_EQ(same.body["NowTime"], "2025-01-01T09:00:00+09:00") << "the account's local time";
    s->now += 86400000; // the next day in Japan
    Reply next = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(next.body["Dayth"], 2);
    EXPECT_EQ(next.body["Days"], 2);
    s->now += 3 * 86400000;
    Reply later = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(later.body["Dayth"], 1) << "a gap restarts the run of days";
    EXPECT_EQ(later.body["Days"], 3);
}

struct Refusal {
    const char* name;
    std::function<std::string(TestServer&, const std::string& token)> body;
    const char* path;
    int status;
};

TEST_P(GameServiceTest, RefusesWhatItCannotReadOrTrust) {
    std::string token = s->Register();
    auto sealedWith = [](json fields) {
        return [fields](TestServer& t, const std::string& tok) {
            json j = fields;
            if (j.contains("Token") && j["Token"] == "@") j["Token"] = tok;
            return t.Seal(j);
        };
    };
    const std::vector<Refusal> cases = {
        {"empty body", [](TestServer&, const std::string&) { return std::string(); }, "/orb/login", 400},
        {"not Base64", [](TestServer&, const std::string&) { return std::string("not base64!"); }, "/orb/login", 400},
        {"shorter than nonce and tag",
         [](TestServer&, const std::string&) { return engine::crypto::Base64Encode(std::string(27, 'x')); },
         "/orb/login", 400},
        {"flipped tag bit",
         [](TestServer& t, const std::string& tok) {
             auto bytes = *engine::crypto::Base64Decode(t.Seal(t.Common(tok)));
             bytes.back() ^= 1;
             return engine::crypto::Base64Encode(bytes);
         },
         "/orb/login", 400},
        {"another key",
         [](TestServer& t, const std::string& tok) {
             auto key = engine::crypto::Aes256Key::FromBytes(engine::crypto::RandomBytes(32));
             return engine::crypto::Base64Encode(engine::crypto::AesGcm(*key).Seal(t.Common(tok).dump()));
         },
         "/orb/login", 400},
        {"not JSON",
         [](TestServer& t, const std::string&) {
             auto key = engine::crypto::Aes256Key::FromHex(t.KeyHex());
             return engine::crypto::Base64Encode(engine::crypto::AesGcm(*key).Seal(std::string("{\"Ver\":")));
         },
         "/orb/login", 400},
        {"a JSON array", sealedWith(json::array({1, 2})), "/orb/login", 400},
        {"no version", sealedWith({{"Token", "@"}, {"Ts", 1}}), "/orb/login", 400},
        {"time as text", sealedWith({{"Ver", "0.1.0"}, {"Token", "@"}, {"Ts", "1"}}), "/orb/login", 400},
        {"old version", sealedWith({{"Ver", "0.0.9"}, {"Token", "@"}, {"Ts", 1}}), "/orb/login", 426},
        {"malformed version", sealedWith({{"Ver", "one"}, {"Token", "@"}, {"Ts", 1}}), "/orb/login", 426},
        {"no token", sealedWith({{"Ver", "0.1.0"}, {"Ts", 1}}), "/orb/login", 400},
        {"malformed token", sealedWith({{"Ver", "0.1.0"}, {"Token", "1.abc"}, {"Ts", 1}}), "/orb/gonext", 401},
        {"unknown token",
         sealedWith({{"Ver", "0.1.0"}, {"Token", std::string(32, 'a')}, {"Ts", 1}, {"RewardId", 1}}), "/orb/gonext",
         401},
        {"reward without its id", sealedWith({{"Ver", "0.1.0"}, {"Token", "@"}, {"Ts", 1}}), "/orb/reward", 400},
        {"reward id out of 32 bits",
         sealedWith({{"Ver", "0.1.0"}, {"Token", "@"}, {"Ts", 1}, {"RewardId", 4294967296LL}, {"Mutiple", 1}}),
         "/orb/reward", 400},
        {"body over 64 KiB", [](TestServer&, const std::string&) { return std::string(64 * 1024 + 1, 'A'); },
         "/orb/login", 413},
        {"no such endpoint", sealedWith({{"Ver", "0.1.0"}, {"Token", "@"}, {"Ts", 1}}), "/orb/nothing", 404},
        {"withdrawal of another goods form", sealedWith({{"Ver", "0.1.0"}, {"Token", "@"}, {"Ts", 1}}),
         "/orb/goods/020", 404},
    };
    for (const Refusal& c : cases) {
        Reply r = s->PostRaw(c.path, c.body(*s, token));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    }
}

TEST_P(GameServiceTest, ALevelStartSpendsOneEnergyAndIsRefusedWithoutEnergy) {
    json reg;
    std::string token = s->Register(&reg);
    for (int i = server::Economy::StartStrength - 1; i >= 0; --i) {
        Reply r = s->Post("/orb/gonext", With(token, {{"RewardId", reg["LvRwd"]["Id"]}}));
        ASSERT_EQ(r.status, 200) << r.text;
        EXPECT_EQ(r.body["Strength"], i);
    }
    Reply empty = s->Post("/orb/gonext", With(token, {{"RewardId", reg["LvRwd"]["Id"]}}));
    EXPECT_EQ(empty.status, 409);
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"), 0);
}

TEST_P(GameServiceTest, EnergyRegeneratesUpToTheCeilingAsLedgerRows) {
    json reg;
    std::string token = s->Register(&reg);
    json start = With(token, {{"RewardId", reg["LvRwd"]["Id"]}});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s->Post("/orb/gonext", start).status, 200); // 2 left
    s->now += server::Economy::RecoverMs - 1;
    Reply before = s->Post("/orb/strength", s->Common(token));
    EXPECT_EQ(before.body["Strength"], 2);
    EXPECT_EQ(before.body["Milliseconds"], 1);
    s->now += 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], 3);
    s->now += 100 * server::Economy::RecoverMs;
    Reply full = s->Post("/orb/strength", s->Common(token));
    EXPECT_EQ(full.body["Strength"], server::Economy::MaxStrength) << "regeneration stops at the ceiling";
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"), server::Economy::MaxStrength);
    // Time spent at the ceiling earns nothing: spending from it starts the interval at that moment.
    s->now += 10 * server::Economy::RecoverMs;
    EXPECT_EQ(s->Post("/orb/login", s->Common(token)).status, 200);
    s->now += server::Economy::RecoverMs;
    Reply spent = s->Post("/orb/gonext", start);
    EXPECT_EQ(spent.body["Milliseconds"], server::Economy::RecoverMs);
    s->now += server::Economy::RecoverMs - 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], server::Economy::MaxStrength - 1);
    s->now += 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], server::Economy::MaxStrength);
}

TEST_P(GameServiceTest, EnergyVideosAreLimitedPerLocalDay) {
    json reg;
    std::string token = s->Register(&reg, "JP"); // midnight in Japan is 15:00 UTC
    json video = With(token, {{"Avth", 5}});
    for (int i = 1; i <= server::Economy::DailyVideoStrength; ++i) {
        Reply r = s->Post("/orb/strength/adv", video);
        ASSERT_EQ(r.status, 200) << r.text;
        EXPECT_EQ(r.body["DailyADStrength"], server::Economy::DailyVideoStrength - i);
        EXPECT_EQ(r.body["Strength"], server::Economy::StartStrength + i * server::Economy::VideoStrength);
    }
    EXPECT_EQ(s->Post("/orb/strength/adv", video).status, 409);
    s->now = 1735689600000 + 15 * 3600000 - 1; // 23:59:59.999 in Tokyo
    EXPECT_EQ(s->Post("/orb/strength/adv", video).status, 409);
    s->now += 1; // midnight in Tokyo
    EXPECT_EQ(s->Post("/orb/strength/adv", video).status, 200);
}

TEST_P(GameServiceTest, ALevelPassPaysThePendingRewardOnceAndNamesTheNext) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    json first = pending;
    ASSERT_EQ(Pass(token, pending).status, 200);
    EXPECT_EQ(pending["This"], 2);
    EXPECT_NE(pending["Id"], first["Id"]);
    // The same id again, and an id never issued, pay nothing.
    EXPECT_EQ(s->Post("/orb/reward", With(token, {{"RewardId", first["Id"]}, {"Mutiple", 1}})).status, 409);
    EXPECT_EQ(s->Post("/orb/reward", With(token, {{"RewardId", 12345}, {"Mutiple", 1}})).status, 409);
    EXPECT_EQ(s->Post("/orb/reward", With(token, {{"RewardId", pending["Id"]}, {"Mutiple", 5}})).status, 409)
        << "a forged multiplier";
    ASSERT_EQ(Pass(token, pending).status, 200); // level 2: one energy
    EXPECT_EQ(pending["Type"], server::RewardType::Cash);
    EXPECT_EQ(pending["Next"], 3);
    ASSERT_EQ(Pass(token, pending).status, 200); // level 3: cash
    EXPECT_EQ(pending["Next"], 6);
    EXPECT_EQ(s->LedgerSum(id, "coins"), 100);
    EXPECT_EQ(s->LedgerSum(id, "usd"), 300);
    EXPECT_EQ(s->LedgerSum(id, "strength"), server::Economy::StartStrength + 1);
    Reply login = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(login.body["Level"], 4);
    EXPECT_EQ(login.body["Usd"], 300);
}

TEST_P(GameServiceTest, TheWheelPaysThePendingSectorWithinTheDailySpins) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["SpinRwd"];
    int64_t paidCash = 0, paidEnergy = 0;
    for (int i = 0; i < server::Economy::DailySpins; ++i) {
        ASSERT_GE(pending["Index"].get<int>(), 0);
        ASSERT_LT(pending["Index"].get<int>(), 8);
        const auto& sector = server::WheelSectors[pending["Index"].get<size_t>()];
        EXPECT_EQ(pending["Type"], sector.type);
        EXPECT_EQ(pending["Amount"], sector.amount);
        (sector.type == server::RewardType::Cash ? paidCash : paidEnergy) += sector.amount;
        json old = pending;
        Reply r = s->Post("/orb/spin", With(token, {{"RewardId", pending["Id"]}}));
        ASSERT_EQ(r.status, 200) << r.text;
        pending = r.body["Rwd"];
        EXPECT_EQ(r.body["DailyADSpin"], server::Economy::DailySpins - 1 - i);
        if (i == 0) {
            EXPECT_EQ(s->Post("/orb/spin", With(token, {{"RewardId", old["Id"]}})).status, 409);
        }
    }
    EXPECT_EQ(s->Post("/orb/spin", With(token, {{"RewardId", pending["Id"]}})).status, 409) << "no spins left";
    EXPECT_EQ(s->LedgerSum(id, "usd"), paidCash);
    EXPECT_EQ(s->LedgerSum(id, "strength"), server::Economy::StartStrength + paidEnergy);
}

TEST_P(GameServiceTest, AWithdrawalNeedsTheThresholdAndTheBalance) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json form = {{"GCount", 0}, {"Account", "player@pay.example"}, {"AccountName", ""}, {"Email", "player@mail.example"}};
    EXPECT_EQ(s->Post("/orb/goods/20", With(token, form)).status, 409) << "no balance";
    json pending = reg["LvRwd"];
    while (s->LedgerSum(id, "usd") < 2000) ASSERT_EQ(Pass(token, pending).status, 200);
    int64_t balance = s->LedgerSum(id, "usd");
    EXPECT_EQ(s->Post("/orb/goods/10", With(token, form)).status, 409) << "below the threshold";
    EXPECT_EQ(s->Post("/orb/goods/1000", With(token, form)).status, 409) << "above the balance";
    json badMail = form;
    badMail["Email"] = "nobody";
    EXPECT_EQ(s->Post("/orb/goods/20", With(token, badMail)).status, 400);
    json korean = form;
    korean["AccountCom"] = "naver";
    Reply ok = s->Post("/orb/goods/20", With(token, korean));
    ASSERT_EQ(ok.status, 200) << ok.text;
    EXPECT_EQ(ok.body["Usd"], balance - 2000);
    EXPECT_EQ(ok.body["GCount"], 1);
    EXPECT_EQ(s->Post("/orb/goods/20", With(token, korean)).status, 409) << "the same withdrawal again";
    std::string company;
    s->Db().Transaction([&](server::DbConnection& c) {
        company = server::AsText(c.Query("SELECT company FROM withdrawals WHERE account_id = ?", {id}).at(0).at(0));
    });
    EXPECT_EQ(company, "naver");
}

TEST_P(GameServiceTest, TheLedgerIsAppendOnly) {
    json reg;
    s->Register(&reg);
    for (const char* sql : {"UPDATE ledger SET amount = 1000", "DELETE FROM ledger"}) {
        EXPECT_THROW(s->Db().Transaction([&](server::DbConnection& c) { c.Exec(sql); }), server::DbError) << sql;
    }
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"), server::Economy::StartStrength);
}

// A database from before the kept balances: upgrading sums each account's ledger once, and from then
// on every booking moves the balance with it.
TEST_P(GameServiceTest, UpgradingKeepsTheBalancesTheLedgerSums) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    ASSERT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", 0}})).status, 200);
    ASSERT_EQ(Pass(token, pending).status, 200);
    ASSERT_EQ(Pass(token, pending).status, 200);
    bool pg = GetParam() == "postgresql";
    s->Db().Transaction([&](server::DbConnection& c) {
        c.Exec(pg ? "DROP TRIGGER ledger_to_balances ON ledger" : "DROP TRIGGER ledger_to_balances");
        if (pg) c.Exec("DROP FUNCTION ledger_to_balances()");
        c.Exec("DROP TABLE balances");
        c.Exec("DELETE FROM schema_migrations WHERE version >= 3");
    });
    std::string error;
    auto upgraded = server::Database::Open(s->DatabaseAddress(), &error, 2);
    ASSERT_TRUE(upgraded) << error;
    EXPECT_EQ(upgraded->SchemaVersion(), server::LatestSchemaVersion());
    Reply login = s->Post("/orb/login", s->Common(token));
    ASSERT_EQ(login.status, 200) << login.text;
    EXPECT_EQ(login.body["Usd"], s->LedgerSum(id, "usd"));
    EXPECT_EQ(login.body["Strength"], s->LedgerSum(id, "strength"));
    ASSERT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", 0}})).status, 200);
    EXPECT_EQ(s->Post("/orb/login", s->Common(token)).body["Strength"], s->LedgerSum(id, "strength"));
}

TEST_P(GameServiceTest, TwoHundredClientsSendingOneRewardIdArePaidOnce) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    ASSERT_EQ(Pass(token, pending).status, 200); // level 2's reward: energy
    ASSERT_EQ(Pass(token, pending).status, 200); // level 3's reward: cash
    ASSERT_EQ(pending["Type"], server::RewardType::Cash);
    int64_t usdBefore = s->LedgerSum(id, "usd");
    std::string body = s->Seal(With(token, {{"RewardId", pending["Id"]}, {"Mutiple", pending["Multiple"]}}));
    std::vector<int> statuses(200);
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i) clients.emplace_back([&, i] { statuses[i] = s->PostRaw("/orb/reward", body).status; });
    for (auto& t : clients) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 199)
        << "others: " << ::testing::PrintToString(statuses);
    EXPECT_EQ(s->LedgerSum(id, "usd"), usdBefore + pending["Amount"].get<int>());
    Reply login = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(login.body["Usd"], s->LedgerSum(id, "usd"));
    EXPECT_EQ(login.body["Strength"], s->LedgerSum(id, "strength"));
    EXPECT_EQ(login.body["Level"], 4) << "levels 1 to 3 passed";
}

TEST_P(GameServiceTest, TheAccessLogHasALinePerRequestAndNoTokenOrBody) {
    json reg;
    std::string token = s->Register(&reg);
    std::string body = s->Seal(s->Common(token));
    s->PostRaw("/orb/login", body);
    s->PostRaw("/orb/gonext", s->Seal(With(token, {{"RewardId", 0}})));
    s->PostRaw("/orb/login", "garbage");
    auto lines = s->AccessLog(4);
    ASSERT_EQ(lines.size(), 4u);
    // A line is written after its answer has gone out, so the next request's line may come first.
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("POST /orb/login 200"), 1);
    EXPECT_EQ(count("POST /orb/login 400"), 1);
    EXPECT_EQ(count("POST /orb/gonext "), 1);
    std::string joined = reg["Token"];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(joined), std::string::npos) << line;
        EXPECT_EQ(line.find(body.substr(0, 16)), std::string::npos) << line;
        EXPECT_EQ(line.find("garbage"), std::string::npos) << line;
    }
}

TEST_P(GameServiceTest, TheTimeServiceAndTheHealthEndpointAnswerWithoutAnAccount) {
    Reply time = s->PostRaw("/ctime", "");
    EXPECT_EQ(time.status, 200);
    EXPECT_EQ(time.text, std::to_string(s->now.load() / 1000));
    httplib::Client client("127.0.0.1", s->Port());
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(json::parse(health->body)["Database"], GetParam());
}

INSTANTIATE_TEST_SUITE_P(Backends, GameServiceTest, ::testing::ValuesIn(Backends()), ParamName);
