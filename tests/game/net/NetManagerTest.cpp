// The server client end to end against the real reference server on a loopback port, and against a
// small canned server for answers the reference server never gives.
#include "engine/net/WebRequest.h"
#include "game/flow/GameEntry.h"
#include "game/net/HttpInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/StrengthController.h"
#include "tests/game/net/NetFixture.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

struct NetManagerTest : NetCallsFixture {};

// The member initialisers read UserInfo when the object is made, so "Snapshot before;" records the
// account and a later "Snapshot{}" reads it afresh for the comparison. A UserInfo value missing
// from this list, such as AdvStrength or CurTime, can change without a test that compares
// snapshots noticing.
struct Snapshot {
    int32_t level = UserInfo::CurLevel, usd = UserInfo::Usd, strength = UserInfo::Strength, max = UserInfo::MaxStrength;
    int32_t videos = UserInfo::DailyADStrength, spins = UserInfo::DailyADSpin, gcount = UserInfo::GCount;
    UserInfo::PassRewardInfo pass = UserInfo::passRewardInfo;
    std::optional<UserInfo::WheelRewardInfo> wheel = UserInfo::wheelRewardInfo;
    std::string id = UserInfo::UserId(), token = UserInfo::UserToken();
    int32_t coins = UserInfo::Coins();
    // The defaulted comparison covers each member declared here, so a field added above joins the
    // "nothing changed" checks by itself, provided its type can be compared.
    bool operator==(const Snapshot&) const = default;
};

} // namespace

TEST_F(NetManagerTest, RegisteringStoresTheIdentityAndTheAccountThenLoginFindsIt) {
    // Both values are set before SignIn because the registration reports the install type. The
    // attribution of 3 differs from the expected 1, so the check on the database row shows which
    // of the two was used.
    PlayerData::InstallVersion.SetValue(1);
    AnalysisController::UserType = 3;
    SignIn();
    EXPECT_FALSE(Shown("NetErrorWindow"));
    EXPECT_FALSE(UserInfo::UserId().empty());
    EXPECT_EQ(UserInfo::UserToken().size(), 32u);
    EXPECT_EQ(UserInfo::CurLevel, 1);
    EXPECT_EQ(UserInfo::Strength, 5);
    EXPECT_EQ(UserInfo::MaxStrength, 5);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 1);
    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    EXPECT_TRUE(StrengthController::Instance()->updateCurTime);
    int32_t installType = 0;
    // The row is read straight from the server's database, which proves what the server stored
    // rather than what the client believes it sent.
    server->Db().Transaction([&](server::DbConnection& c) {
        installType = static_cast<int32_t>(server::AsInt(c.Query("SELECT install_type FROM accounts").at(0).at(0)));
    });
    EXPECT_EQ(installType, 1) << "a first build of 1 or less reports 1 whatever the attribution";

    // Taken before the Reset, so the comparisons after the login are with what registering stored,
    // and a match has to come from the login's answer.
    Snapshot registered;
    UserInfo::Reset();
    net->Login(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(UserInfo::passRewardInfo, registered.pass);
    EXPECT_EQ(UserInfo::Strength, registered.strength);
    // UserType was set by hand on shared state that outlives this test, so it is put back for the
    // tests that follow in the same process.
    AnalysisController::Reset();
}

