// The server client end to end against the real reference server on a loopback port, and against a
// small canned server for answers the reference server never gives.
#include "game/flow/GameEntry.h"
#include "game/net/HttpInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/StrengthController.h"
#include "tests/game/net/NetFixture.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

struct NetManagerTest : NetFixture {
    NetManager* net = nullptr;
    int successes = 0, errors = 0;
    NetManager::Action onSuccess = [this] { ++successes; };
    NetManager::Action onError = [this] { ++errors; };
    void SetUp() override {
        NetFixture::SetUp();
        net = NetManager::Instance();
    }
    void SignIn() {
        net->Regist(onSuccess, onError);
        ASSERT_TRUE(Answered());
        ASSERT_EQ(successes, 1);
    }
};

struct Snapshot {
    int32_t level = UserInfo::CurLevel, usd = UserInfo::Usd, strength = UserInfo::Strength, max = UserInfo::MaxStrength;
    int32_t videos = UserInfo::DailyADStrength, spins = UserInfo::DailyADSpin, gcount = UserInfo::GCount;
    UserInfo::PassRewardInfo pass = UserInfo::passRewardInfo;
    std::optional<UserInfo::WheelRewardInfo> wheel = UserInfo::wheelRewardInfo;
    std::string id = UserInfo::UserId(), token = UserInfo::UserToken();
    int32_t coins = UserInfo::Coins();
    bool operator==(const Snapshot&) const = default;
};

} // namespace

TEST_F(NetManagerTest, RegisteringStoresTheIdentityAndTheAccountThenLoginFindsIt) {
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
    server->Db().Transaction([&](server::DbConnection& c) {
        installType = static_cast<int32_t>(server::AsInt(c.Query("SELECT install_type FROM accounts").at(0).at(0)));
    });
    EXPECT_EQ(installType, 1) << "a first build of 1 or less reports 1 whatever the attribution";

    Snapshot registered;
    UserInfo::Reset();
    net->Login(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(UserInfo::passRewardInfo, registered.pass);
    EXPECT_EQ(UserInfo::Strength, registered.strength);
    AnalysisController::Reset();
}

TEST_F(NetManagerTest, ALevelStartSpendsEnergyAndNoEnergyOpensTheErrorWindow) {
    SignIn();
    for (int left = 4; left >= 0; --left) {
        net->CostStrength(onSuccess, onError);
        ASSERT_TRUE(Answered());
        EXPECT_EQ(UserInfo::Strength, left);
        PlayOnServer(); // a start of its own, not the retry of the last
    }
    EXPECT_EQ(successes, 6);
    ASSERT_TRUE(StrengthController::Instance()->addStrengthCo) << "below the ceiling the countdown runs";
    Snapshot before;
    net->CostStrength(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, 6);
    EXPECT_TRUE(Shown("NetErrorWindow"));
    ASSERT_TRUE(NetErrorWindow::OnConfirm);
    NetErrorWindow::OnConfirm();
    EXPECT_EQ(errors, 1) << "the error window's button runs the error callback";
    EXPECT_EQ(Snapshot{}, before);
}

TEST_F(NetManagerTest, APassPaysThePendingRewardOnlyForItsLevelAndTakesTheNext) {
    SignIn();
    UserInfo::PassRewardInfo first = UserInfo::passRewardInfo; // level 1: 100 coins
    UserInfo::PassRewardInfo seenInCallback;
    ASSERT_TRUE(StartOnServer());
    net->PassMission([&] { seenInCallback = UserInfo::passRewardInfo; }, onError, UserInfo::CurLevel);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(seenInCallback, first) << "the next reward replaces the pending one after the callback";
    EXPECT_EQ(UserInfo::Coins(), 2000 + first.Amount);
    EXPECT_EQ(UserInfo::CurLevel, 2);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 2);

    ASSERT_TRUE(StartOnServer());
    int32_t strength = UserInfo::Strength;
    net->PassMission(onSuccess, onError, 99); // not the level of the pending reward
    ASSERT_TRUE(Answered());
    EXPECT_EQ(UserInfo::Strength, strength) << "nothing is applied for another level";
    EXPECT_EQ(UserInfo::CurLevel, 3);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 3);

    // The same reward reported again is refused by the server: the error window offers the retry.
    UserInfo::passRewardInfo = first;
    net->PassMission(onSuccess, onError, UserInfo::CurLevel);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(Shown("NetErrorWindow"));
    EXPECT_TRUE(log.HasError("Network error!"));
}

