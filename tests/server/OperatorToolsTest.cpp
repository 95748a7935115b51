// What an operator runs the server with: readiness and metrics, the logs, settings refused before
// anything is touched, log files reopened on SIGHUP, backups that restore, the console's sign-in
// and forms.
#include "tests/server/ServerFixture.h"
#include "tests/support/ServerProgram.h"

#include "server/lib/Economy.h"
#include "server/lib/Metrics.h"
#include "server/lib/Settings.h"
#include "server/lib/admin/AdminConsole.h"
#include "server/lib/admin/Operators.h"
#include "server/lib/admin/Sessions.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program. Background reads it to hand the
// inherited environment on to the server it starts.
extern char** environ;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file that does not exist reads as an empty string, so a caller can poll for a log before the
// server has created it.
std::string ReadAll(const fs::path& path) {
    std::ifstream f(path);
    std::stringstream all;
    all << f.rdbuf();
    return all.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The value of one sample of the metrics text ("name{labels}"), or -1 when it is absent.
double Sample(const std::string& metrics, const std::string& series) {
    // The space after the series keeps a name from matching a longer one or the same name with
    // labels. Since -1 stands for absent, a missing series is not mistaken for one that is 0.
    for (const std::string& line : Lines(metrics))
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    return -1;
}

// The parameter is the name of the database backend, so each TEST_P of this suite runs once for
// every backend listed at its instantiation.
class OperatorToolsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OperatorToolsTest, ReadyNeedsAWriteHealthOnlyTheProcess) {
    // The lines and their mutex are declared before the server and so outlive it, as its error log
    // callback refers to both.
    std::vector<std::string> errors;
    std::mutex m;
    servertest::TestServer s(GetParam(), 4, [&](server::ServerOptions& o) {
        o.errorLog = [&](const std::string& line) {
            std::lock_guard lock(m);
            errors.push_back(line);
        };
    });
    httplib::Client client("127.0.0.1", s.Port());
    auto ready = client.Get("/ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200);
    EXPECT_EQ(json::parse(ready->body)["Status"], "ready");
    if (GetParam() != "sqlite") return;

    // A full disk: the file may not grow by a page more.
    s.Db().Transaction([](server::DbConnection& c) { c.Query("PRAGMA max_page_count = 1"); });
    auto full = client.Get("/ready");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503);
    EXPECT_EQ(json::parse(full->body)["Status"], "the database takes no write");
    // Liveness has to be independent of the database: a supervisor that restarted the process over
    // a full disk would gain nothing.
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << "the process itself is alive";
    for (int i = 0; i < 200 && errors.empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(m);
    // Exactly one line: the failed readiness check reports itself, while the first check and the
    // health request add nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("database or disk is full"), std::string::npos) << errors[0];
}

TEST_P(OperatorToolsTest, MetricsCountRequestsLatencyAndMoney) {
    servertest::TestServer s(GetParam());
    json reg;
    std::string token = s.Register(&reg);
    json pending = reg["LvRwd"];
    ASSERT_EQ(s.PlayAndPass(token, pending).status, 200);
    // The text is no sealed payload, so the login ends in a 400, which gives the metrics a refused
    // request to count.
    s.PostRaw("/orb/login", "garbage");
    httplib::Client client("127.0.0.1", s.Port());
    // A request is counted once its answer has gone out, and its connection once closed: scrape
    // until the earlier scrapes and the garbage request are in (or 5 s have passed).
    std::string m;
    int scrapes = 0;
    // On each pass `scrapes` is the number of scrapes made before this one, which is what the
    // server should show, since a scrape is not in its own count. An absent series reads as -1 and
    // so does not match 0 on the first pass. The break leaves `scrapes` unchanged for the check
    // below.
    for (; scrapes < 500; ++scrapes) {
        auto res = client.Get("/metrics");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        m = res->body;
        if (Sample(m, R"(trayfall_requests_total{endpoint="/metrics",status="200"})") == scrapes &&
            Sample(m, R"(trayfall_requests_total{endpoint="/orb/login",status="400"})") == 1 &&
            Sample(m, "trayfall_connections_open") == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Sample(m, R"(trayfall_requests_total{endpoint="/orb/register",status="200"})"), 1);
    EXPECT_EQ(Sample(m, R"(trayfall_requests_total{endpoint="/orb/login",status="400"})"), 1);
    EXPECT_EQ(Sample(m, R"(trayfall_requests_total{endpoint="/metrics",status="200"})"), scrapes) << "the scrapes before";
    EXPECT_EQ(Sample(m, R"(trayfall_request_duration_seconds_count{endpoint="/orb/reward"})"), 1);
    // Histogram buckets are cumulative and "+Inf" takes in all observations, so it has to equal
    // the count above.
    EXPECT_EQ(Sample(m, R"(trayfall_request_duration_seconds_bucket{endpoint="/orb/reward",le="+Inf"})"), 1);
    EXPECT_EQ(Sample(m, R"(trayfall_money_booked_total{kind="strength",reason="register"})"), server::Economy::StartStrength);
    // The cost lowers the balance, but a Prometheus counter may only rise, so the amount appears
    // as a positive number.
    EXPECT_EQ(Sample(m, R"(trayfall_money_booked_total{kind="strength",reason="level_start"})"), server::Economy::LevelCost)
        << "without its sign";
    EXPECT_GT(Sample(m, R"(trayfall_money_booked_total{kind="coins",reason="level_reward"})"), 0);
    EXPECT_EQ(Sample(m, "trayfall_database_errors_total"), 0);
    EXPECT_EQ(Sample(m, "trayfall_database_retries_total"), 0);
    EXPECT_EQ(Sample(m, "trayfall_connections_open"), 1) << "this scrape's own connection";
}

TEST_P(OperatorToolsTest, JsonLinesNameTheRequestAndTheRefusalButNoSecret) {
    std::vector<std::string> errors;
    std::mutex m;
    servertest::TestServer s(GetParam(), 4, [&](server::ServerOptions& o) {
        o.logFormat = server::LogFormat::Json;
        o.errorLog = [&](const std::string& line) {
            std::lock_guard lock(m);
            errors.push_back(line);
        };
    });
    json reg;
    std::string token = s.Register(&reg);
    // The register answer carries the account id as text, while the log writes it as a number; it
    // is converted once here for the comparison below.
    int64_t id = std::stoll(reg["Token"].get<std::string>());
    s.Post("/orb/login", s.Common(token));
    // A newly registered account has no such balance, so this withdrawal is refused. It also
    // brings a payout account and an e-mail address into a request, for the secrecy check below.
    s.Post("/orb/goods/20", {{"Ver", "0.1.0"}, {"Token", token}, {"Ts", 1}, {"GCount", 0}, {"Account", "pay@x.example"},
                             {"AccountName", "Pat"}, {"Email", "pat@mail.example"}});
    // The token has the form of a real one but was not issued, which gives the second refusal its
    // own reason.
    s.Post("/orb/login", s.Common(std::string(32, 'f')));
    std::vector<std::string> lines = s.AccessLog(4);
    ASSERT_EQ(lines.size(), 4u);
    // A set drops duplicates, so four entries at the end mean four different ids.
    std::set<std::string> ids;
    for (const std::string& line : lines) {
        json j = json::parse(line);
        for (const char* field : {"time", "request_id", "client", "endpoint", "status", "account_id", "duration_ms"})
            EXPECT_TRUE(j.contains(field)) << field << " in " << line;
        ids.insert(j["request_id"]);
        EXPECT_EQ(j["client"], "127.0.0.1");
        // The id is compared where the account is certain, at registration and after a success.
        // For the refused requests the loop asks just that the field exists.
        if (j["endpoint"] == "/orb/register" || j["status"] == 200) {
            EXPECT_EQ(j["account_id"], id) << line;
        }
        for (const std::string& secret : {token, std::string("pay@x.example"), std::string("pat@mail.example")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_EQ(ids.size(), 4u) << "every request its own id";
    // The error line follows its access line.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(m);
            if (errors.size() >= 2) break;
        }
        // The lock is released before the sleep; held across it, it would keep the error callback
        // from adding the very lines awaited here.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(m);
    ASSERT_EQ(errors.size(), 2u) << "the withdrawal over the balance and the unknown token";
    std::set<std::string> reasons;
    // Collecting the reasons in a set makes the check independent of the order in which the lines
    // were written.
    for (const std::string& line : errors) reasons.insert(json::parse(line)["reason"]);
    EXPECT_EQ(reasons, (std::set<std::string>{"more than the balance", "the token is not known"}));
}

// The folder of a test, removed after it.
struct Folder {
    Folder() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal. The folder it creates is open to its owner alone.
        char pattern[] = "/tmp/trayfall-settings-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

TEST_P(OperatorToolsTest, ABackupTakenWhileServingRestoresToAServerThatServesAgain) {
    servertest::TestServer s(GetParam());
    json reg;
    std::string token = s.Register(&reg);
    json pending = reg["LvRwd"];
    ASSERT_EQ(s.PlayAndPass(token, pending).status, 200);
    // This login is the reference: the restored server has to answer the same token with the same
    // balances and level.
    servertest::Reply before = s.Post("/orb/login", s.Common(token));
    ASSERT_EQ(before.status, 200);

    Folder f;
    // The script runs against the live database; the first server is neither stopped nor paused
    // for it.
    servertest::ProgramRun backup = servertest::RunProgram(
        {TRAYFALL_SOURCE_DIR "/scripts/backup-server.sh", s.DatabaseAddress(), (f.path / "backups").string()});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // The script prints the path of the backup on its first line, and the text up to the newline
    // is taken as the file name.
    fs::path file = backup.out.substr(0, backup.out.find('\n'));
    ASSERT_TRUE(fs::exists(file)) << backup.out;
    // The backup holds the accounts, so its owner alone may read and write it.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    std::string restored;
    // A SQLite backup is itself a database file, so a copy restores it. A PostgreSQL dump has to
    // be loaded into a new, empty database; "--no-owner" gives its objects to the role that
    // restores them, whoever owned them before.
    if (GetParam() == "sqlite") {
        restored = (f.path / "restored.db").string();
        fs::copy_file(file, restored);
    } else {
        restored = servertest::NewDatabaseAddress("postgresql", f.path);
        servertest::ProgramRun load =
            servertest::RunProgram({"/usr/bin/pg_restore", "--no-owner", "--dbname=" + restored, file.string()});
        ASSERT_EQ(load.exitCode, 0) << load.err;
    }
    server::ServerOptions o;
    o.database = restored;
    // The request below is sealed by the first server's fixture, so the restored server needs the
    // same key to open it.
    o.payloadKeyHex = s.KeyHex();
    o.service.minVersion = "0.1";
    // Both servers share one clock, so a token's age is the same for each. `again` is destroyed
    // before `s`, which keeps the reference valid.
    o.service.clock = [&s] { return s.now.load(); };
    std::string error;
    auto again = server::GameServer::Create(o, &error);
    ASSERT_TRUE(again) << error;
    again->Start();
    httplib::Client client("127.0.0.1", again->Port());
    auto login = client.Post("/orb/login", s.Seal(s.Common(token)), "text/plain");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200) << login->body;
    json after = json::parse(login->body);
    for (const char* field : {"Usd", "Coins", "Strength", "Level"}) EXPECT_EQ(after[field], before.body[field]) << field;
}

INSTANTIATE_TEST_SUITE_P(Backends, OperatorToolsTest, ::testing::ValuesIn(servertest::Backends()),
                         [](const auto& info) { return info.param; });

// Labels copied from request paths would let clients create any number of series. Known paths keep
// their name, the number after "/orb/goods/" is dropped, and the rest share "other": "020" is not
// accepted as 20, and a quote cannot reach the label text.
TEST(OperatorToolsMetrics, EndpointsAreCountedUnderBoundedNames) {
    struct Case {
        const char* path;
        const char* label;
    } cases[] = {
        {"/orb/login", "/orb/login"}, {"/orb/goods/20", "/orb/goods"}, {"/orb/goods/020", "other"},
        {"/metrics", "/metrics"},     {"/orb/../etc", "other"},        {"/x\"y", "other"},
    };
    for (const Case& c : cases) EXPECT_EQ(server::Metrics::EndpointLabel(c.path), c.label) << c.path;
}

TEST(OperatorToolsSettings, EveryBadSettingIsRefusedBeforeTheDatabaseExists) {
    Folder f;
    // This file exists and can be read but holds no PEM, so its cases fail on the content and not
    // on a missing file. The key file below has 4 digits where 64 are wanted.
    std::ofstream(f.path / "garbage.pem") << "not a certificate\n";
    std::ofstream(f.path / "short.key") << "abcd\n";
    const std::string db = (f.path / "server.db").string(), pem = (f.path / "garbage.pem").string();
    // `says` is a part of the expected message on standard error. Cases that fill `env` instead of
    // `args` show that a value from the environment passes the same checks as one from the command
    // line.
    struct Case {
        const char* name;
        std::vector<std::string> args, env;
        const char* says;
    } cases[] = {
        {"a version that is no version", {"--min-version", "abc"}, {}, "\"abc\" is not a version"},
        {"the same from the environment", {}, {"TRAYFALL_MIN_VERSION=1..2"}, "\"1..2\" is not a version"},
        {"a listen address without a port", {"--listen", "127.0.0.1"}, {}, "is not ADDR:PORT"},
        {"an IPv6 address without brackets", {"--listen", "::1:47801"}, {}, "is not ADDR:PORT"},
        {"a host name", {"--listen", "example.com:80"}, {}, "is not ADDR:PORT"},
        {"a port too high", {"--listen", "127.0.0.1:70000"}, {}, "the port is above 65535"},
        {"a console beyond loopback in the clear", {"--admin-listen", "0.0.0.0:47802"}, {}, "loopback address only"},
        {"a console address from the environment", {}, {"TRAYFALL_ADMIN_LISTEN=nowhere"}, "--admin-listen:"},
        {"a certificate without a key", {"--cert", pem}, {}, "needs both --cert and --key"},
        {"a certificate that does not load", {"--cert", pem, "--key", pem}, {}, "cannot be read as a PEM chain"},
        {"a payload key too short", {"--payload-key-file", (f.path / "short.key").string()}, {}, "64 hexadecimal digits"},
        {"a log format unknown", {"--log-format", "xml"}, {}, "--log-format"},
        {"workers out of range", {}, {"TRAYFALL_WORKERS=0"}, "--workers"},
    };
    for (const Case& c : cases) {
        // Each case starts from the same valid command line, so its own arguments or variables are
        // the one reason for the refusal.
        std::vector<std::string> args = {servertest::BuildProgram("trayfall-server").string(), "--db", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        servertest::ProgramRun run = servertest::RunProgram(args, c.env);
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        // The cases share one database path, so a file created by one of them would fail this
        // check for all that follow as well.
        EXPECT_FALSE(fs::exists(db)) << c.name << ": the database was touched";
    }
}

TEST(OperatorToolsSettings, EveryProgramTellsItsVersion) {
    for (const char* program : {"trayfall", "trayfall-server", "trayfall-pack"}) {
        servertest::ProgramRun run = servertest::RunProgram({servertest::BuildProgram(program).string(), "--version"});
        EXPECT_EQ(run.exitCode, 0) << program;
        // Finding the text at position 0 is a prefix test: the output has to begin with the
        // program name, a space and the game version, and may go on after that.
        EXPECT_EQ(run.out.rfind(std::string(program) + " " + buildsettings::GameVersion, 0), 0u) << program << ": " << run.out;
    }
}

// trayfall-server running in the background, with its standard error in a file.
class Background {
public:
    Background(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // The file is opened as descriptor 2 in the child before the program starts, so even
        // errors from its first moments are kept, and the test's own standard error stays as it
        // is.
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> all = args, vars = env;
        // The given settings come before the inherited ones. Where a name occurs twice, a lookup
        // that takes the first match, as glibc's getenv does, finds the test's value.
        for (char** e = environ; *e; ++e) vars.emplace_back(*e);
        std::vector<char*> argv, envp;
        // The pointers are taken once both string vectors are complete, since a growing vector
        // moves its strings and would leave earlier pointers dangling. Both lists end in a null
        // pointer, as posix_spawn requires.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument has to be a path to the program.
        // On failure -1 marks that there is no child.
        if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Background() {
        // The guard matters: kill with -1 would signal all processes this user may signal, and
        // with 0 the test's own process group.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child and holds the destructor until the server has exited, so a
        // folder declared before it is removed when nothing writes there any more.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    void Signal(int signal) { ::kill(pid_, signal); }

private:
    pid_t pid_ = -1;
};

// Tests the condition at once and then every 10 ms, up to 500 times, so it gives up after about
// five seconds plus the time the tests themselves take.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(OperatorToolsSettings, SighupReopensTheLogsAndSettingsComeFromTheEnvironment) {
    Folder f;
    int port = FreeLoopbackPort();
    fs::path access = f.path / "access.log", errors = f.path / "error.log", db = f.path / "env.db";
    // The settings come from the environment only; IPv6 loopback where the machine has it.
    bool v6 = servertest::RunProgram({"/bin/sh", "-c", "test -e /proc/net/if_inet6"}).exitCode == 0;
    // The client takes the bare address, while the listen setting needs brackets around IPv6 to
    // set the port apart from the address.
    std::string host = v6 ? "::1" : "127.0.0.1";
    Background server({servertest::BuildProgram("trayfall-server").string()},
                      {"TRAYFALL_DB=" + db.string(), std::string("TRAYFALL_LISTEN=") + (v6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port),
                       "TRAYFALL_ACCESS_LOG=" + access.string(), "TRAYFALL_ERROR_LOG=" + errors.string()},
                      f.path / "stderr");
    httplib::Client client(host, port);
    size_t answered = 0;
    ASSERT_TRUE(WaitFor([&] {
        auto r = client.Get("/health");
        // Answers of any status are counted, as each leaves an access line. An attempt made before
        // the server listens gives no result and no line.
        answered += r ? 1 : 0;
        return r && r->status == 200;
    })) << ReadAll(f.path / "stderr") << ReadAll(errors);
    // A line is written after its answer has gone out: all of them are in before the file moves.
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The counts have to be equal before the file is moved. A "/health" line written late would
    // land in the fresh file and break the check that it holds none.
    ASSERT_TRUE(WaitFor([&] { return count(ReadAll(access), "/health") == answered; }));
    EXPECT_TRUE(fs::exists(db)) << "TRAYFALL_DB named the database";
    EXPECT_EQ(fs::status(access).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A rotation moves the file away, then asks for a fresh one.
    fs::rename(access, f.path / "access.log.1");
    // A rename does not affect an open descriptor, so until this signal the server would go on
    // writing to access.log.1.
    server.Signal(SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(errors).find("the log files are reopened") != std::string::npos; }))
        << ReadAll(errors);
    // "/ctime" has not been requested before, so finding it in access.log shows that new lines go
    // to the reopened file.
    ASSERT_TRUE(client.Get("/ctime"));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(access).find("/ctime") != std::string::npos; }));
    EXPECT_EQ(ReadAll(access).find("/health"), std::string::npos) << "the old lines stay in the moved file";
    EXPECT_NE(ReadAll(f.path / "access.log.1").find("/health"), std::string::npos);
    EXPECT_EQ(fs::status(access).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(client.Get("/health")) << "the server lives on after SIGHUP";
}

// The console in-process, driven over HTTP as a browser would (the browser itself drives it in
// console_browser.py): forms without their token, sessions that end, throttled sign-ins.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::admin::AddOperator(s.Db(), "alice", password, "test", 1);
        server::admin::ConsoleOptions o;
        // The console reads its time from `now`, so a test can let minutes pass by adding to it.
        // It is atomic because the console may read it from another thread.
        o.clock = [this] { return now.load(); };
        o.rules.idleMs = 60000;
        std::string error;
        // The console gets the server's own counters, so money it books shows up in that server's
        // metrics.
        console = server::admin::AdminConsole::Create(s.Db(), &s.Server().Counters(), o, &error);
        ASSERT_TRUE(console) << error;
        console->Start();
    }
    // Signs in: the session cookie, or "" with the status.
    std::string SignIn(const std::string& pass, int* status = nullptr) {
        httplib::Client c("127.0.0.1", console->Port());
        auto form = c.Get("/signin");
        std::string cookie = form->get_header_value("Set-Cookie");
        // The form's token is also set as a cookie, and the post has to send both. The pattern
        // covers the whole header and keeps the hexadecimal value alone, so "tf_signin=ab12;
        // Path=/" becomes "ab12".
        std::string token = std::regex_replace(cookie, std::regex("^tf_signin=([0-9a-f]+);.*$"), "$1");
        auto res = c.Post("/signin", {{"Cookie", "tf_signin=" + token}},
                          "name=alice&password=" + pass + "&csrf=" + token, "application/x-www-form-urlencoded");
        if (status) *status = res->status;
        std::string set = res->get_header_value("Set-Cookie");
        // Cutting at the first semicolon drops the attributes and leaves "tf_session=...", which
        // callers send back as their Cookie header. Without a session cookie the result is empty.
        return set.rfind("tf_session=", 0) == 0 ? set.substr(0, set.find(';')) : "";
    }
    std::string Csrf(const std::string& cookie) {
        httplib::Client c("127.0.0.1", console->Port());
        auto page = c.Get("/accounts", {{"Cookie", cookie}});
        std::smatch m;
        // The token is read from a page as a browser would get it. With no match, as for a
        // signed-out session, m[1] is an empty string.
        std::regex_search(page->body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""));
        return m[1];
    }

