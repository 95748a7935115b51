// Every endpoint of the server API against the real server on a loopback port, on SQLite and on a
// throwaway PostgreSQL cluster.
#include "tests/server/ServerFixture.h"

#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"
#include "server/lib/Economy.h"
#include "server/lib/Operations.h"
#include "trayfall/LevelMinTimes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// Sends requests to a running TestServer and checks each answer against what the database holds. A
// test usually registers an account, takes the pending level or wheel reward from that answer, and
// sends its id back in later requests, built by With from the common fields. Time is the server's
// clock `now`, which tests move by hand, so energy, days, minimum play times and rate limits come
// out exactly. Money and energy are judged by the sums of the ledger, which show a double booking
// even where the answer looks right. Some tests replace the server in `s` with one of other
// options before they register.
class GameServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { s = std::make_unique<TestServer>(GetParam()); }
    std::unique_ptr<TestServer> s;

    // The registration answer joins the account's id and its secret with a dot: "17.ab..." gives
    // 17. The requests carry just the part after the dot, so the id has to be taken from here.
    int64_t AccountId(const json& registerAnswer) {
        std::string t = registerAnswer["Token"];
        return std::stoll(t.substr(0, t.find('.')));
    }
    // Fields in `extra` replace common fields of the same name, and the common ones are made
    // afresh on each call.
    json With(const std::string& token, json extra) {
        json j = s->Common(token);
        for (auto& [k, v] : extra.items()) j[k] = v;
        return j;
    }
    // Plays the account's level and passes it: the pending reward is paid once; the answer.
    Reply Pass(const std::string& token, json& pending) { return s->PlayAndPass(token, pending); }
    // Cash given to an account outside the game's rules, to reach the withdrawal threshold quickly.
    void Grant(int64_t accountId, int64_t cents) {
        // Writes the ledger row directly. The balance follows through the database's trigger, so
        // the server sees the cash as if it had been earned.
        s->Db().Transaction([&](server::DbConnection& c) {
            c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) VALUES (?, 'usd', ?, 'test_grant', 0)",
                   {accountId, cents});
        });
    }
    // For queries that give one row with one integer. Values are bound as parameters, in the order
    // of the question marks.
    int64_t Count(const std::string& sql, const std::vector<server::DbValue>& params = {}) {
        int64_t n = 0;
        s->Db().Transaction([&](server::DbConnection& c) { n = server::AsInt(c.Query(sql, params).at(0).at(0)); });
        return n;
    }
    // The balances kept by the trigger equal the ledger's sums, for every account and kind.
    void ExpectBalancesAreLedgerSums() {
        // The LEFT JOIN keeps ledger sums that have no balance row at all. They need the IS NULL
        // test, since comparing NULL with <> is not true and would let them through.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT account_id, kind, SUM(amount) AS total FROM ledger"
                        " GROUP BY account_id, kind) l LEFT JOIN balances b ON b.account_id = l.account_id AND"
                        " b.kind = l.kind WHERE b.amount IS NULL OR b.amount <> l.total"),
                  0);
    }
};

std::string ParamName(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

} // namespace

// The token is shown to the client once and stored as a digest, so a copy of the accounts table
// does not let its reader sign in.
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
    // Reads the table directly, past the server, because the test is about what is stored and not
    // about what is answered.
    s->Db().Transaction([&](server::DbConnection& c) {
        for (auto& row : c.Query("SELECT token_hash FROM accounts")) stored.push_back(server::AsText(row.at(0)));
    });
    ASSERT_EQ(stored.size(), 2u);
    // The digest is taken over the 32 hexadecimal characters as text, without the account id and
    // the dot. It appears once because the second account has a digest of its own.
    EXPECT_EQ(std::count(stored.begin(), stored.end(),
                         engine::crypto::HexEncode(engine::crypto::Sha256(token))), 1);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), token), 0);
}

// Two counters are told apart here: Dayth is the length of the current run of days, Days the
// number of days with a login.
TEST_P(GameServiceTest, LoginGivesTheSameAccountAndCountsLoginDays) {
    json reg;
    std::string token = s->Register(&reg, "JP");
    Reply same = s->Post("/orb/login", s->Common(token));
    ASSERT_EQ(same.status, 200) << same.text;
    // Signing in must not draw a new pending reward, or a client could sign in until it liked what
    // it was offered.
    EXPECT_EQ(same.body["LvRwd"], reg["LvRwd"]);
    EXPECT_EQ(same.body["Dayth"], 1);
    EXPECT_EQ(same.body["NowTime"], "2025-01-01T09:00:00+09:00") << "the account's local time";
    s->now += 86400000; // the next day in Japan
    Reply next = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(next.body["Dayth"], 2);
    EXPECT_EQ(next.body["Days"], 2);
    // From 2 January to 5 January, so two days pass without a login. Dayth falls back to 1, while
    // Days goes from 2 to 3 because it counts the days with a login and not those that passed.
    s->now += 3 * 86400000;
    Reply later = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(later.body["Dayth"], 1) << "a gap restarts the run of days";
    EXPECT_EQ(later.body["Days"], 3);
}

struct Refusal {
    const char* name;
    // A function and not a finished string: most bodies have to be sealed with the key of the
    // server that runs, and many carry the token of the account just registered.
    std::function<std::string(TestServer&, const std::string& token)> body;
    const char* path;
    int status;
};