TEST_F(NetManagerTest, ALevelStartSpendsEnergyAndARefusalRefreshesTheAccountOnceThenAsksThePlayer) {
    SignIn();
    // Registration gives 5 energy, so five starts leave 4, 3, 2, 1 and 0, and the last of them
    // empties the account on the server as well.
    for (int left = 4; left >= 0; --left) {
        net->CostStrength(onSuccess, onError);
        ASSERT_TRUE(Answered());
        EXPECT_EQ(UserInfo::Strength, left);
        PlayOnServer(); // a start of its own, not the retry of the last
    }
    // One success from SignIn and five from the level starts.
    EXPECT_EQ(successes, 6);
    ASSERT_TRUE(StrengthController::Instance()->addStrengthCo) << "below the ceiling the countdown runs";
    // The client believes in energy the server does not hold: the refusal brings a fresh login and
    // the caller decides again with the server's energy.
    UserInfo::Strength = 3;
    // The client holds 3 and the server 0. The refusal leads to a login, which sets the energy to
    // 0, and then to the error callback. The test's callback only counts and does not ask again,
    // so errors goes from 0 to 1 and the exchange ends there.
    net->CostStrength(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, 6);
    EXPECT_EQ(errors, 1) << "the caller asked again after the refresh";
    EXPECT_EQ(UserInfo::Strength, 0) << "the server's energy";
    EXPECT_FALSE(Shown("NetErrorWindow"));
    EXPECT_TRUE(log.HasError("NetManager::CostStrength(): the server refused the request (no energy left); a fresh "
                             "login takes the account as the server holds it"));
    // Refused again straight after the refresh: the player is asked, with a way out.
    Snapshot before;
    // No request has succeeded for the caller since the refresh, so this refusal takes the other
    // path: no second login, but the error window. The error callback waits behind its button,
    // which is why errors stays at 1 until OnConfirm is run below.
    net->CostStrength(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(Shown("NetErrorWindow"));
    EXPECT_TRUE(log.HasError("NetManager::CostStrength(): refused again after a fresh login (no energy left)"));
    ASSERT_TRUE(NetErrorWindow::OnConfirm);
    EXPECT_TRUE(NetErrorWindow::OnClose) << "a level start may be left undone";
    NetErrorWindow::OnConfirm();
    EXPECT_EQ(errors, 2) << "the error window's button runs the error callback";
    // Neither the second refusal nor the button's callback may touch the account, so it still
    // equals the snapshot taken before the request.
    EXPECT_EQ(Snapshot{}, before);
}

// Three reports in turn: one for the pending level, one for another level, and one from a client
// that has fallen behind the server. They share one account, so the level each expects builds on
// the reports before it.
TEST_F(NetManagerTest, APassPaysThePendingRewardOnlyForItsLevelAndTakesTheNext) {
    SignIn();
    // Kept as a copy because the static is replaced by the next reward as soon as the pass is
    // answered; the copy also serves further down to put the client back to level 1.
    UserInfo::PassRewardInfo first = UserInfo::passRewardInfo; // level 1: 100 coins
    UserInfo::PassRewardInfo seenInCallback;
    ASSERT_TRUE(StartOnServer());
    // The lambda reads the static while the callback runs, which makes the order visible: the
    // reward paid is still in place then, and the one for level 2 arrives after it. This callback
    // does not raise successes.
    net->PassMission([&] { seenInCallback = UserInfo::passRewardInfo; }, onError, UserInfo::CurLevel);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(seenInCallback, first) << "the next reward replaces the pending one after the callback";
    // The account starts with 2000 coins, so the 100 of the level 1 reward make 2100.
    EXPECT_EQ(UserInfo::Coins(), 2000 + first.Amount);
    EXPECT_EQ(UserInfo::CurLevel, 2);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 2);

    ASSERT_TRUE(StartOnServer());
    int32_t strength = UserInfo::Strength;
    // The pending reward is for level 2, so 99 does not match and its reward is not paid. The
    // level and the next pending reward still move on to 3, since those come from the server's
    // answer.
    net->PassMission(onSuccess, onError, 99); // not the level of the pending reward
    ASSERT_TRUE(Answered());
    EXPECT_EQ(UserInfo::Strength, strength) << "nothing is applied for another level";
    EXPECT_EQ(UserInfo::CurLevel, 3);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 3);

    // A reward that is no longer pending is refused: a fresh login takes the server's level and
    // pending reward, and the report is done (never sent again, nothing paid twice).
    UserInfo::passRewardInfo = first;
    // With the old reward and level 1 put back, the client claims a reward already paid, while the
    // server stands at level 3.
    UserInfo::CurLevel = 1;
    int32_t coins = UserInfo::Coins();
    int ok = successes;
    net->PassMission(onSuccess, onError, UserInfo::CurLevel);
    ASSERT_TRUE(Answered());
    EXPECT_FALSE(Shown("NetErrorWindow"));
    // A refused report ends in the success callback, unlike a refused level start, which ends in
    // the error callback. The caller therefore goes on instead of reporting the same pass again.
    EXPECT_EQ(successes, ok + 1) << "the report carries on";
    EXPECT_EQ(errors, 0) << "and is not sent again";
    EXPECT_EQ(UserInfo::CurLevel, 3);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 3);
    EXPECT_EQ(UserInfo::Coins(), coins);
    EXPECT_TRUE(log.HasError("NetManager::PassMission(): the server refused the request (not the pending level "
                             "reward)"));
}

