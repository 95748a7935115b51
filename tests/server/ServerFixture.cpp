/*
 * Runs the real game server inside the test process on a throwaway database and acts as its
 * client. TestServer makes a folder, a random key and a database address, then starts the server
 * with a clock and a log callback that point back into the fixture, so the server must be gone
 * before those members are. A request travels from JSON fields through Seal and PostRaw, on a new
 * connection, into a Reply. PostgreSQL clusters are shared by the whole process, one per fsync
 * setting, while each server gets its own database. RunProgram instead starts a separate process
 * and collects its output through files.
 */
#include "tests/server/ServerFixture.h"

#include "server/lib/Economy.h"
#include "trayfall/LevelMinTimes.h"

#include "engine/crypto/Bytes.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace servertest {
namespace {

fs::path FreshFolder(const std::string& what) {
    std::string pattern = (fs::temp_directory_path() / ("trayfall-" + what + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in this buffer with the name it picked, so the same string is
    // the result. The folder is created with mode 0700 for the current user.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// The folder of initdb and pg_ctl: TRAYFALL_PG_BIN, the PATH, or Debian's versioned folders.
std::string FindPgBin() {
    if (const char* env = std::getenv("TRAYFALL_PG_BIN")) return env;
    // Both tools must be on the PATH. readlink then follows links to the real initdb, whose own
    // folder is the one returned.
    if (std::system("command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1") == 0) {
        FILE* p = popen("dirname \"$(readlink -f \"$(command -v initdb)\")\"", "r");
        char buf[512] = {};
        if (p && fgets(buf, sizeof buf, p)) {
            pclose(p);
            std::string s = buf;
            while (!s.empty() && s.back() == '\n') s.pop_back();
            return s;
        }
        if (p) pclose(p);
    }
    std::string best;
    // With an error code, a missing folder gives an empty iteration instead of an exception, and
    // the empty result tells Get that nothing was found.
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "initdb") && e.path().string() > best) best = (e.path() / "bin").string();
    return best;
}

// Gives the raw status of the shell: 0 means success, and anything else counts as failure for the
// callers. Redirections and quotes in the text are the shell's to handle.
int Run(const std::string& command) { return std::system(command.c_str()); }

} // namespace

PgCluster* PgCluster::Get(std::string* error, bool fsync) {
    // Index 0 is the cluster without fsync and index 1 the one with it. As statics they last until
    // normal process exit, when ~PgCluster stops the servers.
    static std::unique_ptr<PgCluster> clusters[2];
    static std::string failures[2];
    static bool tries[2] = {false, false};
    std::unique_ptr<PgCluster>& cluster = clusters[fsync];
    std::string& failure = failures[fsync];
    if (!tries[fsync]) {
        // Set before the attempt, so a failed start is not repeated for every test: later calls
        // get null and the stored reason at once.
        tries[fsync] = true;
        auto c = std::make_unique<PgCluster>();
        c->bin_ = FindPgBin();
        if (c->bin_.empty()) {
            failure = "PostgreSQL is not installed (no initdb); scripts/setup.sh installs it";
        } else {
            c->dir_ = FreshFolder("pg");
            if (geteuid() == 0) c->runAs_ = "runuser -u nobody -- ";
            // The folder belongs to root with mode 0700, so without the change of owner the
            // commands run as nobody could not create anything in it.
            if (!c->runAs_.empty()) Run("chown nobody " + c->dir_.string());
            std::string data = (c->dir_ / "data").string();
            // The server's log is written by the cluster's user; the folder stays when the start fails.
            std::string initLog = (c->dir_ / "initdb.log").string();
            std::string log = (c->dir_ / "server.log").string();
            // The order matters: initdb creates the data folder that pg_ctl then starts. pg_ctl's
            // -w holds the call until the server is up, so NewDatabase can connect straight after
            // Get returns.
            if (Run(c->runAs_ + c->bin_ + "/initdb -D " + data + " -A trust -U postgres -E UTF8 --no-locale >" +
                    initLog + " 2>&1") != 0) {
                failure = "initdb failed (see " + initLog + ")";
            } else if (Run(c->runAs_ + c->bin_ + "/pg_ctl -D " + data + " -l " + log + " -w -o \"-k " +
                           c->dir_.string() + " -c listen_addresses='' -c fsync=" + (fsync ? "on" : "off") +
                           " -c max_connections=300\" start" +
                           " >/dev/null 2>&1") != 0) {
                failure = "pg_ctl could not start the cluster (see " + log + ")";
            } else {
                // Without this move, c would be destroyed at the end of the block and its
                // destructor would stop the server just started.
                cluster = std::move(c);
            }
        }
    }
    if (!cluster && error) *error = failure;
    return cluster.get();
}

std::string PgCluster::ThroughPooler(const std::string& address, std::string* error) {
    constexpr const char* port = "6432";
    if (!pooler_) {
        if (std::system("command -v pgbouncer >/dev/null 2>&1") != 0) {
            if (error) *error = "pgbouncer is not installed; scripts/setup.sh installs it";
            return {};
        }
        // Its socket sits beside the cluster's, in the cluster's folder: nothing listens on TCP.
        std::ofstream(dir_ / "pgbouncer.ini") << "[databases]\n* = host=" << dir_.string() << "\n[pgbouncer]\n"
                                              << "listen_addr =\nunix_socket_dir = " << dir_.string() << "\n"
                                              << "listen_port = " << port << "\nauth_type = trust\n"
                                              << "auth_file = " << (dir_ / "users.txt").string() << "\n"
                                              << "pool_mode = transaction\ndefault_pool_size = 2\n"
                                              << "logfile = " << (dir_ / "pgbouncer.log").string() << "\n"
                                              << "pidfile = " << (dir_ / "pgbouncer.pid").string() << "\n";
        // With trust no password is asked for, but pgbouncer still requires the user to be listed
        // in auth_file.
        std::ofstream(dir_ / "users.txt") << "\"postgres\" \"\"\n";
        if (!runAs_.empty()) Run("chown nobody " + (dir_ / "pgbouncer.ini").string() + " " + (dir_ / "users.txt").string());
        if (Run(runAs_ + "pgbouncer -d " + (dir_ / "pgbouncer.ini").string() + " >/dev/null 2>&1") != 0) {
            if (error) *error = "pgbouncer did not start (see " + (dir_ / "pgbouncer.log").string() + ")";
            return {};
        }
        // The daemon may still be starting when its command returns. The socket's file name ends
        // in the port, so this polls for .s.PGSQL.6432, for about 5 s (500 times 10 ms).
        for (int i = 0; i < 500 && !fs::exists(dir_ / (std::string(".s.PGSQL.") + port)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pooler_ = true;
    }
    // The address already has a query part (?host=folder), hence the "&". Both sockets sit in that
    // folder, so the port alone decides whether a client reaches the pooler or the cluster itself.
    return address + "&port=" + port;
}

PgCluster::~PgCluster() {
    // The daemon has detached itself and is no child of this process, so it is found through its
    // pid file. That has to happen before the folder is removed below.
    if (pooler_) Run("kill $(cat " + (dir_ / "pgbouncer.pid").string() + ") 2>/dev/null");
    // An immediate stop skips the clean shutdown, which is no loss as the data is deleted next; -w
    // waits so that the server is not still using the files by then.
    Run(runAs_ + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate -w stop >/dev/null 2>&1");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string PgCluster::NewDatabase() {
    // The process id and a counter keep names apart: process 4321 gets t4321_1, then t4321_2. The
    // leading letter lets the name stand unquoted in the SQL below.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++next_);
    std::string admin = "postgresql://postgres@/postgres?host=" + dir_.string();
    PGconn* conn = PQconnectdb(admin.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees both.
        // PQfinish is due even when connecting failed.
        std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot reach the test cluster: " + why);
    }
    PQclear(PQexec(conn, ("CREATE DATABASE " + name).c_str()));
    PQfinish(conn);
    return "postgresql://postgres@/" + name + "?host=" + dir_.string();
}

std::string NewDatabaseAddress(const std::string& backend, const fs::path& folder) {
    if (backend == "postgresql" || backend == "postgresql-fsync") {
        std::string error;
        PgCluster* pg = PgCluster::Get(&error, backend == "postgresql-fsync");
        if (!pg) throw std::runtime_error(error);
        return pg->NewDatabase();
    }
    // Every name other than the two PostgreSQL ones ends here. This is just a path; no file is
    // created yet.
    return (folder / "server.db").string();
}

TestServer::TestServer(const std::string& backend, int workers,
                       const std::function<void(server::ServerOptions&)>& tune) {
    folder = FreshFolder("server");
    // 32 random bytes become 64 hex digits, the length of an AES-256 key, which lets Seal
    // dereference the parsed key without a check.
    keyHex_ = engine::crypto::HexEncode(engine::crypto::RandomBytes(32));
    database_ = NewDatabaseAddress(backend, folder);
    server::ServerOptions o;
    o.database = database_;
    o.payloadKeyHex = keyHex_;
    o.workers = workers;
    o.keepAliveSeconds = 1;
    o.service.minVersion = "0.1";
    // The server reads the atomic through this callback, so a test that changes now moves the
    // server's time without a restart.
    o.service.clock = [this] { return now.load(); };
    o.accessLog = [this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_.push_back(line);
    };
    // Runs after the defaults so that it can override any of them. keyHex_ and database_ are
    // already stored, so Seal and DatabaseAddress do not follow a change made to those two options
    // here.
    if (tune) tune(o);
    std::string error;
    server_ = server::GameServer::Create(o, &error);
    if (!server_) throw std::runtime_error(error);
    server_->Start();
}

TestServer::~TestServer() {
    // Must come first: the server's callbacks use now, logMutex_ and log_, and the last two are
    // declared after server_, so they would otherwise be destroyed before it. It also ends the
    // server before its folder goes.
    server_.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Returns a copy, so the caller can read it while the server goes on logging. When the wait runs
// out it returns the lines there are instead of failing, so callers check the size themselves.
std::vector<std::string> TestServer::AccessLog(size_t atLeast) {
    for (int i = 0; i < 500; ++i) {
        {
            // The inner block releases the lock before the sleep; holding it would keep the
            // callback from adding the very lines awaited.
            std::lock_guard lock(logMutex_);
            if (log_.size() >= atLeast) return log_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(logMutex_);
    return log_;
}

std::string TestServer::Seal(const nlohmann::json& fields) const {
    auto key = engine::crypto::Aes256Key::FromHex(keyHex_);
    return engine::crypto::Base64Encode(engine::crypto::AesGcm(*key).Seal(fields.dump()));
}

Reply TestServer::PostRaw(const std::string& path, const std::string& body) const {
    httplib::Client client("127.0.0.1", Port());
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    auto res = client.Post(path.c_str(), body, "text/plain");
    Reply r;
    // Without an HTTP answer the status stays 0, which no real answer has.
    if (!res) return r;
    r.status = res->status;
    r.text = res->body;
    // The false turns off exceptions: text that is not JSON parses to a discarded value, which
    // becomes a plain null below.
    r.body = nlohmann::json::parse(res->body, nullptr, false);
    if (r.body.is_discarded()) r.body = nullptr;
    return r;
}

Reply TestServer::Post(const std::string& path, const nlohmann::json& fields) const {
    return PostRaw(path, Seal(fields));
}

nlohmann::json TestServer::Common(const std::string& token) const {
    // Ts is read when the object is built, so a request prepared before the clock moves carries
    // the old time.
    return nlohmann::json{{"Ver", "0.1.0"}, {"Token", token}, {"Ts", now.load()}};
}

std::string TestServer::Register(nlohmann::json* answer, const std::string& country) const {
    Reply r = Post("/orb/register", {{"N1", 1}, {"Ver", "0.1.0"}, {"Ts", now.load()}, {"Cc", country}});
    if (r.status != 200) throw std::runtime_error("registration refused: " + std::to_string(r.status) + " " + r.text);
    if (answer) *answer = r.body;
    std::string joined = r.body.is_object() ? r.body.value("Token", "") : "";
    // Keeps what follows the first full stop: "12.abc" gives "abc". Without one, npos + 1 wraps to
    // 0 and the whole string is returned.
    return joined.substr(joined.find('.') + 1);
}

Reply TestServer::PlayAndPass(const std::string& token, nlohmann::json& pending) {
    nlohmann::json start = Common(token);
    start["RewardId"] = pending["Id"];
    Reply started = Post("/orb/gonext", start);
    // A 409 is taken as lack of energy and retried once after moving the clock. Ts is refreshed
    // because start was built before the move; a second refusal goes back to the caller. The clock
    // is shared, so time passes for every account on this server.
    if (started.status == 409) {
        now += 5 * server::Economy::RecoverMs; // a full bar of energy later
        start["Ts"] = now.load();
        started = Post("/orb/gonext", start);
    }
    if (started.status != 200) return started;
    // The clock moves before Common is called, so the pass carries a Ts at which the level's
    // minimum time is over.
    now += ContentTables::LevelMinMsOf(pending["This"].get<int32_t>());
    nlohmann::json pass = Common(token);
    pass["RewardId"] = pending["Id"];
    // The key sent is "Mutiple" while the one read is "Multiple"; these are two distinct JSON
    // keys.
    pass["Mutiple"] = pending["Multiple"];
    Reply r = Post("/orb/reward", pass);
    // On a refusal pending stays as it was, so the caller still holds the reward it tried.
    if (r.status == 200) pending = r.body["Rwd"];
    return r;
}

int64_t TestServer::LedgerSum(int64_t accountId, const std::string& kind) {
    int64_t sum = 0;
    Db().Transaction([&](server::DbConnection& c) {
        // SUM over no rows is NULL, which COALESCE turns into 0, so an account without entries has
        // a balance of 0. An aggregate without GROUP BY yields exactly one row, which is what
        // at(0) counts on.
        sum = server::AsInt(c.Query("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE account_id = ? AND kind = ?",
                                    {accountId, kind})
                                .at(0)
                                .at(0));
    });
    return sum;
}

fs::path BuildProgram(const std::string& name) {
    // The programs of a build sit in one folder with the tests and benchmarks.
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program, so the result does not depend on the
    // working directory.
    fs::path self = fs::canonical("/proc/self/exe", ec);
    return self.parent_path() / name;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& input) {
    // Files rather than pipes carry the streams, so the child cannot block on a full pipe while
    // this process sits in waitpid.
    fs::path folder = FreshFolder("run");
    std::string in = (folder / "in").string(), out = (folder / "out").string(), err = (folder / "err").string();
    std::ofstream(in) << input;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The given variables go ahead of the inherited ones, so a lookup that takes the first match
    // finds the test's value when a name occurs twice.
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<char*> argv, envp;
    // argv needs writable char pointers, hence the copy. The pointers lead into argCopy and vars,
    // so neither may change between here and the spawn.
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    ProgramRun run;
    pid_t pid = -1;
    // posix_spawn does not search the PATH, so the first argument must be a path. If it fails,
    // exitCode keeps its -1, the value also given to a program ended by a signal.
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    auto slurp = [](const std::string& path) {
        std::ifstream f(path);
        std::stringstream all;
        all << f.rdbuf();
        return all.str();
    };
    run.out = slurp(out);
    run.err = slurp(err);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return run;
}

} // namespace servertest