// Each case breaks one thing, so its status tells which check stopped it.
TEST_P(GameServiceTest, RefusesWhatItCannotReadOrTrust) {
    std::string token = s->Register();
    // "@" stands for the registered token, which is filled in when the case runs. The fields are
    // captured by value because the returned function outlives this call. A JSON array has no
    // members, so it passes through unchanged.
    auto sealedWith = [](json fields) {
        return [fields](TestServer& t, const std::string& tok) {
            json j = fields;
            if (j.contains("Token") && j["Token"] == "@") j["Token"] = tok;
            return t.Seal(j);
        };
    };
    // The statuses separate the reasons: 400 for what cannot be read or lacks a field, 401 for the
    // token, 404 for the path, 413 for the size, 426 for the version. Sizes sit right past their
    // limits: 27 bytes against the 28 of nonce and tag, 4294967296 as the first number beyond 32
    // bits, and 65537 characters against 64 KiB.
    const std::vector<Refusal> cases = {
        {"empty body", [](TestServer&, const std::string&) { return std::string(); }, "/orb/login", 400},
        {"not Base64", [](TestServer&, const std::string&) { return std::string("not base64!"); }, "/orb/login", 400},
        {"shorter than nonce and tag",
         [](TestServer&, const std::string&) { return engine::crypto::Base64Encode(std::string(27, 'x')); },
         "/orb/login", 400},
        {"flipped tag bit",
         [](TestServer& t, const std::string& tok) {
             // The tag is at the end of the sealed bytes. With one of its bits flipped the message
             // itself is intact, and the authentication alone has to refuse it.
             auto bytes = *engine::crypto::Base64Decode(t.Seal(t.Common(tok)));
             bytes.back() ^= 1;
             return engine::crypto::Base64Encode(bytes);
         },
         "/orb/login", 400},
        {"another key",
         [](TestServer& t, const std::string& tok) {
             // Well formed in every respect but the key, which is 32 random bytes.
             auto key = engine::crypto::Aes256Key::FromBytes(engine::crypto::RandomBytes(32));
             return engine::crypto::Base64Encode(engine::crypto::AesGcm(*key).Seal(t.Common(tok).dump()));
         },
         "/orb/login", 400},
        {"not JSON",
         [](TestServer& t, const std::string&) {
             // Sealed with the server's own key, so that decryption succeeds and the refusal comes
             // from the JSON parser, which meets text that breaks off after a colon.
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
        // PostRaw sends the text as it stands; Post would seal it, and the malformed bodies could
        // not reach the server.
        Reply r = s->PostRaw(c.path, c.body(*s, token));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    }
}

// The steps of 61 s must also stay within one regeneration interval in total, or energy gained on
// the way would upset the countdown.
TEST_P(GameServiceTest, ALevelStartSpendsOneEnergyAndIsRefusedWithoutEnergy) {
    json reg;
    std::string token = s->Register(&reg);
    // Starts a minute and more apart: the same start asked again sooner is a retry (spends nothing).
    for (int i = server::Economy::StartStrength - 1; i >= 0; --i) {
        Reply r = s->Post("/orb/gonext", With(token, {{"RewardId", reg["LvRwd"]["Id"]}}));
        ASSERT_EQ(r.status, 200) << r.text;
        EXPECT_EQ(r.body["Strength"], i);
        s->now += 61000;
    }
    // The clock has moved past the last start's minute, so this is a new start and not a retry
    // that would be answered with 200.
    Reply empty = s->Post("/orb/gonext", With(token, {{"RewardId", reg["LvRwd"]["Id"]}}));
    EXPECT_EQ(empty.status, 409);
    EXPECT_EQ(empty.body["Error"], "no energy left");
    // The starting amount was booked at registration and each start took one, so the rows cancel
    // out. The refused start booked nothing.
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"), 0);
}

// Checks the interval to the millisecond, on both sides of its end.
TEST_P(GameServiceTest, EnergyRegeneratesUpToTheCeilingAsLedgerRows) {
    json reg;
    std::string token = s->Register(&reg);
    // Three starts at one moment, each with another id, so that none is taken for a retry of another.
    auto start = [&](int n) { return With(token, {{"RewardId", n}}); };
    // Five at the start less three leaves two, which is below the ceiling, so the interval runs
    // from this moment. A start is accepted whatever id it carries; these are just the numbers 0
    // to 2.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s->Post("/orb/gonext", start(i)).status, 200); // 2 left
    // One millisecond short of an interval: still 2 energy, and the answer says that 1 ms is left.
    // The next millisecond brings the third.
    s->now += server::Economy::RecoverMs - 1;
    Reply before = s->Post("/orb/strength", s->Common(token));
    EXPECT_EQ(before.body["Strength"], 2);
    EXPECT_EQ(before.body["Milliseconds"], 1);
    s->now += 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], 3);
    // A hundred intervals would give a hundred energy. Both the answer and the ledger stop at the
    // ceiling, so the surplus is not booked either.
    s->now += 100 * server::Economy::RecoverMs;
    Reply full = s->Post("/orb/strength", s->Common(token));
    EXPECT_EQ(full.body["Strength"], server::Economy::MaxStrength) << "regeneration stops at the ceiling";
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"), server::Economy::MaxStrength);
    // Time spent at the ceiling earns nothing: spending from it starts the interval at that moment.
    s->now += 10 * server::Economy::RecoverMs;
    // A sign-in while full, ten intervals after the ceiling was reached. It must not leave a start
    // time behind from which the later spending would be credited.
    EXPECT_EQ(s->Post("/orb/login", s->Common(token)).status, 200);
    s->now += server::Economy::RecoverMs;
    Reply spent = s->Post("/orb/gonext", start(3));
    // A full interval lies ahead although a whole one has passed since the sign-in. Had the
    // waiting time counted, the energy spent would have come back at once.
    EXPECT_EQ(spent.body["Milliseconds"], server::Economy::RecoverMs);
    s->now += server::Economy::RecoverMs - 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], server::Economy::MaxStrength - 1);
    s->now += 1;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).body["Strength"], server::Economy::MaxStrength);
}