TEST_F(NetManagerTest, VideosAndTheWheelTakeTheServersAmounts) {
    SignIn();
    net->WatchVideoAddStrength(onSuccess, onError);
    ASSERT_TRUE(Answered());
    // The video adds 2 to the 5 of a new account. The result, 7, lies above MaxStrength, so the
    // server's amount must not be cut to the ceiling.
    EXPECT_EQ(UserInfo::Strength, 7);
    EXPECT_EQ(UserInfo::DailyADStrength, 4);

    UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    UserInfo::WheelRewardInfo copied;
    // Clone runs inside the callback, while the static still holds the prize just won. A copy made
    // after Answered() would be of the next prize.
    net->ClaimWheelReward([&] { copied = UserInfo::wheelRewardInfo->Clone(); }, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(copied, pending) << "the wheel copies its prize before the next one arrives";
    EXPECT_NE(UserInfo::wheelRewardInfo->Id, pending.Id);
}

TEST_F(NetManagerTest, AWithdrawalSendsTheCompanyOnlyWhenOneIsGiven) {
    CannedServer canned(200, R"({"Usd":0,"GCount":1})");
    // The first origin serves the game's requests and the second the server time; here both lead
    // to the canned server.
    NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
    // This test does not register, so the token that goes into the request is set by hand, with
    // the 32 characters a real one has.
    UserInfo::SetUserToken(std::string(32, 'a'));
    net->WithDraw(onSuccess, onError, "acct", "a@b.example", "", std::nullopt);
    ASSERT_TRUE(Answered());
    net->WithDraw(onSuccess, onError, "acct", "a@b.example", "", std::string());
    ASSERT_TRUE(Answered());
    auto got = canned.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "/orb/goods/20");
    // Without a company the member is left out entirely, while an empty string is sent as an empty
    // member. The optional keeps the two apart, so it must not be folded into a plain string.
    EXPECT_EQ(json::parse(got[0].second).contains("AccountCom"), false);
    EXPECT_EQ(json::parse(got[1].second)["AccountCom"], "");
    EXPECT_EQ(UserInfo::GCount, 1);
    // ordered_json keeps the members as they stood in the text. The plain json type sorts them by
    // name, which would hide the order the client wrote.
    auto keys = nlohmann::ordered_json::parse(got[0].second);
    std::vector<std::string> order;
    for (auto& [k, v] : keys.items()) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"Ver", "Token", "Ts", "GCount", "Account", "AccountName", "Email"}));
}

