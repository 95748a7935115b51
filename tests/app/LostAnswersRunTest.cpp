// The whole game headless against trayfall-server as a process of its own, behind a proxy that lets
// the server carry out the first request of every endpoint and loses its answer: the player program
// still wins levels 1-7 with one account, every level reward is booked once, and the server's level
// of the account is the save's.
#include "engine/io/Prefs.h"
#include "server/lib/Database.h"
#include "tests/app/GameRunFixture.h"
#include "tests/support/DroppingProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

extern char** environ;
namespace fs = std::filesystem;
using ::testing::ContainsRegex;

namespace {

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// trayfall-server on a loopback port with its own SQLite file, the build's payload key, and no
// minimum level time (the player program plays faster than a person).
class ServerProcess {
public:
    ServerProcess(const fs::path& folder, int port) : port_(port), db_(folder / "standalone.db") {
        fs::path program = fs::path(TRAYFALL_ASSETS_DIR).parent_path().parent_path() / "bin" / "trayfall-server";
        std::vector<std::string> args = {
            program.string(), "--listen",     "127.0.0.1:" + std::to_string(port),  "--db",
            db_.string(),     "--access-log", (folder / "standalone.log").string(), "--allow-fast-play"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~ServerProcess() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool WaitReady() {
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            httplib::Client c("127.0.0.1", port_);
            if (auto r = c.Get("/health"); r && r->status == 200)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const fs::path& DatabaseFile() const { return db_; }

private:
    int port_;
    fs::path db_;
    pid_t pid_ = -1;
};

} // namespace

class LostAnswersRunTest : public GameRunTest {};

TEST_F(LostAnswersRunTest, SevenLevelsAreWonWithOneAccountAndEveryRewardBookedOnceThoughFirstAnswersAreLost) {
    int port = FreePort();
    ServerProcess server(dir, port);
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
    auto db = server::Database::Open(server.DatabaseFile().string(), &error);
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
