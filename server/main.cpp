// trayfall-server: the reference game server. See docs/server.md.
#include "server/lib/GameServer.h"
#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>

#include <csignal>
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
    cli.add_option("--workers", workers, "worker threads that decipher requests and run their transactions")
        ->check(CLI::Range(1, 1024));
    server::ServerOptions options;
    cli.add_option("--db-pool", options.dbPool, "PostgreSQL connections of this process (default: workers + 2)")
        ->check(CLI::Range(1, 1024));
    cli.add_flag("--db-pooler", options.dbPooler,
                 "the postgresql:// address is a pooler in transaction mode (pgbouncer): no prepared statements");
    cli.add_option("--header-timeout", options.headerSeconds, "seconds a request's header may take to arrive")
        ->check(CLI::Range(1, 3600));
    cli.add_option("--body-timeout", options.bodySeconds, "seconds a request's body may take to arrive")
        ->check(CLI::Range(1, 3600));
    cli.add_option("--keep-alive", options.keepAliveSeconds, "seconds an idle keep-alive connection is kept")
        ->check(CLI::Range(1, 3600));
    cli.add_option("--max-connections", options.maxConnections, "open connections in all")
        ->check(CLI::Range(1, 1000000));
    cli.add_option("--max-connections-per-client", options.maxConnectionsPerClient,
                   "open connections from one client address (a trusted proxy counts in all only)")
        ->check(CLI::Range(1, 1000000));
    cli.add_option("--access-log", accessLog, "file for the access log ('-': standard error, '': none)");
    cli.add_option("--payload-key-file", keyFile, "file holding the 64-hex payload key (default: the build's)");
    cli.add_option("--min-version", minVersion, "lowest app version accepted");
    CLI11_PARSE(cli, argc, argv);

    if (!SplitListen(listen, options.host, options.port)) {
        std::cerr << "trayfall-server: --listen takes ADDR:PORT, such as 127.0.0.1:47801\n";
        return 2;
    }
    options.database = database;
    options.certFile = cert;
    options.keyFile = key;
    options.workers = workers;
    options.service.minVersion = minVersion;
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