TEST_F(NetManagerTest, MalformedAnswersChangeNothingAndOfferTheRetry) {
    SignIn();
    struct Case {
        const char* name;
        const char* body;
        std::function<void(NetManager&, NetManager::Action, NetManager::Action)> call;
    };
    // A genuine login answer, fetched past the client. Each login case alters one member of it or
    // replaces the text, so a refusal can be put down to that one change.
    json good = json::parse(server->Post("/orb/login", server->Common(UserInfo::UserToken())).text);
    // Works on a copy, so the cases do not build on each other.
    auto with = [&](const char* member, json value) {
        json j = good;
        j[member] = value;
        return j.dump();
    };
    // Each body fails in its own way: a wrong type, a number out of range, an unreadable date, a
    // wrong shape, cut text. The Strength of 4294967296 is 2 to the power 32, which would become 0
    // if it were simply cut to 32 bits.
    std::vector<std::pair<std::string, std::string>> logins = {
        {"Usd as text", with("Usd", "12")},
        {"Strength beyond 32 bits", with("Strength", 4294967296LL)},
        {"NowTime that does not parse", with("NowTime", "yesterday")},
        {"LvRwd not an object", with("LvRwd", 3)},
        {"not JSON", "{\"Level\":"},
    };
    auto login = [](NetManager& n, NetManager::Action s, NetManager::Action e) { n.Login(s, e); };
    auto regist = [](NetManager& n, NetManager::Action s, NetManager::Action e) { n.Regist(s, e); };
    for (auto& [name, body] : logins) {
        CannedServer canned(200, body);
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        // Taken for each case after the URLs are set, so a member applied before the faulty one
        // was reached would show up as a difference.
        Snapshot before;
        int ok = successes;
        // Cleared so that the check below proves this case set the callback, not the one before
        // it.
        NetErrorWindow::OnConfirm = nullptr;
        login(*net, onSuccess, onError);
        ASSERT_TRUE(Answered()) << name;
        EXPECT_EQ(successes, ok) << name;
        EXPECT_EQ(Snapshot{}, before) << name;
        EXPECT_TRUE(Shown("NetErrorWindow")) << name;
        EXPECT_TRUE(NetErrorWindow::OnConfirm) << name;
        EXPECT_TRUE(log.HasError("NetManager::Login(): the answer was refused")) << name;
        // The window has to be gone before the next case, or its Shown check would pass on the
        // window left from this one.
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }
    // A registration's Token holds the user id and the login token, parted by a full stop, and
    // both are needed. "42abc" has no full stop and "42." has nothing behind it. The plain login
    // answer serves as the last case because it carries no Token.
    std::vector<std::pair<std::string, std::string>> registers = {
        {"Token without a full stop", with("Token", "42abc")},
        {"Token without a login token", with("Token", "42.")},
        {"no Token", good.dump()},
    };
    for (auto& [name, body] : registers) {
        CannedServer canned(200, body);
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        Snapshot before;
        int ok = successes;
        regist(*net, onSuccess, onError);
        ASSERT_TRUE(Answered()) << name;
        EXPECT_EQ(successes, ok) << name;
        // The snapshot includes the id and the token, so storing the "42" of a half-read Token
        // would fail here.
        EXPECT_EQ(Snapshot{}, before) << name;
        EXPECT_TRUE(Shown("NetErrorWindow")) << name;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }
    struct Other {
        const char* name;
        const char* body;
        std::function<void()> call;
    };
    // Each operation gets an answer with a member missing, null or of the wrong type. Some of the
    // rest is valid on purpose: a Strength of 3 differs from the 5 of a new account, so applying
    // it before the whole answer is checked would change the snapshot.
    std::vector<Other> others = {
        {"gonext without Milliseconds", R"({"Strength":3})", [&] { net->CostStrength(onSuccess, onError); }},
        {"reward without Rwd", R"({"Level":3})", [&] { net->PassMission(onSuccess, onError, UserInfo::CurLevel); }},
        {"reward with Rwd null", R"({"Rwd":null})", [&] { net->PassMission(onSuccess, onError, UserInfo::CurLevel); }},
        {"spin with a partial Rwd", R"({"Rwd":{"Id":1},"Milliseconds":5})",
         [&] { net->ClaimWheelReward(onSuccess, onError); }},
        {"video without DailyADStrength", R"({"Strength":3,"Milliseconds":5})",
         [&] { net->WatchVideoAddStrength(onSuccess, onError); }},
        {"withdrawal with GCount as text", R"({"Usd":0,"GCount":"1"})",
         [&] { net->WithDraw(onSuccess, onError, "a", "a@b.example", "", std::nullopt); }},
    };
    for (const Other& o : others) {
        CannedServer canned(200, o.body);
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        Snapshot before;
        int ok = successes;
        o.call();
        ASSERT_TRUE(Answered()) << o.name;
        EXPECT_EQ(successes, ok) << o.name << ": the success callback does not run";
        EXPECT_EQ(Snapshot{}, before) << o.name;
        EXPECT_TRUE(Shown("NetErrorWindow")) << o.name;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }
}