    servertest::TestServer s;
    std::atomic<int64_t> now{1735689600000};
    std::string password = "a long enough password";
    // Declared last and so destroyed first, while the database, the counters and the clock it uses
    // still exist.
    std::unique_ptr<server::admin::AdminConsole> console;
};

TEST_F(ConsoleTest, ASessionCookieIsHttpOnlyStrictAndEndsWhenIdle) {
    httplib::Client c("127.0.0.1", console->Port());
    // The password is right, so the 403 comes from the missing token alone.
    auto res = c.Post("/signin", "name=alice&password=" + password, "application/x-www-form-urlencoded");
    EXPECT_EQ(res->status, 403) << "a sign-in without its form's token";
    std::string cookie = SignIn(password);
    ASSERT_FALSE(cookie.empty());
    auto page = c.Get("/", {{"Cookie", cookie}});
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Overview"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
    // The idle limit is 60000 ms and the last request was made at the old time, so 61000 ms put
    // the session one second past it.
    now += 61000;
    auto later = c.Get("/", {{"Cookie", cookie}});
    EXPECT_EQ(later->status, 303) << "idle past the limit: signed out";
    EXPECT_EQ(later->get_header_value("Location"), "/signin");
}

TEST_F(ConsoleTest, ARemovedOperatorIsSignedOutAtOnce) {
    std::string cookie = SignIn(password);
    ASSERT_FALSE(cookie.empty());
    httplib::Client c("127.0.0.1", console->Port());
    EXPECT_EQ(c.Get("/audit", {{"Cookie", cookie}})->status, 200);
    // The same cookie worked just before, so the redirect that follows shows that a session
    // depends on its operator still existing, not just on its age.
    server::admin::RemoveOperator(s.Db(), "alice", "test", 2);
    EXPECT_EQ(c.Get("/audit", {{"Cookie", cookie}})->status, 303);
    int status = 0;
    EXPECT_TRUE(SignIn(password, &status).empty());
    // The answer is the same 401 a wrong password gets, so it does not tell whether the name
    // exists.
    EXPECT_EQ(status, 401);
}