TEST_P(GameServiceTest, EnergyVideosAreLimitedPerLocalDay) {
    json reg;
    std::string token = s->Register(&reg, "JP"); // midnight in Japan is 15:00 UTC
    // "Avth" is the count of videos left, as the client last heard it.
    auto video = [&](int left) { return With(token, {{"Avth", left}}); };
    for (int i = 1; i <= server::Economy::DailyVideoStrength; ++i) {
        // The client sends the count before the video and the answer holds the count after it: the
        // first request sends the full daily number and gets one less.
        Reply r = s->Post("/orb/strength/adv", video(server::Economy::DailyVideoStrength - i + 1));
        ASSERT_EQ(r.status, 200) << r.text;
        EXPECT_EQ(r.body["DailyADStrength"], server::Economy::DailyVideoStrength - i);
        EXPECT_EQ(r.body["Strength"], server::Economy::StartStrength + i * server::Economy::VideoStrength);
    }
    EXPECT_EQ(s->Post("/orb/strength/adv", video(0)).status, 409);
    // Set as an absolute time: midnight UTC of 1 January 2025 plus 15 hours is midnight in Tokyo,
    // and this is a millisecond before it. A day counted in UTC would not turn at that point.
    s->now = 1735689600000 + 15 * 3600000 - 1; // 23:59:59.999 in Tokyo
    EXPECT_EQ(s->Post("/orb/strength/adv", video(0)).status, 409);
    s->now += 1; // midnight in Tokyo
    // The client has not heard of the new day and sends yesterday's count: its video counts.
    Reply stale = s->Post("/orb/strength/adv", video(0));
    ASSERT_EQ(stale.status, 200) << stale.text;
    // The new day starts from the full number and this video takes one. The 0 sent by the client
    // does not decide whether a video is left.
    EXPECT_EQ(stale.body["DailyADStrength"], server::Economy::DailyVideoStrength - 1);
    EXPECT_EQ(s->Post("/orb/strength/adv", video(0)).body, stale.body) << "and asked again, it is answered again";
    // All videos of the first day and one of the second. The three refused requests and the
    // repeated one add nothing, and the sum leaves no room for regenerated energy although 15
    // hours went by.
    EXPECT_EQ(s->LedgerSum(AccountId(reg), "strength"),
              server::Economy::StartStrength + (server::Economy::DailyVideoStrength + 1) * server::Economy::VideoStrength);
}

TEST_P(GameServiceTest, ALevelPassPaysThePendingRewardOnceAndNamesTheNext) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    // Pass overwrites `pending` with the next reward, so the one about to be paid is copied for
    // the retry below.
    json first = pending;
    ASSERT_EQ(Pass(token, pending).status, 200);
    EXPECT_EQ(pending["This"], 2);
    // Rewards get a new id each time. That is how the server can tell a retry of the last one from
    // a request for the next.
    EXPECT_NE(pending["Id"], first["Id"]);
    // The id just paid is answered again (its answer may have been lost) and pays nothing; an id never
    // issued and a forged multiplier are refused.
    Reply again = s->Post("/orb/reward", With(token, {{"RewardId", first["Id"]}, {"Mutiple", 1}}));
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body["Rwd"], pending);
    EXPECT_EQ(s->LedgerSum(id, "coins"), 100);
    // An id that was neither just paid nor is pending now.
    EXPECT_EQ(s->Post("/orb/reward", With(token, {{"RewardId", 12345}, {"Mutiple", 1}})).status, 409);
    // The id is the pending one, so it is the multiplier alone that gets this refused. The reward
    // stays pending and is paid by the next Pass.
    EXPECT_EQ(s->Post("/orb/reward", With(token, {{"RewardId", pending["Id"]}, {"Mutiple", 5}})).status, 409)
        << "a forged multiplier";
    ASSERT_EQ(Pass(token, pending).status, 200); // level 2: one energy
    // `pending` is now the reward of level 3, the cash; the energy of level 2 has just been paid.
    EXPECT_EQ(pending["Type"], server::RewardType::Cash);
    EXPECT_EQ(pending["Next"], 3);
    ASSERT_EQ(Pass(token, pending).status, 200); // level 3: cash
    EXPECT_EQ(pending["Next"], 6);
    // Still the 100 coins of level 1: the two later levels paid in energy and cash, and the retry
    // of the first paid nothing.
    EXPECT_EQ(s->LedgerSum(id, "coins"), 100);
    EXPECT_EQ(s->LedgerSum(id, "usd"), 300);
    EXPECT_EQ(s->LedgerSum(id, "strength"), server::Economy::StartStrength - 3 + 1) << "three starts, one reward";
    Reply login = s->Post("/orb/login", s->Common(token));
    // Levels 1 to 3 were passed. The retry and the two refusals did not move the level.
    EXPECT_EQ(login.body["Level"], 4);
    EXPECT_EQ(login.body["Usd"], 300);
}