TEST_F(NetManagerTest, VideosAndTheWheelTakeTheServersAmounts) {
    SignIn();
    net->WatchVideoAddStrength(onSuccess, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(UserInfo::Strength, 7);
    EXPECT_EQ(UserInfo::DailyADStrength, 4);

    UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    UserInfo::WheelRewardInfo copied;
    net->ClaimWheelReward([&] { copied = UserInfo::wheelRewardInfo->Clone(); }, onError);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(copied, pending) << "the wheel copies its prize before the next one arrives";
    EXPECT_NE(UserInfo::wheelRewardInfo->Id, pending.Id);
}

TEST_F(NetManagerTest, AWithdrawalSendsTheCompanyOnlyWhenOneIsGiven) {
    CannedServer canned(200, R"({"Usd":0,"GCount":1})");
    NetManager::GameUrl::Build(canned.Origin(), canned.Origin());
    UserInfo::SetUserToken(std::string(32, 'a'));
    net->WithDraw(onSuccess, onError, "acct", "a@b.example", "", std::nullopt);
    ASSERT_TRUE(Answered());
    net->WithDraw(onSuccess, onError, "acct", "a@b.example", "", std::string());
    ASSERT_TRUE(Answered());
    auto got = canned.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "/orb/goods/20");
    EXPECT_EQ(json::parse(got[0].second).contains("AccountCom"), false);
    EXPECT_EQ(json::parse(got[1].second)["AccountCom"], "");
    EXPECT_EQ(UserInfo::GCount, 1);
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
    json good = json::parse(server->Post("/orb/login", server->Common(UserInfo::UserToken())).text);
    auto without = [&](const char* member) {
        json j = good;
        j.erase(member);
        return j.dump();
    };
    auto with = [&](const char* member, json value) {
        json j = good;
        j[member] = value;
        return j.dump();
    };
    std::vector<std::pair<std::string, std::string>> logins = {
        {"lacks Level", without("Level")},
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
        Snapshot before;
        int ok = successes;
        NetErrorWindow::OnConfirm = nullptr;
        login(*net, onSuccess, onError);
        ASSERT_TRUE(Answered()) << name;
        EXPECT_EQ(successes, ok) << name;
        EXPECT_EQ(Snapshot{}, before) << name;
        EXPECT_TRUE(Shown("NetErrorWindow")) << name;
        EXPECT_TRUE(NetErrorWindow::OnConfirm) << name;
        EXPECT_TRUE(log.HasError("NetManager::Login(): the answer was refused")) << name;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        rt.RunFrames(30);
    }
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
    json good = json::parse(server->Post("/orb/login", server->Common(UserInfo::UserToken())).text);
    int port = 0;
    {
        CannedServer probe(200, "{}");
        port = probe.Port();
    } // nothing listens there now
    NetManager::GameUrl::Build("http://127.0.0.1:" + std::to_string(port), server->Origin());
    std::function<void()> retry = [&] { net->Login(onSuccess, retry); };
    net->Login(onSuccess, retry);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(Shown("NetErrorWindow"));
    int ok = successes;
    CannedServer back(200, good.dump(), port);
    ASSERT_EQ(back.Port(), port);
    ASSERT_TRUE(NetErrorWindow::OnConfirm);
    NetErrorWindow::OnConfirm();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(successes, ok + 1);
}

TEST_F(NetManagerTest, TheBootAsksTheServerTimeAndBacksOffWhileItFails) {
    CannedServer refusing(503, "busy");
    NetManager::GameUrl::Build(server->Origin(), refusing.Origin());
    GameEntry* entry = GameEntry::Instance();
    std::vector<double> askedAt;
    int seen = 0;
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
        double wait = double(1 << (i - 1));
        EXPECT_GE(askedAt[i] - askedAt[i - 1], wait - 0.02) << "try " << i;
    }
    ASSERT_TRUE(RunUntil([&] { return entry->TimeRetrySeconds() == 30.0f; })) << "doubling stops at 30 s";
    EXPECT_EQ(UserInfo::Ts(), 0);

    NetManager::GameUrl::Build(server->Origin(), server->Origin());
    ASSERT_TRUE(RunUntil([&] { return UserInfo::Ts() != 0; }));
    EXPECT_EQ(UserInfo::ts, server->now.load() / 1000 * 1000);
    EXPECT_EQ(entry->TimeRetrySeconds(), 1.0f) << "an answer starts the next back-off from 1 s again";
}