TEST_F(ConsoleTest, AFormWithoutItsTokenChangesNothing) {
    // The first registration in a new database creates account 1, which the path and the query
    // below refer to.
    std::string token = s.Register();
    std::string cookie = SignIn(password);
    std::string csrf = Csrf(cookie);
    ASSERT_EQ(csrf.size(), 32u);
    httplib::Client c("127.0.0.1", console->Port());
    // The order matters: a ban lasts, so the three refused forms come first and the account must
    // still be unbanned after each. A missing reason gets 409 and not 403, because its token was
    // accepted.
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"no token", "reason=forged", 403},
        {"another token", "reason=forged&csrf=" + std::string(32, '0'), 403},
        {"no reason", "csrf=" + csrf, 409},
        {"its token", "reason=chargeback&csrf=" + csrf, 303},
    };
    for (const Case& k : cases) {
        auto res = c.Post("/accounts/1/ban", {{"Cookie", cookie}}, k.body, "application/x-www-form-urlencoded");
        EXPECT_EQ(res->status, k.status) << k.name;
        // The start value -1 is neither banned nor unbanned, so it cannot pass for a result.
        int64_t banned = -1;
        s.Db().Transaction([&](server::DbConnection& db) {
            banned = server::AsInt(db.Query("SELECT banned FROM accounts WHERE id = 1").at(0).at(0));
        });
        EXPECT_EQ(banned, k.status == 303 ? 1 : 0) << k.name;
    }
    std::string who;
    s.Db().Transaction([&](server::DbConnection& db) {
        who = server::AsText(db.Query("SELECT operator FROM audit WHERE action = 'account_banned'").at(0).at(0));
    });
    EXPECT_EQ(who, "alice");
}