// The sector is settled before the spin: it comes with the registration or the previous answer,
// and the spin just pays it.
TEST_P(GameServiceTest, TheWheelPaysThePendingSectorWithinTheDailySpins) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["SpinRwd"];
    int64_t paidCash = 0, paidEnergy = 0;
    for (int i = 0; i < server::Economy::DailySpins; ++i) {
        // Both bounds are asserted, not expected, so that a bad index ends the test before it
        // reads beyond the eight sectors.
        ASSERT_GE(pending["Index"].get<int>(), 0);
        ASSERT_LT(pending["Index"].get<int>(), 8);
        const auto& sector = server::WheelSectors[pending["Index"].get<size_t>()];
        // The announced reward has to be the one of the sector the wheel will stop at, or the
        // player would see one prize and receive another.
        EXPECT_EQ(pending["Type"], sector.type);
        EXPECT_EQ(pending["Amount"], sector.amount);
        (sector.type == server::RewardType::Cash ? paidCash : paidEnergy) += sector.amount;
        // Kept for the retry, since the answer replaces `pending`.
        json old = pending;
        Reply r = s->Post("/orb/spin", With(token, {{"RewardId", pending["Id"]}}));
        ASSERT_EQ(r.status, 200) << r.text;
        pending = r.body["Rwd"];
        // One spin less each time, down to 0 in the last round.
        EXPECT_EQ(r.body["DailyADSpin"], server::Economy::DailySpins - 1 - i);
        if (i == 0) {
            Reply again = s->Post("/orb/spin", With(token, {{"RewardId", old["Id"]}}));
            EXPECT_EQ(again.status, 200) << "the spin just paid is answered again";
            EXPECT_EQ(again.body["Rwd"], pending) << "and pays nothing";
        }
    }
    // The id is valid and pending, so the used-up daily spins are the reason for the refusal.
    EXPECT_EQ(s->Post("/orb/spin", With(token, {{"RewardId", pending["Id"]}})).status, 409) << "no spins left";
    // Compared with what the announced sectors add up to. Had the repeated first spin paid again,
    // one of the two sums would be too high.
    EXPECT_EQ(s->LedgerSum(id, "usd"), paidCash);
    EXPECT_EQ(s->LedgerSum(id, "strength"), server::Economy::StartStrength + paidEnergy);
}

TEST_P(GameServiceTest, AWithdrawalNeedsTheThresholdAndTheBalance) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    // GCount is the number of withdrawals the client knows of. Refused attempts do not raise it,
    // so 0 is still right for the first one that succeeds.
    json form = {{"GCount", 0}, {"Account", "player@pay.example"}, {"AccountName", ""}, {"Email", "player@mail.example"}};
    EXPECT_EQ(s->Post("/orb/goods/20", With(token, form)).status, 409) << "no balance";
    json pending = reg["LvRwd"];
    while (s->LedgerSum(id, "usd") < 2000) ASSERT_EQ(Pass(token, pending).status, 200);
    // The passes pay varying amounts of cash, so the balance is at least 2000 cents but need not
    // be exactly that.
    int64_t balance = s->LedgerSum(id, "usd");
    // The number in the path is in whole units and the ledger in cents: 10 stands for 1000 cents,
    // which the balance covers, so it is the threshold that refuses it.
    EXPECT_EQ(s->Post("/orb/goods/10", With(token, form)).status, 409) << "below the threshold";
    EXPECT_EQ(s->Post("/orb/goods/1000", With(token, form)).status, 409) << "above the balance";
    json badMail = form;
    // The amount is one that succeeds below, so the address without an @ is what gets this
    // refused, with 400 and not 409.
    badMail["Email"] = "nobody";
    EXPECT_EQ(s->Post("/orb/goods/20", With(token, badMail)).status, 400);
    json korean = form;
    // An optional field; the form without it is sent above. It ends up in the withdrawal's
    // `company` column.
    korean["AccountCom"] = "naver";
    Reply ok = s->Post("/orb/goods/20", With(token, korean));
    ASSERT_EQ(ok.status, 200) << ok.text;
    EXPECT_EQ(ok.body["Usd"], balance - 2000);
    EXPECT_EQ(ok.body["GCount"], 1);
    // The client still sends count 0, as it would after a lost answer. Count and amount match the
    // withdrawal already made, so it is recognised as that one.
    Reply again = s->Post("/orb/goods/20", With(token, korean));
    EXPECT_EQ(again.status, 200) << "the same withdrawal again is answered again";
    EXPECT_EQ(again.body, ok.body);
    EXPECT_EQ(s->LedgerSum(id, "usd"), balance - 2000) << "and held once";
    // Same count but another amount, so it cannot be the retry. Answering it with the first
    // withdrawal would tell the client that 30 had been accepted.
    EXPECT_EQ(s->Post("/orb/goods/30", With(token, korean)).status, 409) << "another amount under the same count";
    std::string company;
    s->Db().Transaction([&](server::DbConnection& c) {
        company = server::AsText(c.Query("SELECT company FROM withdrawals WHERE account_id = ?", {id}).at(0).at(0));
    });
    EXPECT_EQ(company, "naver");
}