TEST_F(NetManagerTest, AServerThatIsGoneShowsTheErrorWindowAndTheRetryWorksOnceItIsBack) {
    SignIn();
    // Fetched while the real server is still addressed; it is what the returned server answers
    // later.
    json good = json::parse(server->Post("/orb/login", server->Common(UserInfo::UserToken())).text);
    int port = 0;
    {
        // Lets the system pick a free port, and the end of the scope closes it again. The port is
        // then known and refuses connections until a second server takes it.
        CannedServer probe(200, "{}");
        port = probe.Port();
    } // nothing listens there now
    NetManager::GameUrl::Build("http://127.0.0.1:" + std::to_string(port), server->Origin());
    // The callback passes itself on as the next error callback, as a caller in the game would. It
    // captures the variable by reference, so retry has to live until the last request is done.
    std::function<void()> retry = [&] { net->Login(onSuccess, retry); };
    net->Login(onSuccess, retry);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(Shown("NetErrorWindow"));
    int ok = successes;
    CannedServer back(200, good.dump(), port);
    // Port() gives -1 when the bind failed. Stopping here keeps a port taken by something else
    // from looking like a failed retry.
    ASSERT_EQ(back.Port(), port);
    ASSERT_TRUE(NetErrorWindow::OnConfirm);
    NetErrorWindow::OnConfirm();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, ok + 1);
}

TEST_F(NetManagerTest, TheBootAsksTheServerTimeAndBacksOffWhileItFails) {
    CannedServer refusing(503, "busy");
    // Only the time service answers 503; the game's requests would still reach the real server.
    NetManager::GameUrl::Build(server->Origin(), refusing.Origin());
    GameEntry* entry = GameEntry::Instance();
    std::vector<double> askedAt;
    int seen = 0;
    // Runs frame by frame and notes the frame time at which each new request is seen. The short
    // sleep gives the exchange and the server's thread real time to work, since frames here pass
    // faster than the network answers.
    while (askedAt.size() < 5) {
        rt.RunFrames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (refusing.hits != seen) {
            seen = refusing.hits;
            askedAt.push_back(rt.Time().unscaledTime);
        }
    }
    // Waits of at least 1, 2, 4 and 8 s of real frame time between the tries (an exchange itself takes
    // frames too, so only the lower bound is exact).
    for (size_t i = 1; i < askedAt.size(); ++i) {
        // The gap before try i is 2 to the power i - 1 seconds: 1 for the first gap and 8 for the
        // fourth. The 0.02 s taken off allows for the request being noticed a little after it was
        // sent.
        double wait = double(1 << (i - 1));
        EXPECT_GE(askedAt[i] - askedAt[i - 1], wait - 0.02) << "try " << i;
    }
    // After 8 s comes 16 s, and the next doubling would give 32 s, so the wait is held at 30 s.
    ASSERT_TRUE(RunUntil([&] { return entry->TimeRetrySeconds() == 30.0f; })) << "doubling stops at 30 s";
    EXPECT_EQ(UserInfo::Ts(), 0);

    NetManager::GameUrl::Build(server->Origin(), server->Origin());
    // The wait already running is not cut short, so up to 30 s of frame time can pass before the
    // next try reaches the real server.
    ASSERT_TRUE(RunUntil([&] { return UserInfo::Ts() != 0; }));
    // The division drops the milliseconds of the server's clock: 1799143200123 becomes
    // 1799143200000.
    EXPECT_EQ(UserInfo::ts, server->now.load() / 1000 * 1000);
    EXPECT_EQ(entry->TimeRetrySeconds(), 1.0f) << "an answer starts the next back-off from 1 s again";
}

TEST_F(NetManagerTest, RegistrationSendsTheInstallIdItKeeps) {
    // A 503 keeps both registrations from succeeding, so the second is a true repeat, sent by an
    // install that has no account yet.
    CannedServer canned(503, "{}");
    NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
    net->Regist(onSuccess, onError);
    ASSERT_TRUE(Answered());
    net->Regist(onSuccess, onError);
    ASSERT_TRUE(Answered());
    auto received = canned.Received();
    ASSERT_EQ(received.size(), 2u);
    auto first = nlohmann::ordered_json::parse(received[0].second);
    auto second = nlohmann::ordered_json::parse(received[1].second);
    std::vector<std::string> names;
    for (auto& [name, value] : first.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"N1", "Ver", "Ts", "Cc", "InstallId"}));
    std::string id = first["InstallId"];
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The same id in both requests lets the server recognise a repeated registration as coming
    // from one install.
    EXPECT_EQ(second["InstallId"], id) << "one id per install";
    // Both attempts failed, yet the id is in the preferences, so it is stored without waiting for
    // a successful answer.
    EXPECT_EQ(engine::PlayerPrefs::GetString("InstallId"), id);
}

