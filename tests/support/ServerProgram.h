// trayfall-server as a process of its own for tests that run the programs as a player and an
// operator would: started on a loopback port with the given options, waited for until it answers
// /health, and stopped (SIGTERM) when the object goes.
//
//   int port = FreeLoopbackPort();
//   ServerProgram server(port, {"--db", db, "--allow-fast-play"});
//   ASSERT_TRUE(server.WaitReady());
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// A loopback port nothing listens on at the moment of asking.
int FreeLoopbackPort();

class ServerProgram {
public:
    // The build's trayfall-server.
    static std::filesystem::path Path();

    // `options` follow "--listen 127.0.0.1:<port>".
    ServerProgram(int port, const std::vector<std::string>& options);
    ~ServerProgram();
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    // True once it answers /health (within 5 s).
    bool WaitReady();
    int Port() const { return port_; }

private:
    int port_;
    pid_t pid_ = -1;
};