// The database itself refuses, so not even code with direct access to it can rewrite a booking.
TEST_P(GameServiceTest, TheLedgerIsAppendOnly) {
    json reg;
    // Registration books the starting energy, which gives both statements a row to act on.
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
    // Start and passes put energy, coins and cash into the ledger, so that the upgrade has several
    // kinds to sum.
    ASSERT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", 0}})).status, 200);
    ASSERT_EQ(Pass(token, pending).status, 200);
    ASSERT_EQ(Pass(token, pending).status, 200);
    bool pg = GetParam() == "postgresql";
    // Takes the database back to before migration 3, including the record that it ran; with that
    // record left, opening would not run it again.
    s->Db().Transaction([&](server::DbConnection& c) {
        // PostgreSQL names the table in DROP TRIGGER and SQLite does not. The trigger goes before
        // its function, which PostgreSQL will not drop while a trigger uses it.
        c.Exec(pg ? "DROP TRIGGER ledger_to_balances ON ledger" : "DROP TRIGGER ledger_to_balances");
        if (pg) c.Exec("DROP FUNCTION ledger_to_balances()");
        c.Exec("DROP TABLE balances");
        c.Exec("DELETE FROM schema_migrations WHERE version = 3");
    });
    std::string error;
    // Opening the database is what upgrades it. The test's server keeps running on the same
    // address and meets the rebuilt table at its next request.
    auto upgraded = server::Database::Open(s->DatabaseAddress(), &error, 2);
    ASSERT_TRUE(upgraded) << error;
    EXPECT_EQ(upgraded->SchemaVersion(), server::LatestSchemaVersion());
    Reply login = s->Post("/orb/login", s->Common(token));
    ASSERT_EQ(login.status, 200) << login.text;
    // The sign-in reports the kept balances and LedgerSum adds up the rows, so the two agree just
    // if the upgrade summed each kind correctly.
    EXPECT_EQ(login.body["Usd"], s->LedgerSum(id, "usd"));
    EXPECT_EQ(login.body["Strength"], s->LedgerSum(id, "strength"));
    // A booking after the upgrade: the balance follows it if the trigger was created again along
    // with the table.
    ASSERT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", 0}})).status, 200);
    EXPECT_EQ(s->Post("/orb/login", s->Common(token)).body["Strength"], s->LedgerSum(id, "strength"));
}

TEST_P(GameServiceTest, TwoHundredClientsSendingOneRewardIdArePaidOnce) {
    // Without the per-account budget, so that every one of them reaches the account.
    s = std::make_unique<TestServer>(GetParam(), 16, [](server::ServerOptions& o) { o.service.accountRate = 0; });
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    ASSERT_EQ(Pass(token, pending).status, 200); // level 2's reward: energy
    ASSERT_EQ(Pass(token, pending).status, 200); // level 3's reward: cash
    // The rest of the test counts cash, so it stops here if the reward is of another type.
    ASSERT_EQ(pending["Type"], server::RewardType::Cash);
    int64_t usdBefore = s->LedgerSum(id, "usd");
    ASSERT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", pending["Id"]}})).status, 200);
    // Exactly the minimum time of level 3, so that the pass is accepted and the clients compete
    // for a reward that is really due.
    s->now += ContentTables::LevelMinMsOf(3);
    // Sealed once: all 200 send the same bytes, as copies of one request.
    std::string body = s->Seal(With(token, {{"RewardId", pending["Id"]}, {"Mutiple", pending["Multiple"]}}));
    std::vector<int> statuses(200);
    std::vector<std::thread> clients;
    // Each thread writes its own element of a vector that does not grow, so no lock is needed; the
    // statuses are read after all threads are joined.
    for (int i = 0; i < 200; ++i) clients.emplace_back([&, i] { statuses[i] = s->PostRaw("/orb/reward", body).status; });
    for (auto& t : clients) t.join();
    // One pays; the others ask for the reward just paid and are answered without a booking.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 200) << ::testing::PrintToString(statuses);
    // The 200 statuses are alike whether one paid or several did. The ledger shows it: one amount,
    // not a multiple of it.
    EXPECT_EQ(s->LedgerSum(id, "usd"), usdBefore + pending["Amount"].get<int>());
    Reply login = s->Post("/orb/login", s->Common(token));
    // Concurrent bookings must not lose an update of the balance either, so the kept amount is
    // compared with the sum.
    EXPECT_EQ(login.body["Usd"], s->LedgerSum(id, "usd"));
    EXPECT_EQ(login.body["Strength"], s->LedgerSum(id, "strength"));
    EXPECT_EQ(login.body["Level"], 4) << "levels 1 to 3 passed";
}

TEST_P(GameServiceTest, TheAccessLogHasALinePerRequestAndNoTokenOrBody) {
    json reg;
    std::string token = s->Register(&reg);
    // Sealed here and kept, so that the log can be searched for the exact text that was sent.
    std::string body = s->Seal(s->Common(token));
    s->PostRaw("/orb/login", body);
    s->PostRaw("/orb/gonext", s->Seal(With(token, {{"RewardId", 0}})));
    s->PostRaw("/orb/login", "garbage");
    // Four requests: the registration, two sign-ins, of which one is unreadable, and a level
    // start.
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
        // The start of the sealed body is enough: a line that quoted the body, even cut short,
        // would contain it.
        EXPECT_EQ(line.find(body.substr(0, 16)), std::string::npos) << line;
        EXPECT_EQ(line.find("garbage"), std::string::npos) << line;
    }
}

TEST_P(GameServiceTest, TheTimeServiceAndTheHealthEndpointAnswerWithoutAnAccount) {
    Reply time = s->PostRaw("/ctime", "");
    EXPECT_EQ(time.status, 200);
    // The service answers in whole seconds and the test's clock is in milliseconds, hence the
    // division.
    EXPECT_EQ(time.text, std::to_string(s->now.load() / 1000));
    // A plain HTTP client, because this is a GET without a sealed body.
    httplib::Client client("127.0.0.1", s->Port());
    auto health = client.Get("/health");
    // The result is empty if the connection failed, and the lines below dereference it.
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(json::parse(health->body)["Database"], GetParam());
}

