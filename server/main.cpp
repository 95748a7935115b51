// trayfall-server: the reference game server. See docs/server.md.
#include "engine/crypto/Key.h"
#include "server/lib/GameServer.h"
#include "server/lib/Operations.h"
#include "server/lib/ServerLog.h"
#include "server/lib/Settings.h"
#include "server/lib/admin/AdminConsole.h"
#include "server/lib/admin/Operators.h"
#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>
#include <thread>

namespace {

// The operator named in the audit trail: --operator, else the login that ran the command.
std::string OperatorName(const std::string& given) {
    // A name given with --operator is taken as it stands; the environment is not consulted.
    if (!given.empty()) return given;
    // SUDO_USER comes first, so a command run through sudo is booked to the person and not to
    // root: with SUDO_USER=alice and USER=root the result is alice. A variable that is set but
    // empty is passed over like one that is missing.
    for (const char* var : {"SUDO_USER", "USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "operator";
}

// Uses the system clock and not a steady one, because the value is stored as a date that has to
// mean the same in later runs.
int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The operator commands: they open the database, act in one transaction each and print the outcome.
int RunOnDatabase(const std::string& database, const std::function<void(server::Database&)>& act) {
    // A database that does not open ends the command here with status 1, before act has run.
    std::string error;
    auto db = server::Database::Open(database, &error);
    if (!db) {
        std::cerr << "trayfall-server: " << error << "\n";
        return 1;
    }
    // The callback has no return value and reports failure by throwing. Both error kinds become
    // one line on standard error and status 1, and whatever act would have printed after the throw
    // is skipped.
    try {
        act(*db);
    } catch (const server::OperationError& e) {
        std::cerr << "trayfall-server: " << e.what() << "\n";
        return 1;
    } catch (const server::DbError& e) {
        std::cerr << "trayfall-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Adds to RunOnDatabase what the withdrawal and account commands share. The name and the time are
// settled once, before act runs, so everything act does through ops carries the same operator and
// the same moment.
int RunOperatorCommand(const std::string& database, const std::string& who, const std::function<void(server::Operations&)>& act) {
    return RunOnDatabase(database, [&](server::Database& db) {
        server::Operations ops(db, OperatorName(who), WallClockMs());
        act(ops);
    });
}

// The password of `admin add`: one line of standard input, not echoed when that is a terminal.
std::string ReadPassword() {
    // When input is a pipe or a file there is no prompt and the terminal settings are never
    // touched, so scripts can feed the password in.
    bool terminal = ::isatty(STDIN_FILENO);
    termios before{};
    if (terminal) {
        std::cerr << "password: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &before);
        // The change is made on a copy; before keeps the settings to put back once the line is
        // read. Only the ECHO bit is cleared, so line editing such as backspace goes on working.
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // Stays empty when the input ends at once; the caller's length check then has to deal with it.
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
        // The Enter that ended the password was not echoed either, so the cursor is moved to a new
        // line here.
        std::cerr << "\n";
    }
    // A line that ended in CR LF still has its CR after getline; left in, it would become part of
    // the password. "secret\r" becomes "secret".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

// Works in stages: declare the options, parse, run an operator command and return if one was
// given, else check the settings, open the logs, block the signals, create the server and serve.
// The code below returns 2 for a setting it refuses and 1 for a command or a start that failed.
int main(int argc, char** argv) {
    CLI::App cli{"trayfall-server: the reference game server"};
    // The schema number here is the one this program knows, read without opening a database. The
    // start message further down reports the schema of the database actually opened.
    cli.set_version_flag("--version", std::string("trayfall-server ") + buildsettings::GameVersion + " (database schema " +
                                          std::to_string(server::LatestSchemaVersion()) + ")");
    // --help shows each default; a setting not given on the line comes from its environment variable.
    cli.option_defaults()->always_capture_default();
    std::string listen = "127.0.0.1:47801", adminListen;
    std::string database = "trayfall-server.db";
    std::string cert, key, accessLog = "-", errorLog = "-", logFormat = "json", keyFile, minVersion = "0";
    int workers = 16;
    cli.add_option("--listen", listen, "address and port to serve players on (ADDR:PORT or [IPv6]:PORT; port 0 picks a free one)")
        ->envname("TRAYFALL_LISTEN");
    cli.add_option("--db", database, "SQLite file, or a postgresql:// address")->envname("TRAYFALL_DB");
    cli.add_option("--cert", cert, "certificate chain (PEM) for HTTPS; needs --key")->envname("TRAYFALL_CERT");
    cli.add_option("--key", key, "private key (PEM) for HTTPS; needs --cert")->envname("TRAYFALL_KEY");
    cli.add_option("--workers", workers, "worker threads that decipher requests and run their transactions")
        ->check(CLI::Range(1, 1024))
        ->envname("TRAYFALL_WORKERS");
    cli.add_option("--access-log", accessLog, "file for the access log, one line per request ('-': standard error, '': none)")
        ->envname("TRAYFALL_ACCESS_LOG");
    cli.add_option("--error-log", errorLog, "file for refusals, errors and the server's own events ('-': standard error)")
        ->envname("TRAYFALL_ERROR_LOG");
    cli.add_option("--log-format", logFormat, "json (a JSON object a line) or text")
        ->check(CLI::IsMember({"json", "text"}))
        ->envname("TRAYFALL_LOG_FORMAT");
    cli.add_option("--payload-key-file", keyFile, "file holding the 64-hex payload key (default: the build's)")
        ->envname("TRAYFALL_PAYLOAD_KEY_FILE");
    cli.add_option("--min-version", minVersion, "lowest app version accepted (dotted numbers)")->envname("TRAYFALL_MIN_VERSION");
    // The HTTP layer and the storage; ServerOptions holds their defaults.
    const server::ServerOptions layerDefaults;
    // These are copied into plain variables because each option needs one to bind to; the parsed
    // values go back into the real options after the checks.
    int dbPool = layerDefaults.dbPool, headerSeconds = layerDefaults.headerSeconds,
        bodySeconds = layerDefaults.bodySeconds, keepAliveSeconds = layerDefaults.keepAliveSeconds,
        maxConnections = layerDefaults.maxConnections, maxPerClient = layerDefaults.maxConnectionsPerClient;
    bool dbPooler = false;
    cli.add_option("--db-pool", dbPool, "PostgreSQL connections of this process (0: workers + 2)")
        ->check(CLI::Range(0, 1024))
        ->envname("TRAYFALL_DB_POOL");
    cli.add_flag("--db-pooler", dbPooler,
                 "the postgresql:// address is a pooler in transaction mode (pgbouncer): no prepared statements")
        ->envname("TRAYFALL_DB_POOLER");
    cli.add_option("--header-timeout", headerSeconds, "seconds a request's header may take to arrive")
        ->check(CLI::Range(1, 3600))
        ->envname("TRAYFALL_HEADER_TIMEOUT");
    cli.add_option("--body-timeout", bodySeconds, "seconds a request's body may take to arrive")
        ->check(CLI::Range(1, 3600))
        ->envname("TRAYFALL_BODY_TIMEOUT");
    cli.add_option("--keep-alive", keepAliveSeconds, "seconds an idle keep-alive connection is kept")
        ->check(CLI::Range(1, 3600))
        ->envname("TRAYFALL_KEEP_ALIVE");
    cli.add_option("--max-connections", maxConnections, "open connections in all")
        ->check(CLI::Range(1, 1000000))
        ->envname("TRAYFALL_MAX_CONNECTIONS");
    cli.add_option("--max-connections-per-client", maxPerClient,
                   "open connections from one client address (a trusted proxy counts in all only)")
        ->check(CLI::Range(1, 1000000))
        ->envname("TRAYFALL_MAX_CONNECTIONS_PER_CLIENT");
    cli.add_option("--admin-listen", adminListen,
                   "address and port of the operator console (off when empty; loopback only without --cert/--key)")
        ->envname("TRAYFALL_ADMIN_LISTEN");
    int registerRate = 30;
    bool allowFastPlay = false;
    std::vector<std::string> trustedProxies;
    cli.add_option("--register-rate", registerRate, "registrations accepted per client address and minute (0: no limit)")
        ->check(CLI::Range(0, 1000000))
        ->envname("TRAYFALL_REGISTER_RATE");
    // The delimiter lets the one environment variable carry a list: "a,b" gives two entries, the
    // same as passing the option twice.
    cli.add_option("--trusted-proxy", trustedProxies,
                   "address of a proxy in front whose X-Forwarded-For names the client (repeatable)")
        ->delimiter(',')
        ->envname("TRAYFALL_TRUSTED_PROXY");
    // The only server setting without an environment variable: it has to be written out on the
    // command line, so an inherited environment cannot turn it on.
    cli.add_flag("--allow-fast-play", allowFastPlay,
                 "pay level passes without their minimum time: for test rigs of automatic players only");

    // Operator commands; the options above (--db) may follow them on the line.
    cli.fallthrough();
    // The commands below bind these same variables. What target means depends on the command that
    // was parsed: a withdrawal for pay and refuse, an account for ban and unban.
    std::string who, status, reason, operatorName;
    int64_t target = 0;
    auto* list = cli.add_subcommand("withdrawals", "list withdrawals (all, or by --status)");
    list->add_option("--status", status, "pending, paid or refused")->check(CLI::IsMember({"pending", "paid", "refused"}));
    auto* withdrawal = cli.add_subcommand("withdrawal", "decide a pending withdrawal");
    auto* pay = withdrawal->add_subcommand("pay", "mark it paid out");
    auto* refuse = withdrawal->add_subcommand("refuse", "refuse it and book the refund");
    auto* account = cli.add_subcommand("account", "close or reopen an account");
    auto* ban = account->add_subcommand("ban", "close the account: its requests are refused");
    auto* unban = account->add_subcommand("unban", "reopen the account");
    auto* admin = cli.add_subcommand("admin", "operators of the console");
    auto* adminAdd = admin->add_subcommand("add", "add an operator (or set a new password): the password is read from standard input");
    auto* adminRemove = admin->add_subcommand("remove", "remove an operator");
    // Without these three lines a bare "withdrawal", "account" or "admin" would parse, match none
    // of the command branches below and go on to start the server.
    withdrawal->require_subcommand(1);
    account->require_subcommand(1);
    admin->require_subcommand(1);
    for (CLI::App* cmd : {pay, refuse, ban, unban}) {
        cmd->add_option("ID", target, "the withdrawal's or account's number")->required()->check(CLI::PositiveNumber);
        // Only pay may leave the reason out; it then passes an empty text on. The other three
        // commands fail at parsing without one.
        cmd->add_option("--reason", reason, "why (kept in the audit trail)")->required(cmd != pay);
        cmd->add_option("--operator", who, "who acts (default: the login running the command)");
    }
    for (CLI::App* cmd : {adminAdd, adminRemove}) {
        cmd->add_option("NAME", operatorName, "the operator's name (letters, digits, '.', '-', '_')")->required();
        cmd->add_option("--operator", who, "who acts (default: the login running the command)");
    }
    // Returns from main on a parse error, and also after --help or --version. The variables bound
    // above hold their final values only from here on.
    CLI11_PARSE(cli, argc, argv);

    // Without --status the filter stays empty, which stands for withdrawals of every status. The
    // output is tab-separated under one header line, and "-" fills an empty flags column.
    if (list->parsed())
        return RunOperatorCommand(database, who, [&](server::Operations& ops) {
            std::cout << "id\taccount\tcents\tstatus\tflags\tpayout\temail\n";
            for (const server::Withdrawal& w : ops.ListWithdrawals(status))
                std::cout << w.id << '\t' << w.accountId << '\t' << w.cents << '\t' << w.status << '\t'
                          << (w.flags.empty() ? "-" : w.flags) << '\t' << w.payoutAccount
                          << (w.company.empty() ? "" : " (" + w.company + ")") << '\t' << w.email << '\n';
        });
    if (pay->parsed() || refuse->parsed())
        return RunOperatorCommand(database, who, [&](server::Operations& ops) {
            if (pay->parsed()) ops.PayWithdrawal(target, reason);
            else ops.RefuseWithdrawal(target, reason);
            // Reached only when the operation did not throw, so the line confirms a finished act:
            // refusing number 7 prints "withdrawal 7 refused, the amount refunded".
            std::cout << "withdrawal " << target << (pay->parsed() ? " paid" : " refused, the amount refunded") << "\n";
        });
    if (ban->parsed() || unban->parsed())
        return RunOperatorCommand(database, who, [&](server::Operations& ops) {
            if (ban->parsed()) ops.Ban(target, reason);
            else ops.Unban(target, reason);
            std::cout << "account " << target << (ban->parsed() ? " closed" : " reopened") << "\n";
        });
    if (adminAdd->parsed() || adminRemove->parsed()) {
        // Stays empty for remove, which never asks for a password.
        std::string password;
        if (adminAdd->parsed()) {
            // Checked before the database is opened, so a mistyped password changes nothing.
            password = ReadPassword();
            if (password.size() < server::admin::MinPasswordLength) {
                std::cerr << "trayfall-server: the password needs at least " << server::admin::MinPasswordLength
                          << " characters\n";
                return 1;
            }
        }
        // Goes to RunOnDatabase directly because these two functions take the database itself and
        // not an Operations object, so name and time are passed by hand.
        return RunOnDatabase(database, [&](server::Database& db) {
            if (adminAdd->parsed()) server::admin::AddOperator(db, operatorName, password, OperatorName(who), WallClockMs());
            else server::admin::RemoveOperator(db, operatorName, OperatorName(who), WallClockMs());
            std::cout << "operator " << operatorName << (adminAdd->parsed() ? " can sign in" : " removed") << "\n";
        });
    }

    // Every setting is checked before anything is opened: a mistake leaves no file behind.
    auto refuse_ = [](const std::string& why) {
        // The trailing underscore keeps this apart from refuse, the subcommand pointer above. The
        // result is the exit status, so callers write "return refuse_(...)".
        std::cerr << "trayfall-server: " << why << "\n";
        return 2;
    };
    server::ServerOptions options;
    server::admin::ConsoleOptions console;
    // The parser returns the reason for a refusal, empty when the address is good, and fills in
    // host and port on the way. The checks below follow the same pattern.
    if (std::string why = server::ParseListenAddress(listen, options.host, options.port); !why.empty())
        return refuse_("--listen: " + why);
    if (!adminListen.empty()) {
        if (std::string why = server::ParseListenAddress(adminListen, console.host, console.port); !why.empty())
            return refuse_("--admin-listen: " + why);
        // Without a certificate the console would speak plain HTTP, so operators' passwords could
        // cross a network unencrypted; a loopback address keeps them on this machine.
        if (cert.empty() && !server::IsLoopbackHost(console.host))
            return refuse_("--admin-listen: without --cert and --key the console listens on a loopback address only");
    }
    if (std::string why = server::CheckVersionText(minVersion); !why.empty()) return refuse_("--min-version: " + why);
    if (std::string why = server::CheckTlsFiles(cert, key); !why.empty()) return refuse_(why);
    options.payloadKeyHex = buildsettings::PayloadKeyHex;
    if (!keyFile.empty()) {
        std::ifstream in(keyFile);
        // Reads one word, so a newline after the digits does no harm. FromHex serves only as a
        // check here: its result is dropped and the options keep the text. A file that cannot be
        // read fails at the extraction and gets the same message.
        if (!(in >> options.payloadKeyHex) || !engine::crypto::Aes256Key::FromHex(options.payloadKeyHex))
            return refuse_("--payload-key-file: " + keyFile + " does not hold 64 hexadecimal digits");
    }
    options.database = database;
    // Players' listener and operator console share one certificate and key.
    options.certFile = console.certFile = cert;
    options.keyFile = console.keyFile = key;
    options.workers = workers;
    options.dbPool = dbPool;
    options.dbPooler = dbPooler;
    options.headerSeconds = headerSeconds;
    options.bodySeconds = bodySeconds;
    options.keepAliveSeconds = keepAliveSeconds;
    options.maxConnections = maxConnections;
    options.maxConnectionsPerClient = maxPerClient;
    options.service.minVersion = minVersion;
    options.service.registerPerMinute = registerRate;
    options.service.allowFastPlay = allowFastPlay;
    options.trustedProxies = trustedProxies;
    // Dereferenced without a test: the IsMember check on --log-format let only "json" or "text"
    // through.
    options.logFormat = *server::ParseLogFormat(logFormat);

    std::string error;
    // Declared before the server and the console, and so destroyed after them: the log callbacks
    // below hold references to these two pointers.
    std::unique_ptr<server::LogFile> access, errors = server::LogFile::Open(errorLog, &error);
    // There is no error log to write to yet, so this failure and the next go to standard error.
    if (!errors) return refuse_(error);
    // An empty --access-log is a choice and not an error: access stays null and the callback below
    // is left unset. The error log has no such way out.
    if (!accessLog.empty() && !(access = server::LogFile::Open(accessLog, &error))) return refuse_(error);
    if (access) options.accessLog = [&access](const std::string& line) { access->Write(line); };
    options.errorLog = [&errors](const std::string& line) { errors->Write(line); };
    console.errorLog = options.errorLog;
    console.logFormat = options.logFormat;
    // Called from the main thread and from the signal thread below.
    auto event = [&](const char* level, const std::string& message) {
        errors->Write(server::EventLine(level, message, options.logFormat));
    };

    // SIGINT and SIGTERM stop the server cleanly, SIGHUP reopens the logs; a thread of their own takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Must come before anything that may start a thread, since new threads inherit this mask. A
    // thread that left SIGTERM unblocked could receive it, and the default action would end the
    // process without the stop sequence. sigwait also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // From here on failures go to the error log, which is a file if --error-log names one.
    auto server = server::GameServer::Create(options, &error);
    if (!server) {
        event("error", error);
        return 1;
    }
    // Declared after the server, and so destroyed before it: the console works on the server's
    // database and counters.
    std::unique_ptr<server::admin::AdminConsole> adminConsole;
    if (!adminListen.empty()) {
        adminConsole = server::admin::AdminConsole::Create(server->Db(), &server->Counters(), console, &error);
        if (!adminConsole) {
            event("error", error);
            return 1;
        }
        // Started before Run, which occupies the main thread until the server stops.
        adminConsole->Start();
    }
    if (allowFastPlay)
        event("warning", "--allow-fast-play: level passes are paid without their minimum time. This is for test rigs"
                         " of automatic players; never let players reach this server.");
    // The address comes from the server and not from --listen, where the port may be 0.
    event("info", "serving " + server->Origin() + " (database " + server->Db().Kind() + ", schema " +
                      std::to_string(server->Db().SchemaVersion()) + ", " + std::to_string(workers) + " workers)" +
                      (adminConsole ? "; operator console on " + adminConsole->Origin() : ""));
    std::thread signalTaker([&] {
        for (;;) {
            int signal = 0;
            sigwait(&signals, &signal);
            // SIGHUP goes round the loop again; SIGINT and SIGTERM leave it and begin the stop.
            if (signal != SIGHUP) break;
            std::string why;
            // A missing access log counts as reopened. The chain ends at the first failure, so why
            // tells of that one.
            bool reopened = (!access || access->Reopen(&why)) && errors->Reopen(&why);
            // Written after the reopening, so on success the message goes through the reopened
            // error log.
            event(reopened ? "info" : "error", reopened ? "SIGHUP: the log files are reopened" : "SIGHUP: " + why);
        }
        // The console stops first because it uses what the server owns.
        if (adminConsole) adminConsole->Stop();
        server->Stop();
    });
    signalTaker.detach();
    server->Run();
    event("info", "stopped");
    return 0;
}