TEST_F(ConsoleTest, TheQueuePaysAndRefundsOnceEach) {
    json reg;
    std::string token = s.Register(&reg);
    int64_t id = std::stoll(reg["Token"].get<std::string>());
    // Cash as many passed levels would have booked it.
    s.Db().Transaction([&](server::DbConnection& c) {
        // The cash is written straight to the ledger, because earning 5000 through play would take
        // many levels. It covers both withdrawals requested below.
        c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms) VALUES (?, 'usd', 5000, 'level_reward', NULL, 1)",
               {id});
    });
    for (int n = 0; n < 2; ++n) {
        json form = {{"Ver", "0.1.0"}, {"Token", token}, {"Ts", 1}, {"GCount", n}, {"Account", "pay@x.example"},
                     {"AccountName", "Pat"}, {"Email", "pat@mail.example"}};
        ASSERT_EQ(s.Post("/orb/goods/20", form).status, 200);
    }
    std::string cookie = SignIn(password);
    std::string csrf = Csrf(cookie);
    httplib::Client c("127.0.0.1", console->Port());
    // Adds the session's form token to each body, so the refusals below are about the withdrawal
    // and not about the form.
    auto post = [&](const std::string& path, const std::string& body) {
        return c.Post(path.c_str(), {{"Cookie", cookie}}, body + "&csrf=" + csrf, "application/x-www-form-urlencoded");
    };
    auto paid = post("/withdrawals/1/pay", "reason=");
    EXPECT_EQ(paid->status, 303);
    EXPECT_EQ(paid->get_header_value("Location"), "/withdrawals?done=paid");
    // In a form body a plus sign is a space, so the queue page is later searched for "payout name
    // differs".
    EXPECT_EQ(post("/withdrawals/2/refuse", "reason=payout+name+differs")->status, 303);
    // A withdrawal can be settled once. A second refusal that went through would refund again,
    // which the ledger sum and the refund counter below would both show.
    auto twice = post("/withdrawals/2/refuse", "reason=again");
    EXPECT_EQ(twice->status, 409);
    EXPECT_NE(twice->body.find("withdrawal 2 is refused already"), std::string::npos);
    auto unknown = post("/withdrawals/9/pay", "reason=");
    EXPECT_EQ(unknown->status, 409);
    EXPECT_NE(unknown->body.find("no withdrawal 9"), std::string::npos);
    // Each request held 2000, leaving 1000. Paying books nothing more and the refusal gives 2000
    // back: 5000 - 2000 - 2000 + 2000 = 3000.
    EXPECT_EQ(s.LedgerSum(id, "usd"), 5000 - 2000) << "one held and paid, one refunded";
    auto queue = c.Get("/withdrawals?status=all", {{"Cookie", cookie}});
    EXPECT_NE(queue->body.find("alice: payout name differs"), std::string::npos);
    std::string metrics = s.Server().Counters().Render(0);
    EXPECT_EQ(Sample(metrics, R"(trayfall_money_booked_total{kind="usd",reason="withdrawal_refund"})"), 2000);
}