// A request whose answer is lost is asked again by the client. Each case carries a request out, asks
// it again as the retry would, and checks that the second answer is the first one's and that the
// ledger holds exactly what one request books.
TEST_P(GameServiceTest, ARetriedRequestIsAnsweredAgainAndBooksNothingNew) {
    struct Case {
        const char* name;
        std::string path;
        // Brings the fresh account to where the request makes sense; the request's own fields.
        std::function<json(const std::string& token, int64_t accountId, json& reg)> prepare;
        const char* ledgerReason; // the booking the request makes, once ("" for none)
    };
    const std::vector<Case> cases = {
        {"login", "/orb/login", [](const std::string&, int64_t, json&) { return json::object(); }, ""},
        {"level start", "/orb/gonext",
         [](const std::string&, int64_t, json& reg) { return json{{"RewardId", reg["LvRwd"]["Id"]}}; }, "level_start"},
        {"level pass", "/orb/reward",
         [this](const std::string& token, int64_t, json& reg) {
             // A level reward needs a started level and time spent on it, so the case starts the
             // level and lets a minute pass before the request under test.
             EXPECT_EQ(s->Post("/orb/gonext", With(token, {{"RewardId", reg["LvRwd"]["Id"]}})).status, 200);
             s->now += 60000;
             return json{{"RewardId", reg["LvRwd"]["Id"]}, {"Mutiple", reg["LvRwd"]["Multiple"]}};
         },
         "level_reward"},
        {"wheel spin", "/orb/spin",
         [](const std::string&, int64_t, json& reg) { return json{{"RewardId", reg["SpinRwd"]["Id"]}}; }, "wheel"},
        {"energy video", "/orb/strength/adv",
         [](const std::string&, int64_t, json& reg) { return json{{"Avth", reg["DailyADStrength"]}}; },
         "energy_video"},
        {"withdrawal", "/orb/goods/20",
         [this](const std::string&, int64_t id, json&) {
             // 2500 cents cover one withdrawal of 2000 but not a second one.
             Grant(id, 2500);
             return json{{"GCount", 0}, {"Account", "a@pay.example"}, {"AccountName", "A"}, {"Email", "a@mail.example"}};
         },
         "withdrawal_hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json reg;
        // A new account for each case, so that its row counts are not mixed with those of the
        // others.
        std::string token = s->Register(&reg);
        int64_t id = AccountId(reg);
        // `prepare` runs before With adds the common fields, so they are made after any clock
        // change it causes. The same fields are then sent twice, as a retry does.
        json fields = With(token, c.prepare(token, id, reg));
        Reply first = s->Post(c.path, fields);
        ASSERT_EQ(first.status, 200) << first.text;
        // The clock stands still between the two requests, so regenerated energy cannot add a row
        // and any new one comes from the retry.
        int64_t rows = Count("SELECT COUNT(*) FROM ledger WHERE account_id = ?", {id});
        Reply retry = s->Post(c.path, fields);
        ASSERT_EQ(retry.status, 200) << retry.text;
        EXPECT_EQ(retry.body, first.body);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ?", {id}), rows) << "the retry booked";
        if (*c.ledgerReason) {
            // Equal row counts would also hold if neither request had booked anything; this makes
            // sure that the first one did, once.
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = ?", {id, std::string(c.ledgerReason)}),
                      1);
        }
    }
    ExpectBalancesAreLedgerSums();
}

TEST_P(GameServiceTest, ARetriedRegistrationOfOneInstallGivesItsAccountBack) {
    json first, again;
    // The InstallId is what ties the second registration to the first. Without one, as further
    // down, each request makes an account.
    json fields = {{"N1", 1}, {"Ver", "0.1.0"}, {"Ts", s->now.load()}, {"Cc", "US"}, {"InstallId", "0123abcd"}};
    Reply a = s->Post("/orb/register", fields);
    ASSERT_EQ(a.status, 200) << a.text;
    Reply b = s->Post("/orb/register", fields);
    ASSERT_EQ(b.status, 200) << b.text;
    EXPECT_EQ(AccountId(a.body), AccountId(b.body)) << "one account for one install";
    EXPECT_NE(a.body["Token"], b.body["Token"]) << "under a fresh token";
    EXPECT_EQ(b.body["LvRwd"], a.body["LvRwd"]);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE reason = 'register'"), 1);
    // Cuts off the id and the dot, leaving the part that requests carry.
    std::string oldToken = std::string(a.body["Token"]).substr(std::string(a.body["Token"]).find('.') + 1);
    std::string newToken = std::string(b.body["Token"]).substr(std::string(b.body["Token"]).find('.') + 1);
    EXPECT_EQ(s->Post("/orb/login", s->Common(oldToken)).status, 401) << "the lost token is void";
    // This sign-in is also the use of the new token that makes the next registration end in 409.
    EXPECT_EQ(s->Post("/orb/login", s->Common(newToken)).status, 200);
    Reply used = s->Post("/orb/register", fields);
    EXPECT_EQ(used.status, 409) << "once its token was used, the account is no longer handed out";
    EXPECT_EQ(used.body["Error"], "this install has an account already; sign in with its token");
    // A space and an exclamation mark are refused as malformed with 400, and no account is made,
    // as the final count of 2 shows.
    fields["InstallId"] = "not an id!";
    EXPECT_EQ(s->Post("/orb/register", fields).status, 400);
    fields.erase("InstallId");
    EXPECT_EQ(s->Post("/orb/register", fields).status, 200) << "a registration without an install id still works";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 2);
}

