// A loopback HTTP proxy that loses answers the way a phone on a bad network does: it forwards each
// request to the real server, lets the server carry it out, and then, when its rule says so, drops
// the answer (closes the connection without a byte). By default it drops the answer of the first
// request of every path. It listens on 127.0.0.1 on a port of its own; one request per connection
// (each answer says "Connection: close").
//
//   DroppingProxy proxy("127.0.0.1", serverPort);
//   game.server = proxy.Origin();   // the first /orb/register, /orb/login, ... answers never arrive
//   ...
//   proxy.Dropped();                // the paths whose answers were dropped, in order
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DroppingProxy {
public:
    // Whether the answer to the `nth` request (counting from 1) of `path` is dropped.
    using Rule = std::function<bool(const std::string& path, int nth)>;
    static Rule FirstOfEveryPath() {
        return [](const std::string&, int nth) { return nth == 1; };
    }

    DroppingProxy(std::string upstreamHost, int upstreamPort, Rule rule = FirstOfEveryPath());
    ~DroppingProxy();
    DroppingProxy(const DroppingProxy&) = delete;
    DroppingProxy& operator=(const DroppingProxy&) = delete;

    int Port() const { return port_; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void SetRule(Rule rule);
    // The paths of the requests whose answers were dropped, in order; and requests per path.
    std::vector<std::string> Dropped() const;
    int Requests(const std::string& path) const;

private:
    void Serve(int client);
    std::string upstreamHost_;
    int upstreamPort_;
    Rule rule_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::string, int> counts_;
    std::vector<std::string> dropped_;
};