TEST_F(NetManagerTest, ASignInTakesARecordThatLacksMembersAndNowTimeInAnyCommonForm) {
    SignIn();
    json good = json::parse(server->Post("/orb/login", server->Common(UserInfo::UserToken())).text);
    struct Case {
        const char* name;
        json body;
        // A value of -1 matches neither branch below and leaves the clock unchecked.
        int64_t curTime; // 0: the server clock the time service gave
    };
    auto without = [&](std::initializer_list<const char*> members) {
        json j = good;
        for (const char* m : members) j.erase(m);
        return j;
    };
    auto at = [&](const char* text) {
        json j = good;
        j["NowTime"] = text;
        return j;
    };
    // The time service's clock is set to 2027-01-05 10:00:00 UTC in milliseconds, which is what
    // the sign-in falls back on when NowTime is absent.
    UserInfo::SetTs(1799143200000);
    // The three NowTime texts name one moment. Those without a zone are read as UTC, and 19:00 at
    // +09:00 is 10:00 UTC, so all three give 1799143200000.
    const std::vector<Case> cases = {
        {"lacks AdvStrength, Dayth, Days", without({"AdvStrength", "Dayth", "Days"}), -1},
        {"lacks the rewards and NowTime", without({"LvRwd", "SpinRwd", "NowTime"}), 0},
        {"NowTime year first with slashes", at("2027/01/05 10:00:00"), 1799143200000},
        {"NowTime month first", at("01/05/2027 10:00:00"), 1799143200000},
        {"NowTime ISO 8601 with a zone", at("2027-01-05T19:00:00+09:00"), 1799143200000},
    };
    for (const Case& c : cases) {
        CannedServer canned(200, c.body.dump());
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        // Set to 9 beforehand, so that a 0 afterwards proves the absent member was written as 0
        // and not skipped.
        UserInfo::AdvStrength = UserInfo::LoginDay = UserInfo::TotalDay = 9;
        int ok = successes;
        net->Login(onSuccess, onError);
        ASSERT_TRUE(Answered()) << c.name;
        EXPECT_EQ(successes, ok + 1) << c.name << ": the sign-in goes on";
        EXPECT_FALSE(Shown("NetErrorWindow")) << c.name;
        EXPECT_EQ(UserInfo::CurLevel, good["Level"].get<int>()) << c.name;
        std::pair<const char*, int32_t> read[] = {
            {"AdvStrength", UserInfo::AdvStrength}, {"Dayth", UserInfo::LoginDay}, {"Days", UserInfo::TotalDay}};
        for (auto& [member, value] : read) {
            if (!c.body.contains(member)) {
                EXPECT_EQ(value, 0) << c.name << ": " << member << " absent reads 0";
            }
        }
        if (!c.body.contains("LvRwd")) {
            EXPECT_EQ(UserInfo::passRewardInfo, UserInfo::PassRewardInfo{}) << c.name;
        }
        if (c.curTime > 0) {
            EXPECT_EQ(UserInfo::CurTime, c.curTime) << c.name;
        } else if (c.curTime == 0) {
            // The fallback clock may have run on since it was set, so only its lower bound is
            // checked.
            EXPECT_GE(UserInfo::CurTime, 1799143200000) << c.name << ": the time service's clock";
        }
        rt.RunFrames(5);
    }
}