TEST_F(ConsoleTest, FailedSignInsAreThrottled) {
    int status = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(SignIn("wrong password", &status).empty());
        EXPECT_EQ(status, 401);
    }
    // The five failures use up the allowance, so the sixth try is refused with 429 before a
    // correct password can help. Otherwise the answer would still tell a guesser when the guess
    // was right.
    EXPECT_TRUE(SignIn(password, &status).empty()) << "even the right password waits";
    EXPECT_EQ(status, 429);
    // Fifteen minutes are 900000 ms; once they have passed, the old failures no longer count.
    now += 15 * 60 * 1000;
    EXPECT_FALSE(SignIn(password, &status).empty()) << "the window has passed";
}

TEST(OperatorToolsConsole, PasswordsAreScryptDigestsWithTheirOwnSalt) {
    // The same password hashed twice has to give different texts, so equal passwords cannot be
    // spotted by comparing digests.
    std::string a = server::admin::HashPassword("one password here"), b = server::admin::HashPassword("one password here");
    EXPECT_NE(a, b);
    // The scrypt cost parameters stand in front of the digest, so a stored password carries what
    // is needed to check it.
    EXPECT_EQ(a.rfind("scrypt$32768$8$1$", 0), 0u) << a;
    EXPECT_TRUE(server::admin::PasswordMatches("one password here", a));
    EXPECT_FALSE(server::admin::PasswordMatches("one password herf", a));
    // A digest with other parameters and one-byte fields has to count as no match.
    EXPECT_FALSE(server::admin::PasswordMatches("one password here", "scrypt$1$1$1$00$00"));
}

