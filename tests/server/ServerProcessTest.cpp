// trayfall-server as a process of its own: killed with SIGKILL under load and started again on the
// same database, nothing that was answered is lost and nothing is paid twice.
#include "tests/server/ServerFixture.h"
#include "tests/support/ServerProgram.h"

#include "engine/crypto/Bytes.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

extern char** environ;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Owns one server process: the constructor spawns it, WaitReady polls until it answers, and Kill
// ends and reaps it. A pid_ of -1 means there is no process.
class ServerProcess {
public:
    ServerProcess(const fs::path& folder, const std::string& keyFile, const std::string& db, int port) : port(port) {
        std::vector<std::string> args = {ServerProgram::Path().string(), "--listen", "127.0.0.1:" + std::to_string(port),
                                         "--db", db, "--payload-key-file", keyFile, "--access-log",
                                         (folder / "access.log").string(),
                                         // A rig of scripted players: no minimum level time, no
                                         // registration budget for the one test address.
                                         "--allow-fast-play", "--register-rate", "0"};
        std::vector<char*> argv;
        // The pointers lead into args, which therefore must not grow after this loop. The null
        // that follows marks the end of the list.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // After a failed spawn the content of pid_ is unspecified, so it is reset; WaitReady then
        // returns false at once and Kill does nothing.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    // Covers the early returns of ASSERT macros, which would otherwise leave the server running
    // after the test.
    ~ServerProcess() { Kill(SIGKILL); }
    bool WaitReady() {
        // Up to 500 tries with 10 ms between them, so about 5 s when connections are refused at
        // once.
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            httplib::Client c("127.0.0.1", port);
            if (auto r = c.Get("/health"); r && r->status == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Kill(int signal) {
        // Makes a second call harmless, such as the destructor's after an explicit Kill. It also
        // matters that -1 never reaches kill(), where it would signal every process this user may
        // signal. The waitpid below makes sure the process has really ended before the caller
        // reuses its database.
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    int port;

private:
    pid_t pid_ = -1;
};

} // namespace

// Registers players one by one, lets them play in parallel, kills the server in the middle of that
// and starts another on the same file. What the clients saw answered is then compared with the
// ledger and with what a login reports.
TEST(ServerProcessTest, AKilledServerLosesNothingAnsweredAndPaysNothingTwice) {
    ASSERT_TRUE(fs::exists(ServerProgram::Path())) << ServerProgram::Path();
    // The fixture gives the folder, the key and the client helpers; the server under test is the program.
    servertest::TestServer helper("sqlite");
    fs::path keyFile = helper.folder / "payload.key";
    std::ofstream(keyFile) << helper.KeyHex() << "\n";
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
    // A file of its own, since the helper's server is running on server.db in the same folder. The
    // helper is declared first and so destroyed last, which keeps the folder until the second
    // process is gone.
    std::string db = (helper.folder / "killed.db").string();

    // Seals with the helper's key, which the program reads from the key file. A failed connection
    // gives status 0, and that is how the players notice the kill.
    auto post = [&](int port, const std::string& path, const json& fields) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(2);
        c.set_read_timeout(5);
        auto res = c.Post(path.c_str(), helper.Seal(fields), "text/plain");
        servertest::Reply r;
        if (res) {
            r.status = res->status;
            r.body = json::parse(res->body, nullptr, false);
        }
        return r;
    };
    // helper.now drives the fixture's own server and not this program, so a constant Ts is sent.
    auto common = [](const std::string& token) { return json{{"Ver", "0.1.0"}, {"Token", token}, {"Ts", 1}}; };

    // Each player starts and passes levels until its energy runs out (about seven levels).
    constexpr int players = 48;
    std::vector<std::string> tokens(players);
    std::vector<json> pending(players);
    // Sized up front and written by one thread per index, so the elements need no lock; the total
    // below is shared by all threads and therefore atomic.
    std::vector<int> answeredPasses(players, 0);
    // The kill waits for this to reach 200. With 48 players at about seven levels each, some 336
    // passes are possible; with 28 players it would be about 196, and the wait would never end.
    std::atomic<int> answered{0};
    {
        ServerProcess first(helper.folder, keyFile.string(), db, FreeLoopbackPort());
        ASSERT_TRUE(first.WaitReady());
        // Registering in sequence makes player p the account with the p-th lowest id, which the
        // OFFSET query further down relies on.
        for (int p = 0; p < players; ++p) {
            servertest::Reply r = post(first.port, "/orb/register", {{"N1", 1}, {"Ver", "0.1.0"}, {"Ts", 1}, {"Cc", "US"}});
            ASSERT_EQ(r.status, 200);
            std::string joined = r.body["Token"];
            tokens[p] = joined.substr(joined.find('.') + 1);
            pending[p] = r.body["LvRwd"];
        }
        std::vector<std::thread> load;
        for (int p = 0; p < players; ++p) {
            // p is captured by value because the loop goes on changing it while the threads run.
            load.emplace_back([&, p] {
                for (;;) {
                    json start = common(tokens[p]);
                    start["RewardId"] = pending[p]["Id"];
                    if (post(first.port, "/orb/gonext", start).status != 200) return; // no energy, or gone
                    json fields = common(tokens[p]);
                    fields["RewardId"] = pending[p]["Id"];
                    fields["Mutiple"] = pending[p]["Multiple"];
                    servertest::Reply r = post(first.port, "/orb/reward", fields);
                    if (r.status != 200) return; // the server is gone
                    pending[p] = r.body["Rwd"];
                    // Counted after the answer has arrived, so a pass that was stored but whose
                    // answer was lost in the kill is missing here.
                    ++answeredPasses[p];
                    ++answered;
                }
            });
        }
        while (answered < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The players are still sending at this point. Their next requests fail, their loops
        // return and the joins finish; after that answeredPasses can be read without a lock.
        first.Kill(SIGKILL);
        for (auto& t : load) t.join();
    }

    ServerProcess second(helper.folder, keyFile.string(), db, FreeLoopbackPort());
    ASSERT_TRUE(second.WaitReady()) << "the server starts again on the killed database";
    auto reopened = server::Database::Open(db, nullptr);
    ASSERT_TRUE(reopened);
    for (int p = 0; p < players; ++p) {
        servertest::Reply login = post(second.port, "/orb/login", common(tokens[p]));
        ASSERT_EQ(login.status, 200) << "player " << p;
        std::string joinedId;
        int64_t rewards = 0, usd = 0, strength = 0, level = 0, distinct = 0;
        reopened->Transaction([&](server::DbConnection& c) {
            // Finds the account by its place in the order of registration, counted from 0.
            int64_t id = server::AsInt(c.Query("SELECT id FROM accounts ORDER BY id LIMIT 1 OFFSET ?", {int64_t{p}}).at(0).at(0));
            level = server::AsInt(c.Query("SELECT level FROM accounts WHERE id = ?", {id}).at(0).at(0));
            rewards = server::AsInt(
                c.Query("SELECT COUNT(*) FROM ledger WHERE account_id = ? AND reason = 'level_reward'", {id}).at(0).at(0));
            distinct = server::AsInt(c.Query("SELECT COUNT(DISTINCT reward_id) FROM ledger WHERE account_id = ? AND"
                                             " reason = 'level_reward'",
                                             {id})
                                         .at(0)
                                         .at(0));
            usd = server::AsInt(
                c.Query("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE account_id = ? AND kind = 'usd'", {id}).at(0).at(0));
            strength = server::AsInt(
                c.Query("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE account_id = ? AND kind = 'strength'", {id})
                    .at(0)
                    .at(0));
        });
        // Every answered pass is there; at most the one in flight when the server died was kept too.
        EXPECT_GE(rewards, answeredPasses[p]) << "player " << p;
        // A player has one request under way at a time, so with 4 answered passes the ledger may
        // hold 4 or 5 rewards. 3 would be a lost one, and 6 one too many.
        EXPECT_LE(rewards, answeredPasses[p] + 1) << "player " << p;
        // Rewards 7, 8 and 8 would give 3 rows but 2 distinct ids.
        EXPECT_EQ(distinct, rewards) << "no reward paid twice";
        // Accounts start at level 1 and each reward raises the level by one, so 4 rewards mean
        // level 5. A kill that kept one of the two writes without the other would show here.
        EXPECT_EQ(level, 1 + rewards);
        EXPECT_EQ(login.body["Level"], level);
        // The balances a login reports must equal the sums of the ledger entries, so the two
        // records agree after the restart.
        EXPECT_EQ(login.body["Usd"], usd);
        EXPECT_EQ(login.body["Strength"], strength);
    }
    // No token reaches the access log.
    std::ifstream log(helper.folder / "access.log");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Shows that the log has content, as the token search below would also pass on an empty file.
    // The second server gets no reward requests, so this entry comes from the killed one and has
    // outlived the restart.
    EXPECT_NE(all.find(R"("endpoint":"/orb/reward","status":200)"), std::string::npos);
    for (const std::string& t : tokens) EXPECT_EQ(all.find(t), std::string::npos);
}