TEST_F(NetManagerTest, RefusalsEndWhereThePlayerCanAct) {
    SignIn();
    using Message = NetErrorWindow::Message;
    struct Case {
        const char* name;
        int status;
        const char* body;
        Message message;
        const char* logged;
    };
    // The status picks the window's message, and the log line quotes the body's Error text. The
    // 502 page is not JSON and has no such text, so its log line falls back on the HTTP status
    // line.
    const Case cases[] = {
        {"unknown token", 401, R"({"Error":"the token is not known"})", Message::SignInLost,
         "NetManager::CostStrength(): the server does not know the stored token (the token is not known); the player "
         "is asked to sign in anew"},
        {"closed account", 403, R"({"Error":"this account is closed"})", Message::AccountClosed,
         "NetManager::CostStrength(): the account is closed (this account is closed)"},
        {"old version", 426, R"({"Error":"update the game"})", Message::UpdateNeeded,
         "NetManager::CostStrength(): the server refuses this version (update the game)"},
        {"database away", 503, R"({"Error":"try again"})", Message::ConnectionLost,
         "NetManager::CostStrength(): the server answered 503 (try again)"},
        {"an error page", 502, "<html>bad gateway</html>", Message::ConnectionLost,
         "NetManager::CostStrength(): the server answered 502: HTTP/1.1 502 Bad Gateway"},
    };
    for (const Case& c : cases) {
        CannedServer canned(c.status, c.body);
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        NetErrorWindow::OnConfirm = nullptr;
        Snapshot before;
        net->CostStrength(onSuccess, onError);
        ASSERT_TRUE(Answered()) << c.name;
        // One hit means the client did not repeat the request by itself, unlike for a 429, which
        // it sends again after the wait.
        EXPECT_EQ(canned.hits, 1) << c.name << ": nothing is sent on its own";
        EXPECT_TRUE(Shown("NetErrorWindow")) << c.name;
        EXPECT_EQ(NetErrorWindow::message, c.message) << c.name;
        EXPECT_TRUE(NetErrorWindow::OnConfirm) << c.name;
        // A level start can be closed for each status but 401: with the sign-in lost, the window
        // offers Retry alone.
        EXPECT_EQ(static_cast<bool>(NetErrorWindow::OnClose), c.status != 401)
            << c.name << ": a level start may be left undone, a lost sign-in not";
        EXPECT_TRUE(log.HasError(c.logged)) << c.name;
        EXPECT_EQ(Snapshot{}, before) << c.name;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }

    // The 401's Retry registers anew, then asks again with the new token.
    std::string oldToken = UserInfo::UserToken();
    CannedServer unknown(401, R"({"Error":"the token is not known"})");
    NetManager::GameUrl::Build(unknown.Origin(), unknown.Origin());
    int failed = errors;
    net->Login(onSuccess, onError);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(NetErrorWindow::message, Message::SignInLost);
    EXPECT_FALSE(NetErrorWindow::OnClose) << "a sign-in has no way round it";
    // Changed before Retry is pressed, so the new registration reaches the real server, while the
    // refusal that led to it came from the canned one.
    NetManager::GameUrl::Build(server->Origin(), server->Origin());
    // Runs a copy, since handling the press may replace or clear the static while the callback is
    // still at work.
    auto retry = NetErrorWindow::OnConfirm;
    retry();
    ASSERT_TRUE(Answered());
    // The error callback is how a request is asked again: Retry first registers, then runs it.
    // Here it counts one more instead of sending a second login.
    EXPECT_EQ(errors, failed + 1) << "the request is asked again once signed in";
    EXPECT_FALSE(UserInfo::UserToken().empty());
    EXPECT_NE(UserInfo::UserToken(), oldToken);
}

TEST_F(NetManagerTest, ASlowDownWaitsItsRetryAfterThenSendsTheRequestAgainByItself) {
    SignIn();
    struct Case {
        const char* name;
        const char* header; // "Retry-After", or none: the body's "RetryAfter"
        const char* body;
    };
    // The wait of 2 s comes once as a header and once in the body, and both must lead to the same
    // pause.
    const Case cases[] = {
        {"the header", "2", R"({"Error":"too many requests"})"},
        {"the body", nullptr, R"({"Error":"too many requests","RetryAfter":2})"},
    };
    for (const Case& c : cases) {
        CannedServer busy(429, c.body);
        if (c.header)
            busy.SetHeader("Retry-After", c.header);
        NetManager::GameUrl::Build(busy.Origin(), busy.Origin());
        int ok = successes;
        net->Login(onSuccess, onError);
        ASSERT_TRUE(RunUntil([&] { return busy.hits == 1; })) << c.name;
        // Read when the first request is seen, so the gap measured below covers the wait in frame
        // time; the 0.05 s of slack allows for that late reading.
        double askedAt = rt.Time().unscaledTime;
        ASSERT_TRUE(RunUntil([&] { return busy.hits == 2; })) << c.name;
        EXPECT_GE(rt.Time().unscaledTime - askedAt, 2.0 - 0.05) << c.name << ": the wait the server asked for";
        EXPECT_TRUE(Shown("NetLoadingWindow")) << c.name << ": the player waits meanwhile";
        EXPECT_FALSE(Shown("NetErrorWindow")) << c.name;
        EXPECT_TRUE(log.HasError("NetManager::Login(): the server asks to wait 2 s; the request goes again then"))
            << c.name;
        // The server takes it again: the next send signs in.
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
        // The busy server answers each request with 429, so the success has to come from the real
        // one. The waiting request must therefore take its address when it is sent, not when it
        // was first asked.
        ASSERT_TRUE(Answered()) << c.name;
        EXPECT_EQ(successes, ok + 1) << c.name;
    }
}

