// Every request that pays or spends, with its answer lost on the way back (the server has carried it
// out, the client never hears): the error window's Retry reaches the state a run without the loss
// reaches, and the server's ledger holds one booking. The loss is a real proxy between the client and
// the real reference server.
#include "tests/game/net/NetFixture.h"
#include "tests/support/DroppingProxy.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts the proxy between client and server, so that a test can lose one chosen answer and then
// count in the server's database what was really booked.
struct LostAnswerTest : NetCallsFixture {
    std::unique_ptr<DroppingProxy> proxy;

    // The base SetUp comes first because the proxy needs the server's port. The proxy starts with
    // a rule that drops nothing.
    void SetUp() override {
        NetCallsFixture::SetUp();
        proxy =
            std::make_unique<DroppingProxy>("127.0.0.1", server->Port(), [](const std::string&, int) { return false; });
        // Both addresses lead to the proxy; a call sent straight to the server could not lose its
        // answer.
        NetManager::GameUrl::Build(proxy->Origin(), proxy->Origin());
    }

    // `call` with the first answer to `path` lost: the error window opens, and its Retry succeeds.
    void LoseFirstAnswer(const std::string& path, const std::function<void()>& call) {
        // Only the first answer to this path matches; the retry's answer is the second and passes.
        proxy->SetRule([path](const std::string& p, int nth) { return p == path && nth == 1; });
        // Taken before the call, since a test may lose several answers in turn and both totals
        // keep growing.
        int ok = successes;
        size_t dropped = proxy->Dropped().size();
        call();
        ASSERT_TRUE(Answered()) << path;
        ASSERT_TRUE(Shown("NetErrorWindow")) << path << ": the lost answer is a failure";
        EXPECT_EQ(successes, ok) << path;
        ASSERT_TRUE(NetErrorWindow::OnConfirm) << path;
        // The callback is copied and the window hidden before the retry, so a window seen
        // afterwards can only come from the retry failing.
        auto retry = NetErrorWindow::OnConfirm;
        UIFrameWork::UIManager::Instance()->HideWindow("NetErrorWindow");
        retry();
        ASSERT_TRUE(Answered()) << path;
        EXPECT_FALSE(Shown("NetErrorWindow")) << path << ": the retry succeeds";
        EXPECT_EQ(successes, ok + 1) << path;
        std::vector<std::string> lost = proxy->Dropped();
        EXPECT_EQ(lost.size(), dropped + 1) << path << ": only the first answer is lost";
        // back() on an empty vector is undefined, and the EXPECT above does not stop the function.
        EXPECT_EQ(lost.empty() ? "" : lost.back(), path);
        proxy->SetRule([](const std::string&, int) { return false; });
    }

    // For COUNT queries: they return one row with one column even when nothing matches, so
    // at(0).at(0) exists.
    int64_t Count(const std::string& sql) {
        int64_t n = 0;
        server->Db().Transaction([&](server::DbConnection& c) { n = server::AsInt(c.Query(sql).at(0).at(0)); });
        return n;
    }
    int64_t Bookings(const std::string& reason) {
        return Count("SELECT COUNT(*) FROM ledger WHERE reason = '" + reason + "'");
    }
};

} // namespace

TEST_F(LostAnswerTest, ARegistrationSentAgainFindsTheAccountTheFirstOneMade) {
    // The function passes itself as the callback for a failure, so Retry sends the same request
    // again. It is captured by reference and must outlive the call.
    std::function<void()> regist = [&] { net->Regist(onSuccess, regist); };
    LoseFirstAnswer("/orb/register", regist);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 1) << "one account";
    EXPECT_EQ(Bookings("register"), 1);
    EXPECT_EQ(UserInfo::UserId(), "1");
    std::function<void()> login = [&] { net->Login(onSuccess, login); };
    LoseFirstAnswer("/orb/login", login);
    EXPECT_EQ(UserInfo::CurLevel, 1);
}

TEST_F(LostAnswerTest, ALevelStartAndItsPassAreBookedOnce) {
    SignIn();
    std::function<void()> start = [&] { net->CostStrength(onSuccess, start); };
    LoseFirstAnswer("/orb/gonext", start);
    EXPECT_EQ(UserInfo::Strength, 4) << "one energy spent";
    EXPECT_EQ(Bookings("level_start"), 1);

    // The server's clock is moved by hand, here by 120000 ms or two minutes, so the test does not
    // wait.
    server->now += 120000; // a level's play
    // A copy, because passing the level replaces passRewardInfo with the next reward, and the
    // checks below need the one just paid.
    UserInfo::PassRewardInfo reward = UserInfo::passRewardInfo;
    int32_t coins = UserInfo::Coins();
    std::function<void()> pass = [&] { net->PassMission(onSuccess, pass, UserInfo::CurLevel); };
    LoseFirstAnswer("/orb/reward", pass);
    EXPECT_EQ(UserInfo::CurLevel, 2);
    EXPECT_EQ(UserInfo::passRewardInfo.This, 2) << "the next reward is pending";
    EXPECT_EQ(UserInfo::Coins(), coins + reward.Amount) << "paid once on the client";
    // Rewards of types 1, 2 and 4 leave one ledger row; with another type none is expected, even
    // though the level is passed.
    EXPECT_EQ(Bookings("level_reward"), reward.Type == 1 || reward.Type == 2 || reward.Type == 4 ? 1 : 0);
    // Equal counts mean that each level_reward row carries this reward's id.
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM ledger WHERE reason = 'level_reward' AND reward_id = " + std::to_string(reward.Id)),
        Bookings("level_reward"));
}

TEST_F(LostAnswerTest, AVideosEnergyAndAWheelSpinAreBookedOnce) {
    SignIn();
    std::function<void()> video = [&] { net->WatchVideoAddStrength(onSuccess, video); };
    int32_t strength = UserInfo::Strength;
    LoseFirstAnswer("/orb/strength/adv", video);
    EXPECT_EQ(Bookings("energy_video"), 1);
    // Booking both attempts would have added 4 instead of 2.
    EXPECT_EQ(UserInfo::Strength, strength + 2);

    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    std::function<void()> spin = [&] { net->ClaimWheelReward(onSuccess, spin); };
    LoseFirstAnswer("/orb/spin", spin);
    EXPECT_EQ(Bookings("wheel"), 1);
}

TEST_F(LostAnswerTest, AWithdrawalIsBookedOnce) {
    SignIn();
    // A balance above the threshold, as many passed levels would leave it.
    server->Db().Transaction([&](server::DbConnection& c) {
        c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms) VALUES (1, 'usd', 2500, "
               "'level_reward', NULL, 0)");
    });
    // The row went straight into the database, so the client learns its new balance only by
    // logging in again.
    net->Login(onSuccess, onError);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(UserInfo::Usd, 2500);
    std::function<void()> withdraw = [&] {
        net->WithDraw(onSuccess, withdraw, "payee@example.com", "payee@example.com", "", std::nullopt);
    };
    LoseFirstAnswer("/orb/goods/20", withdraw);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM withdrawals"), 1);
    EXPECT_EQ(Bookings("withdrawal_hold"), 1) << "the amount is held once, for the operator";
    // 2500 less one withdrawal of 2000.
    EXPECT_EQ(UserInfo::Usd, 500);
}
