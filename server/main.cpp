// trayfall-server: the reference game server. See docs/server.md.
#include "server/lib/GameServer.h"
#include "server/lib/Operations.h"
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
#include <thread>

namespace {

bool SplitListen(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    try {
        size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// The operator named in the audit trail: --operator, else the login that ran the command.
std::string OperatorName(const std::string& given) {
    if (!given.empty()) return given;
    for (const char* var : {"SUDO_USER", "USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "operator";
}

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The operator commands: they open the database, act in one transaction each and print the outcome.
int RunOperatorCommand(const std::string& database, const std::string& who, const std::function<void(server::Operations&)>& act) {
    std::string error;
    auto db = server::Database::Open(database, &error);
    if (!db) {
        std::cerr << "trayfall-server: " << error << "\n";
        return 1;
    }
    server::Operations ops(*db, OperatorName(who), WallClockMs());
    try {
        act(ops);
    } catch (const server::OperationError& e) {
        std::cerr << "trayfall-server: " << e.what() << "\n";
        return 1;
    } catch (const server::DbError& e) {
        std::cerr << "trayfall-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"trayfall-server: the reference game server"};
    std::string listen = "127.0.0.1:47801";
    std::string database = "trayfall-server.db";
    std::string cert, key, accessLog = "-", keyFile, minVersion = "0";
    int workers = 16;
    cli.add_option("--listen", listen, "address and port to serve on (ADDR:PORT; port 0 picks a free one)");
    cli.add_option("--db", database, "SQLite file, or a postgresql:// address");
    cli.add_option("--cert", cert, "certificate chain (PEM) for HTTPS; needs --key");
    cli.add_option("--key", key, "private key (PEM) for HTTPS; needs --cert");
    cli.add_option("--workers", workers, "worker threads (each keep-alive connection holds one)")->check(CLI::Range(1, 1024));
    cli.add_option("--access-log", accessLog, "file for the access log ('-': standard error, '': none)");
    cli.add_option("--payload-key-file", keyFile, "file holding the 64-hex payload key (default: the build's)");
    cli.add_option("--min-version", minVersion, "lowest app version accepted");
    int registerRate = 30;
    bool allowFastPlay = false;
    std::vector<std::string> trustedProxies;
    cli.add_option("--register-rate", registerRate, "registrations accepted per client address and minute (0: no limit)")
        ->check(CLI::Range(0, 1000000))
        ->capture_default_str();
    cli.add_option("--trusted-proxy", trustedProxies,
                   "address of a proxy in front whose X-Forwarded-For names the client (repeatable)");
    cli.add_flag("--allow-fast-play", allowFastPlay,
                 "pay level passes without their minimum time: for test rigs of automatic players only");

    // Operator commands; the options above (--db) may follow them on the line.
    cli.fallthrough();
    std::string who, status, reason;
    int64_t target = 0;
    auto* list = cli.add_subcommand("withdrawals", "list withdrawals (all, or by --status)");
    list->add_option("--status", status, "pending, paid or refused")->check(CLI::IsMember({"pending", "paid", "refused"}));
    auto* withdrawal = cli.add_subcommand("withdrawal", "decide a pending withdrawal");
    auto* pay = withdrawal->add_subcommand("pay", "mark it paid out");
    auto* refuse = withdrawal->add_subcommand("refuse", "refuse it and book the refund");
    auto* account = cli.add_subcommand("account", "close or reopen an account");
    auto* ban = account->add_subcommand("ban", "close the account: its requests are refused");
    auto* unban = account->add_subcommand("unban", "reopen the account");
    withdrawal->require_subcommand(1);
    account->require_subcommand(1);
    for (CLI::App* cmd : {pay, refuse, ban, unban}) {
        cmd->add_option("ID", target, "the withdrawal's or account's number")->required()->check(CLI::PositiveNumber);
        cmd->add_option("--reason", reason, "why (kept in the audit trail)")->required(cmd != pay);
        cmd->add_option("--operator", who, "who acts (default: the login running the command)");
    }
    CLI11_PARSE(cli, argc, argv);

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
            std::cout << "withdrawal " << target << (pay->parsed() ? " paid" : " refused, the amount refunded") << "\n";
        });
    if (ban->parsed() || unban->parsed())
        return RunOperatorCommand(database, who, [&](server::Operations& ops) {
            if (ban->parsed()) ops.Ban(target, reason);
            else ops.Unban(target, reason);
            std::cout << "account " << target << (ban->parsed() ? " closed" : " reopened") << "\n";
        });

    server::ServerOptions options;
    if (!SplitListen(listen, options.host, options.port)) {
        std::cerr << "trayfall-server: --listen takes ADDR:PORT, such as 127.0.0.1:47801\n";
        return 2;
    }
    options.database = database;
    options.certFile = cert;
    options.keyFile = key;
    options.workers = workers;
    options.service.minVersion = minVersion;
    options.service.registerPerMinute = registerRate;
    options.service.allowFastPlay = allowFastPlay;
    options.trustedProxies = trustedProxies;
    options.payloadKeyHex = buildsettings::PayloadKeyHex;
    if (!keyFile.empty()) {
        std::ifstream in(keyFile);
        if (!(in >> options.payloadKeyHex)) {
            std::cerr << "trayfall-server: cannot read the payload key from " << keyFile << "\n";
            return 2;
        }
    }

    std::mutex logMutex;
    std::FILE* logFile = nullptr;
    if (accessLog == "-") {
        logFile = stderr;
    } else if (!accessLog.empty()) {
        logFile = std::fopen(accessLog.c_str(), "a");
        if (!logFile) {
            std::cerr << "trayfall-server: cannot open the access log " << accessLog << "\n";
            return 2;
        }
    }
    if (logFile) {
        options.accessLog = [&logMutex, logFile](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::fputs(line.c_str(), logFile);
            std::fputc('\n', logFile);
            std::fflush(logFile);
        };
    }

    // SIGINT and SIGTERM stop the server cleanly; they are taken by a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    auto server = server::GameServer::Create(options, &error);
    if (!server) {
        std::cerr << "trayfall-server: " << error << "\n";
        return 1;
    }
    if (allowFastPlay)
        std::cerr << "trayfall-server: WARNING: --allow-fast-play: level passes are paid without their minimum"
                     " time. This is for test rigs of automatic players; never let players reach this server."
                  << std::endl;
    std::cerr << "trayfall-server: serving " << server->Origin() << " (database " << server->Db().Kind() << ", "
              << workers << " workers)" << std::endl;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server->Stop();
    });
    stopper.detach();
    server->Run();
    std::cerr << "trayfall-server: stopped" << std::endl;
    if (logFile && logFile != stderr) std::fclose(logFile);
    return 0;
}