TEST_F(NetManagerTest, AnswersThatOnceCrashedOrFloodedTheGameAreRefused) {
    SignIn();
    // Many token members whose values hold an escaped quote, repeated to at least 40000
    // characters. No closing brace follows, so the text is not valid JSON.
    std::string tokens;
    while (tokens.size() < 40000) tokens += R"("Token": "x\"y", )";
    struct Case {
        const char* name;
        std::string body;
        const char* logged;
    };
    // The nested arrays are valid JSON, 20000 deep, and are refused because the outermost value is
    // no object. The last body is well-formed too, but its 12 characters around the filler take it
    // past the limit, so its size alone refuses it.
    const std::vector<Case> cases = {
        {"40 KB that is not JSON", std::string(40000, 'x'), "the answer is not JSON"},
        {"a cut token value of 40 KB", "{\"Token\":\"" + std::string(40000, 'x'), "the answer is not JSON"},
        {"40 KB of token members", "{" + tokens, "the answer is not JSON"},
        {"40 KB of nested arrays", std::string(20000, '[') + std::string(20000, ']'), "the answer is not a JSON object"},
        {"an answer over 1 MiB", "{\"Level\":\"" + std::string(engine::WebRequest::MaxAnswerBytes, 'x') + "\"}",
         "NetManager::Login(): no answer: WebRequest: the answer is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        CannedServer canned(200, c.body);
        NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
        Snapshot before;
        net->Login(onSuccess, onError);
        ASSERT_TRUE(Answered()) << c.name;
        EXPECT_TRUE(Shown("NetErrorWindow")) << c.name;
        EXPECT_TRUE(log.HasError(c.logged)) << c.name;
        EXPECT_EQ(Snapshot{}, before) << c.name;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }
    // The log's token filter is run directly on the same long text. The search is for the raw
    // value, backslash included, so one token left unhidden is enough to fail.
    EXPECT_EQ(HttpTask::HideTokens("{" + tokens).find("x\\\"y"), std::string::npos) << "every token hidden";
}

TEST_F(NetManagerTest, TheErrorWindowsCloseLeavesTheRequestUndone) {
    CannedServer canned(503, "{}");
    NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
    net->ClaimWheelReward(onSuccess, onError);
    ASSERT_TRUE(Answered());
    auto* window = UIFrameWork::UIManager::Instance()->GetWindow<NetErrorWindow>(NetErrorWindow::Name);
    ASSERT_TRUE(window && window->btnClose);
    rt.RunFrames(60);
    EXPECT_TRUE(window->btnClose->GetNode().ActiveInHierarchy()) << "Close is offered";
    // Calls the button's handler directly. Closing must drop the request: neither the error
    // callback runs nor does a second request reach the server.
    window->OnClickClose();
    rt.RunFrames(60);
    EXPECT_FALSE(Shown("NetErrorWindow"));
    EXPECT_EQ(errors, 0) << "closing retries nothing";
    EXPECT_EQ(canned.hits, 1);

    // The same window object is shown again, so its Close button, offered a moment ago for the
    // wheel, has to be switched off for a sign-in each time the window opens.
    net->Login(onSuccess, onError);
    ASSERT_TRUE(Answered());
    rt.RunFrames(60);
    EXPECT_FALSE(window->btnClose->GetNode().ActiveInHierarchy()) << "a sign-in offers the retry alone";
}