// A pass pays only against the level the account started, once, and no sooner than a person can play
// it; everything else is refused with its reason and pays nothing.
TEST_P(GameServiceTest, APassNeedsAStartedLevelPlayedForItsMinimumTime) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    // Both lambdas read `pending` when they are called, so after a paid pass they send the id of
    // the next level without further change.
    auto start = [&] { return s->Post("/orb/gonext", With(token, {{"RewardId", pending["Id"]}})); };
    auto pass = [&] {
        return s->Post("/orb/reward", With(token, {{"RewardId", pending["Id"]}, {"Mutiple", pending["Multiple"]}}));
    };

    Reply unstarted = pass();
    EXPECT_EQ(unstarted.status, 409);
    EXPECT_EQ(unstarted.body["Error"], "no level was started");
    ASSERT_EQ(start().status, 200);
    // 50 ms after the start is too soon. The refusal leaves the session open: the same start pays
    // once enough time has gone by.
    s->now += 50;
    Reply quick = pass();
    EXPECT_EQ(quick.status, 409);
    EXPECT_EQ(quick.body["Error"], "the level was passed faster than it can be played");
    // A revive continues the session: a long level still pays.
    s->now += 3 * 60000;
    Reply played = pass();
    ASSERT_EQ(played.status, 200) << played.text;
    pending = played.body["Rwd"];
    // The next level was never started: its reward is not paid on the old session.
    Reply unstartedNext = pass();
    EXPECT_EQ(unstartedNext.status, 409);
    EXPECT_EQ(unstartedNext.body["Error"], "no level was started");
    // A restart after a loss is a new start: it spends energy again, and the time counts from it.
    ASSERT_EQ(start().status, 200);
    // 90 s, so that the second start is a new one and not taken for a retry of the first, as it
    // would be within a minute.
    s->now += 90000;
    Reply restarted = start();
    ASSERT_EQ(restarted.status, 200);
    s->now += 1000;
    // 91 s after the first start but 1 s after the second. The refusal shows that the time is
    // measured from the latest start.
    EXPECT_EQ(pass().body["Error"], "the level was passed faster than it can be played");
    s->now += ContentTables::LevelMinMsOf(2);
    EXPECT_EQ(pass().status, 200);
    // One start for level 1 and two for level 2. Of the three sessions two were paid, and the one
    // that the restart replaced is abandoned.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = 'level_start'", {id}), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = 'level_reward'", {id}), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM level_sessions WHERE account_id = ? AND state = 'paid'", {id}), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM level_sessions WHERE account_id = ? AND state = 'abandoned'", {id}), 1);
}

// A script that knows the payload key and seals its own requests, hammering the pending reward
// without playing, for 5 s of the server's clock, mints nothing: here with a cash reward pending.
TEST_P(GameServiceTest, AScriptThatSealsItsOwnPassesMintsNothing) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    json pending = reg["LvRwd"];
    while (pending["Type"] != server::RewardType::Cash) ASSERT_EQ(Pass(token, pending).status, 200);
    int64_t cash = s->LedgerSum(id, "usd");
    // Any answer other than 200 counts as refused.
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        // Starts the level again every 500 ms, while the passes come 50 ms apart: 100 rounds make
        // 5 s. Neither the repeated starts nor the time they span must add up to a playable level.
        if (i % 10 == 0) s->Post("/orb/gonext", With(token, {{"RewardId", pending["Id"]}}));
        s->now += 50;
        Reply r = s->Post("/orb/reward", With(token, {{"RewardId", pending["Id"]}, {"Mutiple", pending["Multiple"]}}));
        // A pass that was paid would carry on with the next reward, as a real script would; the
        // expected count of 100 says that this does not happen.
        if (r.status == 200) pending = r.body["Rwd"];
        else ++refused;
    }
    EXPECT_EQ(refused, 100);
    EXPECT_EQ(s->LedgerSum(id, "usd"), cash);
}

TEST_P(GameServiceTest, RegistrationsPerAddressAndRequestsPerAccountAreThrottled) {
    // The test connects from the loopback address, so naming that one as a proxy makes its
    // X-Forwarded-For header count.
    s = std::make_unique<TestServer>(GetParam(), 16, [](server::ServerOptions& o) { o.trustedProxies = {"127.0.0.1"}; });
    // No InstallId, so that each request is a registration of its own and not a retry.
    json fields = {{"N1", 1}, {"Ver", "0.1.0"}, {"Ts", s->now.load()}, {"Cc", "US"}};
    std::vector<std::thread> burst;
    std::vector<int> statuses(100);
    for (int i = 0; i < 100; ++i)
        burst.emplace_back([&, i] { statuses[i] = s->Post("/orb/register", fields).status; });
    for (auto& t : burst) t.join();
    // The clock does not move during the burst, so no allowance comes back and the split is
    // exactly 30 to 70. Which threads are refused is left open.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 30) << ::testing::PrintToString(statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 70);

    httplib::Client client("127.0.0.1", s->Port());
    // Sent through a plain client to get at the response headers.
    auto refused = client.Post("/orb/register", s->Seal(fields), "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "60");
    EXPECT_EQ(json::parse(refused->body)["RetryAfter"], 60);
    // Behind the trusted proxy the client is the address it names.
    auto forwarded = client.Post("/orb/register", {{"X-Forwarded-For", "198.51.100.4, 203.0.113.9"}},
                                 s->Seal(fields), "text/plain");
    ASSERT_TRUE(forwarded);
    // The connecting address has used up its registrations, so the 200 shows that this one was
    // counted for another address.
    EXPECT_EQ(forwarded->status, 200);
    s->now += 60001;
    EXPECT_EQ(s->Post("/orb/register", fields).status, 200) << "a minute later the address may register again";

    // An account's requests: a burst of 40, then 20 a second of the server's clock.
    std::string token = s->Register();
    int ok = 0;
    Reply last;
    // 45 requests at one moment: 40 pass and the last 5 get 429, so the final answer is a refusal.
    for (int i = 0; i < 45; ++i) {
        last = s->Post("/orb/strength", s->Common(token));
        if (last.status == 200) ++ok;
    }
    EXPECT_EQ(ok, 40);
    EXPECT_EQ(last.status, 429);
    // One second brings back 20 requests, so the 21st is refused again; the unused time before the
    // burst gave no more than the 40.
    s->now += 1000;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).status, 200) << i;
    EXPECT_EQ(s->Post("/orb/strength", s->Common(token)).status, 429);
}