TEST(OperatorToolsConsole, UnderTlsItListensBeyondLoopbackAndItsCookiesAreSecure) {
    Folder f;
    std::string cert = (f.path / "cert.pem").string(), key = (f.path / "key.pem").string();
    servertest::ProgramRun made = servertest::RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                          "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(server::CheckTlsFiles(cert, key), "");
    // The certificate file is readable PEM but holds no private key; the message names the key's
    // file, so an operator knows which setting to correct.
    EXPECT_EQ(server::CheckTlsFiles(cert, cert), "the key " + cert + " cannot be read as a PEM private key");

    servertest::TestServer s;
    server::admin::ConsoleOptions o;
    o.host = "0.0.0.0";
    o.certFile = cert;
    o.keyFile = key;
    std::string error;
    // The counters may be null: a console can run without feeding any metrics.
    auto console = server::admin::AdminConsole::Create(s.Db(), nullptr, o, &error);
    ASSERT_TRUE(console) << error;
    console->Start();
    EXPECT_EQ(console->Origin().rfind("https://", 0), 0u);
    httplib::SSLClient c("127.0.0.1", console->Port());
    c.enable_server_certificate_verification(false);
    auto form = c.Get("/signin");
    ASSERT_TRUE(form);
    // With the Secure attribute a browser sends the cookie over HTTPS only.
    EXPECT_NE(form->get_header_value("Set-Cookie").find("; Secure"), std::string::npos) << form->get_header_value("Set-Cookie");
}

TEST(OperatorToolsConsole, APlainConsoleListensOnLoopbackOnly) {
    servertest::TestServer s;
    server::admin::ConsoleOptions o;
    // The same address is accepted in the test above, where a certificate and key are given.
    // Without them passwords and session cookies would cross the network in the clear, so Create
    // returns null and the error names both options and the address.
    o.host = "0.0.0.0";
    std::string error;
    EXPECT_FALSE(server::admin::AdminConsole::Create(s.Db(), nullptr, o, &error));
    EXPECT_EQ(error, "the operator console: without --cert and --key it listens on a loopback address only, not 0.0.0.0");
}

} // namespace
