// The whole game headless against trayfall-server as a process of its own, behind a proxy that lets
// the server carry out the first request of every endpoint and loses its answer: the player program
// still wins levels 1-7 with one account, every level reward is booked once, and the server's level
// of the account is the save's.
#include "engine/io/Prefs.h"
#include "server/lib/Database.h"
#include "tests/app/GameRunFixture.h"
#include "tests/support/DroppingProxy.h"
#include "tests/support/ServerProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using ::testing::ContainsRegex;

class LostAnswersRunTest : public GameRunTest {};

TEST_F(LostAnswersRunTest, SevenLevelsAreWonWithOneAccountAndEveryRewardBookedOnceThoughFirstAnswersAreLost) {
    // The server as an operator runs it, its own SQLite file and the build's payload key; no minimum
    // level time, since the player program plays faster than a person.
    int port = FreeLoopbackPort();
    fs::path database = dir / "standalone.db";
    ServerProgram server(
        port, {"--db", database.string(), "--access-log", (dir / "standalone.log").string(), "--allow-fast-play"});
    ASSERT_TRUE(server.WaitReady()) << "trayfall-server does not start";
    DroppingProxy proxy("127.0.0.1", port); // the first answer of every path is lost
    options.server = proxy.Origin();
    options.autoplay = true;
    options.levels = "1-7";
    options.seed = 3;
    std::string text;
    EXPECT_EQ(Run(text), 0) << text;
    EXPECT_THAT(text, ContainsRegex("\nautoplay: levels 1-7: 7 played, 0 lost, [0-9]+ tight \\([^)]*\\), 0 not "
                                    "reached, [0-9.]+ s\n"))
        << text;
    std::vector<std::string> lost = proxy.Dropped();
    std::set<std::string> lostPaths(lost.begin(), lost.end());
    EXPECT_EQ(lostPaths.size(), lost.size()) << "one loss per path";
    for (const char* path : {"/ctime", "/orb/register", "/orb/gonext", "/orb/reward"})
        EXPECT_TRUE(lostPaths.count(path)) << path << " lost its first answer";

    std::string error;
    auto db = server::Database::Open(database.string(), &error);
    ASSERT_TRUE(db) << error;
    int64_t accounts = 0, level = 0, rewards = 0, distinctRewards = 0;
    db->Transaction([&](server::DbConnection& c) {
        accounts = server::AsInt(c.Query("SELECT COUNT(*) FROM accounts").at(0).at(0));
        level = server::AsInt(c.Query("SELECT level FROM accounts").at(0).at(0));
        rewards = server::AsInt(c.Query("SELECT COUNT(*) FROM ledger WHERE reason = 'level_reward'").at(0).at(0));
        distinctRewards = server::AsInt(
            c.Query("SELECT COUNT(DISTINCT reward_id) FROM ledger WHERE reason = 'level_reward'").at(0).at(0));
    });
    EXPECT_EQ(accounts, 1) << "a lost registration answer makes no second account";
    EXPECT_EQ(rewards, distinctRewards) << "no level reward is booked twice";
    EXPECT_GE(rewards, 1);
    auto store = engine::Prefs::Open(dir / engine::PlayerPrefs::FileName);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("CurLevel", 0), 8);
    EXPECT_EQ(level, store->GetInt("CurLevel", 0)) << "the server's account level is the save's";
}