TEST_P(GameServiceTest, AnUntrustedForwardedForHeaderIsIgnored) {
    json fields = {{"N1", 1}, {"Ver", "0.1.0"}, {"Ts", s->now.load()}, {"Cc", "US"}};
    httplib::Client client("127.0.0.1", s->Port());
    int accepted = 0;
    for (int i = 0; i < 40; ++i) {
        auto r = client.Post("/orb/register", {{"X-Forwarded-For", "198.51.100." + std::to_string(i)}},
                             s->Seal(fields), "text/plain");
        // A failed connection gives an empty result, which counts as not accepted and is not
        // dereferenced.
        if (r && r->status == 200) ++accepted;
    }
    EXPECT_EQ(accepted, 30) << "each header named another address, but the peer is no trusted proxy";
}

// A withdrawal is held at once and waits for an operator: paid keeps the hold, refused books the
// refund in the same transaction; the ledger's sums stay the balances throughout.
TEST_P(GameServiceTest, AWithdrawalIsHeldThenPaidOrRefundedByAnOperator) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    Grant(id, 5000);
    json form = {{"Account", "p@pay.example"}, {"AccountName", "P"}, {"Email", "p@mail.example"}};
    // The count goes up with each withdrawal. Sent with the same count, the second would be taken
    // for a retry of the first and nothing more would be held.
    auto withdraw = [&](int gcount) {
        json f = form;
        f["GCount"] = gcount;
        return s->Post("/orb/goods/20", With(token, f));
    };
    ASSERT_EQ(withdraw(0).status, 200);
    ASSERT_EQ(withdraw(1).status, 200);
    EXPECT_EQ(s->LedgerSum(id, "usd"), 1000) << "the balance drops at once";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = 'withdrawal_hold'", {id}), 2);
    ExpectBalancesAreLedgerSums();

    server::Operations ops(s->Db(), "alice", s->now.load());
    std::vector<server::Withdrawal> pending = ops.ListWithdrawals("pending");
    // Asserted because the lines below index both entries.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].cents, 2000);
    EXPECT_EQ(pending[0].flags, "young_account") << "an account of a few minutes";
    // Paying books nothing more: the amount left the balance when it was held.
    ops.PayWithdrawal(pending[0].id, "sent");
    // The exception leaves the withdrawal undecided, so the refusal with a reason on the next line
    // still goes through.
    EXPECT_THROW(ops.RefuseWithdrawal(pending[1].id, ""), server::OperationError) << "a refusal needs its reason";
    ops.RefuseWithdrawal(pending[1].id, "payout account does not exist");
    // 5000 less two holds of 2000 leaves 1000, and the refund brings 3000. The paid withdrawal
    // stays deducted.
    EXPECT_EQ(s->LedgerSum(id, "usd"), 3000) << "the refused amount is back";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = 'withdrawal_refund'", {id}), 1);
    ExpectBalancesAreLedgerSums();
    // Caught by hand and not with EXPECT_THROW, so that the message can be compared: it names the
    // withdrawal and the state it is in.
    try {
        ops.PayWithdrawal(pending[1].id, "");
        ADD_FAILURE() << "a decided withdrawal was decided again";
    } catch (const server::OperationError& e) {
        EXPECT_STREQ(e.what(), ("Operations: withdrawal " + std::to_string(pending[1].id) + " is refused already").c_str());
    }
    EXPECT_EQ(ops.ListWithdrawals("paid").size(), 1u);
    // One row for the payment and one for the refusal; the two attempts that threw left none. The
    // table refuses deletion, as the ledger does.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM audit WHERE operator = 'alice'"), 2);
    EXPECT_THROW(s->Db().Transaction([](server::DbConnection& c) { c.Exec("DELETE FROM audit"); }), server::DbError);
    Reply login = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(login.body["Usd"], 3000);
}

TEST_P(GameServiceTest, AClosedAccountIsRefusedAndItsWithdrawalsFlagged) {
    json reg;
    std::string token = s->Register(&reg);
    int64_t id = AccountId(reg);
    Grant(id, 2000);
    ASSERT_EQ(s->Post("/orb/goods/20", With(token, {{"GCount", 0}, {"Account", "x@pay.example"}, {"AccountName", ""},
                                                     {"Email", "x@mail.example"}}))
                  .status,
              200);
    server::Operations ops(s->Db(), "bob", s->now.load());
    ops.Ban(id, "device farm");
    // The token is still valid, and the answer is 403 with a reason, not the 401 of an unknown
    // token.
    Reply closed = s->Post("/orb/login", s->Common(token));
    EXPECT_EQ(closed.status, 403);
    EXPECT_EQ(closed.body["Error"], "this account is closed");
    // The withdrawal was made before the account was closed, yet the list shows the closing, so an
    // operator sees it before deciding.
    EXPECT_EQ(ops.ListWithdrawals("pending").at(0).flags, "young_account,banned");
    // An id that no account has: the call must fail instead of closing nothing without a word.
    EXPECT_THROW(ops.Ban(999999, "x"), server::OperationError);
    ops.Unban(id, "appeal upheld");
    EXPECT_EQ(s->Post("/orb/login", s->Common(token)).status, 200);
    // Closing and reopening are recorded under the same target, one row each.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM audit WHERE target = ?", {"account " + std::to_string(id)}), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, GameServiceTest, ::testing::ValuesIn(Backends()), ParamName);
